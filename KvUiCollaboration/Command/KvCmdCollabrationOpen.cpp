/*
 * Runs the opening of a work unit from the project dialog to the refreshed window. ExecuteCommand
 * first sets up the host's standard codes, the parameter table and the close strategy; then
 * SelectDataset yields a dataset id and LoadDataSet opens it. Loading changes the document in up
 * to three separate transactions, so an early one stays committed when a later step fails.
 * SelectDataset also leaves the project id in m_projectId, which LoadDataSet needs for the
 * configurations, so the two must run in that order.
 */
#include "Command/KvCmdCollabrationOpen.h"

#include <memory>
#include <vector>

#include "CollaborationUiDocumentCloseStrategy.h"
#include "Command/KvCollabrationCommandFrame.h"
#include "Dialog/KvCollabrationProjectSelDlg.h"
#include "KvCollabrationUtil.h"
#include "KvUiCollaborationCommon.h"
#include "kv/Levels.h"
#include "kv/WorkUnit.h"
#include "vorn/BuiltInCategories.h"
#include "vorn/Dataset.h"
#include "vorn/Element.h"
#include "vorn/Progress.h"
#include "vorn/StandardCode.h"
#include "vorn/StringUtil.h"
#include "vorn/Transaction.h"
#include "vorn/UiDocument.h"
#include "wyd/CollaborationProject.h"

