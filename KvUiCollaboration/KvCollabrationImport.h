#pragma once

#include <functional>
#include <string>
#include <vector>

#include "KvUiCollaborationExport.h"

namespace vorn {
class IDataset;
class IDocument;
} // namespace vorn

namespace kv {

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

    // Loads every dataset through the host's dataset manager, keeping only
    // the selected categories; false on a cancel or a missing service.
    bool LoadDataSet();
    // Converts the elements of every loaded dataset into the document.
    bool ConvertDataSet();

private:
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
