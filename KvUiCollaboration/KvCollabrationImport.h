#pragma once

#include <functional>
#include <string>
#include <vector>

#include "KvUiCollaborationExport.h"

#include "vorn/ElementId.h"
#include "vorn/OwnerPtr.h"

namespace vorn {
class ICurve2d;
class IDataset;
class IDocument;
} // namespace vorn

namespace wyd {
class IAxisCurve;
}

namespace kv {

// One collaboration floor: the key elements name it by, its elevation in
// millimetres and the host level's name.
struct KV_UICOLLABORATION_API RvoLevelNew
{
    std::wstring key;
    double elevation = 0.0;
    std::wstring name;
};

// The category code of the axis grid: grids are made by the import itself,
// not loaded with the datasets.
inline constexpr const wchar_t* AxisGridCategory = L"33333333";

// Told a percentage of the import's progress; false when the user cancelled.
using ProgressDialogCallback = std::function<bool(int)>;

// One import of a collaboration project into a host document.
class KV_UICOLLABORATION_API KvCollabrationImport
{
public:
    KvCollabrationImport();
    KvCollabrationImport(const KvCollabrationImport&);
    KvCollabrationImport& operator=(const KvCollabrationImport&);
    ~KvCollabrationImport();

    void SetDataSetIds(const std::vector<std::wstring>& dataSetIds);
    void SetDataSets(const std::vector<vorn::IDataset*>& dataSets);
    void SetCategoryCodes(const std::vector<std::wstring>& categoryCodes);
    void SetProjectId(std::wstring projectId);
    void SetMyDocument(vorn::IDocument* pDocument);
    vorn::IDocument* GetMyDocument() const;
    void SetProgressDialogCallback(ProgressDialogCallback callback);

    void Start();
    void ImportCollabrationData();

    // The project's floors become host levels, highest first; always true.
    bool ConvertLevels();
    // The project's axis lines and arcs become host grids; false when the
    // selection leaves the axis grid out or the project is not found.
    bool ConverGrid();
    // Loads every dataset through the host's dataset manager, keeping only
    // the selected categories; false on a cancel or a missing service.
    bool LoadDataSet();
    // Converts the elements of every loaded dataset into the document.
    bool ConvertDataSet();

private:
    std::vector<RvoLevelNew> GetAllRvoLevels();
    // The id of the level's owner element, or InvalidID.
    vorn::ElementId CreateLevel(const RvoLevelNew& level);
    vorn::ElementId GetDefaultBuildingId(vorn::IDocument* pDocument);
    // Whether any of the axis names already names a grid of the document.
    bool AxisCurveIsNameDuplicated(std::vector<wyd::IAxisCurve*>& curves);
    vorn::OwnerPtr<vorn::ICurve2d> CreateAxisCurve(wyd::IAxisCurve* pAxisCurve);
    vorn::ElementId CreateGridCurve(wyd::IAxisCurve* pAxisCurve, bool nameDuplicated);
    // The key of a newly registered filter for the dataset, or empty.
    std::wstring CreateFilter(const std::wstring& dataSetId);
    // An empty callback goes on.
    bool ReportProgress(int percent) const;

    std::vector<std::wstring> m_dataSetIds;
    std::vector<vorn::IDataset*> m_dataSets;
    std::vector<std::wstring> m_categoryCodes;
    std::wstring m_projectId;
    vorn::IDocument* m_pMyDocument;
    ProgressDialogCallback m_progressDialogCallback;
};

} // namespace kv