namespace kv {

namespace {

// Handed to the host unchanged; what it selects is the host's.
constexpr int StandardCodeSystemMode = 2;

// Elements linked by a hidden link element are hidden too; link elements
// themselves keep their visibility.
bool SetLinkElementVisibility(vorn::IDocument* pDoc)
{
    // False means the work may be half done, so the caller must drop its transaction. Take a
    // hidden link with the ids 5 and 7: if 5 is found and 7 is not, 5 is already hidden when the
    // function returns false.
    if (!pDoc)
    {
        KV_DEBUG_WARN(L"pDoc参数为空");
        return false;
    }
    const std::vector<vorn::IElement*> linkElements =
        FenqDocUtils::GetElementsByCategory(pDoc, vorn::BuiltInCategoryUniIdentities::BICU_LINK_DOCUMENT_ELEMENT);
    for (vorn::IElement* pElement : linkElements)
    {
        if (!pElement)
            continue;
        auto* pLinkDocElement =
            static_cast<vorn::ILinkDocumentElement*>(pElement->QueryObject(vorn::ILinkDocumentElement::ClassType));
        // Null entries and elements that do not answer to the link type are passed over, while a
        // missing status or linked element further down ends the whole run as a failure.
        if (!pLinkDocElement)
            continue;
        vorn::IElementStatus* pStatus = pLinkDocElement->GetStatus();
        if (!pStatus)
        {
            KV_DEBUG_WARN(L"pStatus is nullptr");
            return false;
        }
        // A visible link changes nothing: elements are only ever hidden here, not shown again.
        if (pStatus->IsVisible())
            continue;
        for (const vorn::ElementId& linkedId : pLinkDocElement->GetLinkedElementIds())
        {
            vorn::IElement* pLinkElement = pDoc->GetElement(linkedId);
            if (!pLinkElement)
            {
                KV_DEBUG_WARN(L"pLinkElement为空");
                return false;
            }
            vorn::IElementStatus* pLinkElementStatus = pLinkElement->GetStatus();
            if (!pLinkElementStatus)
            {
                KV_DEBUG_WARN(L"pLinkElementStatus为空");
                return false;
            }
            if (pLinkElementStatus->IsVisible())
                pLinkElementStatus->SetIsVisible(false);
        }
    }
    return true;
}

} // namespace

KvCmdCollabrationOpen::KvCmdCollabrationOpen() : FenqCommandBase(CommandId, false) {}

KvCmdCollabrationOpen::~KvCmdCollabrationOpen() { ReleaseCollabrationApplication(); }

bool KvCmdCollabrationOpen::IsEnabled() const { return true; }

bool KvCmdCollabrationOpen::IsVisible() const { return true; }

vorn::OwnerPtr<vorn::IAction> KvCmdCollabrationOpen::ExecuteCommand(const vorn::CommandParameters& /*parameters*/)
{
    if (!RunCollabrationPrologue())
        return nullptr;

    vorn::IStandardCodeSystemProxy* pStandardCodeSystemProxy = vorn::IStandardCodeSystemProxy::Get();
    if (!pStandardCodeSystemProxy)
    {
        KV_DEBUG_WARN(L"pStandardCodeSystemProxy为空");
        return nullptr;
    }
    std::wstring error;
    // A refused code system is only logged; the command goes on and still initializes the
    // parameter table.
    if (!pStandardCodeSystemProxy->SetStandardCodeSystem(
            vorn::ISpecificStandardCodeSystem::CreateDefaultStandardCodeSystem(), StandardCodeSystemMode, &error))
        KV_DEBUG_WARN(L"测试：无效标准数据，" + error);

    StandardParameterTable::InitializeTable();

    vorn::IUiDocumentViewManager* pUiDocViewManager = vorn::IUiDocumentViewManager::Get();
    if (!pUiDocViewManager)
    {
        KV_DEBUG_WARN(L"pUiDocViewManager为空");
        return nullptr;
    }
    // Installed before the user has chosen anything, so it stays in place even if the dialog is
    // then cancelled. Its own IsEnabled limits it to documents that have a dataset.
    if (!pUiDocViewManager->SetUiDocumentCloseStrategy(std::make_unique<CollaborationUiDocumentCloseStrategy>()))
    {
        KV_DEBUG_WARN(L"设置协同文档关闭策略失败");
        return nullptr;
    }

    std::wstring datasetId;
    if (!SelectDataset(datasetId))
        return nullptr;
    if (!LoadDataSet(datasetId))
        return nullptr;

    // Asked for only after the load, so that the refresh reaches the window that is current once
    // the work unit is open.
    vorn::IUiDocument* pUiDoc = GetCurrentUIDoc();
    if (!pUiDoc)
    {
        KV_DEBUG_WARN(L"pUiDoc为空");
        return nullptr;
    }
    pUiDoc->Refresh(0);
    return nullptr;
}

bool KvCmdCollabrationOpen::SelectDataset(std::wstring& datasetId)
{
    KvCollabrationProjectSelDlg dialog;
    if (dialog.exec() != QDialog::Accepted)
        return false;
    const std::vector<std::wstring> datasetIds = dialog.GetSelDatasetIds();
    // Stored before the check for an empty list: an accepted dialog without datasets still
    // replaces the remembered project, though the command stops there.
    m_projectId = dialog.GetSelProjectId();
    if (datasetIds.empty())
        return false;
    // One run opens one work unit, so further ids in the list are ignored.
    datasetId = datasetIds.front();
    return true;
}

bool KvCmdCollabrationOpen::LoadDataSet(const std::wstring& datasetId)
{
    vorn::IDatasetManager* pDatasetManager = vorn::IDatasetManager::Get();
    if (!pDatasetManager)
    {
        KV_DEBUG_WARN(L"pDatasetManager为空！");
        return false;
    }
    vorn::OwnerPtr<vorn::IProgressReporter> pProgressReporter =
        vorn::IProgressReporter::CreateProgressReporter(L"OpenDataset", true);
    if (!pProgressReporter)
    {
        KV_DEBUG_WARN(L"pProgressReporter指针为空");
        return false;
    }
    pProgressReporter->SetDescription(L"打开工作单元");
    pProgressReporter->SetProgress(10);

    wyd::ICollaborationProjectManager* projectManager = wyd::ICollaborationProjectManager::Get();
    if (!projectManager)
    {
        KV_DEBUG_WARN(L"projectManager is nullptr");
        return false;
    }
    // The project is looked up from the dataset, not from m_projectId. It is needed before the
    // open because its name goes into the document initializer, which has to be set by the time
    // OpenDataset runs.
    const std::shared_ptr<wyd::ICollaborationProject> spProject =
        projectManager->GetProjectByDatasetId(vorn::StringUtil::ToString(datasetId));
    if (!spProject)
    {
        KV_DEBUG_WARN(L"spProject is nullptr");
        return false;
    }
    pDatasetManager->SetDocumentInitializer(std::make_unique<NewFenqProjectDocumentInitializer>(spProject->GetName()));

    vorn::IDataset* dataset = pDatasetManager->OpenDataset(datasetId);
    if (!dataset)
    {
        KV_DEBUG_WARN(L"dataset为空！");
        return false;
    }
    vorn::IDocument* pDoc = dataset->GetDocument();
    if (!pDoc)
    {
        KV_DEBUG_WARN(L"pDoc为空！");
        return false;
    }

    {
        // The block ends the transaction's lifetime before the next one is created on the same
        // document. Once committed, the standard codes stay even if hiding the linked elements
        // fails later.
        vorn::OwnerPtr<vorn::IUserTransaction> opUt =
            vorn::IUserTransaction::Create(pDoc, KvTr(L"初始化协同文档"), true);
        if (!opUt)
        {
            KV_DEBUG_WARN(L"事务创建失败");
            return false;
        }
        KvCollabrationUtil::InitializeStandardCode(pDoc);
        opUt->Commit();
    }

    pProgressReporter->SetProgress(80);
    // The window preparation gets the stretch from 80 to 90 for its own progress, and the bar is
    // then set to 90 whatever was reported inside.
    pProgressReporter->BeginSubRange(80, 90);
    // The host's own changes for its windows; none of this command's.
    KvDocumentUtils::PrepareUiForOpenDocument(pDoc);
    pProgressReporter->EndSubRange();
    pProgressReporter->SetProgress(90);

    {
        // Released without commit on failure: the host undoes what was hidden.
        vorn::OwnerPtr<vorn::IUserTransaction> opUt =
            vorn::IUserTransaction::Create(pDoc, KvTr(L"设置链接对象可见性"), true);
        if (!opUt)
        {
            KV_DEBUG_WARN(L"事务创建失败");
            return false;
        }
        if (!SetLinkElementVisibility(pDoc))
        {
            KV_DEBUG_WARN(L"设置链接对象可见性失败");
            return false;
        }
        opUt->Commit();
    }

    // Configurations already in the document are kept: with them present, neither the transaction
    // nor the load below takes place.
    const bool hasProjectConfigs = CollaborationProjectConfigs::Get(pDoc) != nullptr;
    // Stays -1 when there is no current model view; the load is then called with that id instead
    // of being skipped.
    vorn::ElementId viewId = vorn::ElementId::Create(-1);
    if (vorn::IModelView* pModelView = GetCurModelView())
        viewId = pModelView->GetViewId();
    if (!hasProjectConfigs)
    {
        vorn::OwnerPtr<vorn::IUserTransaction> opUt =
            vorn::IUserTransaction::Create(pDoc, KvTr(L"加载项目和专业设置"), true);
        if (!opUt)
        {
            KV_DEBUG_WARN(L"事务创建失败");
            return false;
        }
        bool replaced = false;
        std::wstring loadError;
        const bool loaded =
            CollaborationProjectConfigs::LoadProjectConfigs(dataset, m_projectId, viewId, replaced, &loadError);
        // Whatever the load left in the document is kept.
        opUt->Commit();
        // Checked only after the commit. A failed load makes the method return false, so
        // ExecuteCommand skips the refresh, but the document stays open with what was committed.
        if (!loaded)
        {
            KV_DEBUG_WARN(L"fail to load project configs");
            return false;
        }
    }

    pProgressReporter->SetProgress(100);
    pProgressReporter->Finish();
    return true;
}

} // namespace kv
