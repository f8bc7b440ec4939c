/*
 * Loads the chosen collaboration datasets and converts them into the host document. LoadDataSet
 * builds a category filter for each dataset id and collects the loaded datasets in m_dataSets;
 * ConvertDataSet then runs a convertor over each of them. Ids, category codes and document have to
 * be set first, and loading comes before conversion unless SetDataSets supplied the datasets. Both
 * steps report to a child reporter and to the progress callback, which can stop them by returning
 * false.
 */
#include "KvCollabrationImport.h"

#include "Convertor/KvCollabrationDocConvertor.h"
#include "KvUiCollaborationCommon.h"
#include "vorn/Dataset.h"
#include "vorn/Progress.h"

namespace kv {

namespace {
// Put into each category filter that CreateFilter builds, next to the category code as its value.
const wchar_t* const CategoryParameterCode = L"43111117";
} // namespace

// The document stays null until SetMyDocument is called, which has to happen before anything is
// converted.
KvCollabrationImport::KvCollabrationImport() : m_pMyDocument(nullptr) {}
KvCollabrationImport::KvCollabrationImport(const KvCollabrationImport&) = default;
KvCollabrationImport& KvCollabrationImport::operator=(const KvCollabrationImport&) = default;
KvCollabrationImport::~KvCollabrationImport() = default;

void KvCollabrationImport::SetDataSetIds(const std::vector<std::wstring>& dataSetIds) { m_dataSetIds = dataSetIds; }
// Keeps the pointers only, so the datasets must live until ConvertDataSet is done. A later
// LoadDataSet drops them.
void KvCollabrationImport::SetDataSets(const std::vector<vorn::IDataset*>& dataSets) { m_dataSets = dataSets; }
void KvCollabrationImport::SetCategoryCodes(const std::vector<std::wstring>& categoryCodes)
{
    m_categoryCodes = categoryCodes;
}
void KvCollabrationImport::SetProjectId(std::wstring projectId) { m_projectId = std::move(projectId); }
void KvCollabrationImport::SetMyDocument(vorn::IDocument* pDocument) { m_pMyDocument = pDocument; }
vorn::IDocument* KvCollabrationImport::GetMyDocument() const { return m_pMyDocument; }
void KvCollabrationImport::SetProgressDialogCallback(ProgressDialogCallback callback)
{
    m_progressDialogCallback = std::move(callback);
}

void KvCollabrationImport::Start() {}
void KvCollabrationImport::ImportCollabrationData() {}

// Without a callback the work always goes on. False from the callback makes LoadDataSet and
// ConvertDataSet return false at once.
bool KvCollabrationImport::ReportProgress(int percent) const
{
    return !m_progressDialogCallback || m_progressDialogCallback(percent);
}

// Returns false if a needed object is missing or the callback stops the run. A dataset that fails
// to load is left out without failing the step, so true does not promise one dataset per id.
bool KvCollabrationImport::LoadDataSet()
{
    vorn::OwnerPtr<vorn::IProgressReporter> opReporter =
        vorn::IProgressReporter::CreateChildProgressReporter(KvTr(L"加载协同数据"), true);
    if (!opReporter)
    {
        KV_DEBUG_WARN(L"opReporter为空！");
        return false;
    }
    // A repeated load replaces the earlier result instead of adding to it.
    m_dataSets.clear();
    const int32_t count = static_cast<int32_t>(m_dataSetIds.size());
    vorn::IDatasetManager* pDatasetManager = vorn::IDatasetManager::Get();
    if (!pDatasetManager)
    {
        KV_DEBUG_WARN(L"pDatasetManager为空！");
        return false;
    }
    if (count > 0)
    {
        // Whole-number division keeps the callback between 24 and 54, below the 55 where
        // conversion starts. Three datasets give steps of 10 and the values 34, 44, 54; above 30
        // datasets the step is 0 and the value stays at 24.
        const int32_t step = 30 / count;
        int32_t value = 24;
        for (int32_t i = 1; i <= count; ++i)
        {
            const std::wstring& dataSetId = m_dataSetIds[i - 1];
            value += step;
            // The reporter has its own scale up to 90: three datasets give 30, 60, 90, and Finish
            // closes the rest.
            opReporter->SetProgress(i * (90.0 / count));
            if (!ReportProgress(value))
                return false;
            const std::wstring filterKey = CreateFilter(dataSetId);
            if (vorn::IDataset* pDataset = pDatasetManager->LoadDataset(dataSetId, -1, true, filterKey))
                m_dataSets.push_back(pDataset);
        }
    }
    opReporter->Finish();
    return true;
}

// Registers an OR filter with one child per usable category code and returns its id for
// LoadDataset. The codes 31211000, AxisGridCategory and 31211900 give two children. An empty
// string comes back when the root filter or the manager is missing.
std::wstring KvCollabrationImport::CreateFilter(const std::wstring& dataSetId)
{
    vorn::OwnerPtr<vorn::IDatasetLogicalOrFilter> rootFilter = vorn::IDatasetLogicalOrFilter::Create();
    if (!rootFilter)
    {
        KV_DEBUG_WARN(L"rootFilter为空！");
        return std::wstring();
    }
    std::vector<vorn::OwnerPtr<vorn::IDatasetFilter>> filters;
    for (const std::wstring& code : m_categoryCodes)
    {
        // The axis grid does not come from the datasets; ConverGrid brings it over from the
        // project.
        if (code.empty() || code == AxisGridCategory)
            continue;
        vorn::OwnerPtr<vorn::IDatasetActionFilter> actionFilter = vorn::IDatasetActionFilter::Create();
        // A filter the host cannot make would keep nothing of its category.
        if (!actionFilter)
        {
            KV_DEBUG_WARN(L"actionFilter为空！");
            continue;
        }
        actionFilter->SetParameterCode(CategoryParameterCode);
        actionFilter->SetParameterValue(code);
        actionFilter->SetActionType(1);
        filters.push_back(std::move(actionFilter));
    }
    rootFilter->SetFilters(std::move(filters));

    vorn::IDatasetFilterManager* pDsFilterMgr = vorn::IDatasetFilterManager::Get();
    if (!pDsFilterMgr)
    {
        KV_DEBUG_WARN(L"pDsFilterMgr为空！");
        return std::wstring();
    }
    // The filter belongs to one dataset, so LoadDataSet calls this again for each id.
    rootFilter->SetDatasetId(dataSetId);
    pDsFilterMgr->AddFilter(rootFilter.get());
    return rootFilter->GetId();
}

// Converts the datasets in list order, all into the same host document. If the callback stops the
// run, what earlier datasets produced stays in the document.
bool KvCollabrationImport::ConvertDataSet()
{
    vorn::OwnerPtr<vorn::IProgressReporter> opReporter =
        vorn::IProgressReporter::CreateChildProgressReporter(KvTr(L"转换协同数据"), true);
    if (!opReporter)
    {
        KV_DEBUG_WARN(L"opReporter为空！");
        return false;
    }
    // Nothing loaded: nothing to convert, and no division by zero.
    const int32_t count = static_cast<int32_t>(m_dataSets.size());
    if (count > 0)
    {
        // With three datasets the step is 13 and the callback receives 68, 81 and 94; the value
        // cannot pass 95.
        const int32_t step = 40 / count;
        int32_t i = 0;
        for (vorn::IDataset* pDataset : m_dataSets)
        {
            // Skipped before i is raised, so the ranges of the remaining datasets follow each
            // other without a gap.
            if (!pDataset)
                continue;
            // Gives each dataset an equal share of the reporter's first 90 percent: of three, the
            // second gets 30 to 60. Progress reported during its conversion then falls within that
            // share.
            opReporter->BeginSubRange(i * (90.0 / count), (i + 1) * (90.0 / count));
            ++i;
            if (!ReportProgress(55 + i * step))
                return false;
            vorn::IDocument* pCollabrationDoc = pDataset->GetDocument();
            if (!pCollabrationDoc)
            {
                KV_DEBUG_WARN(L"pCollabrationDoc为空！");
                // Closes the range on this path too, so the next dataset does not begin inside it.
                opReporter->EndSubRange();
                continue;
            }
            // A new convertor for each dataset, tied to that dataset's document as source and the
            // host document as target.
            KvCollabrationDocConvertor convertor(pCollabrationDoc, m_pMyDocument);
            convertor.ConvertFromCollabration();
            opReporter->EndSubRange();
        }
    }
    opReporter->Finish();
    return true;
}

} // namespace kv
