#pragma once

// The host's services around a work-unit document: the initializer of a new
// project document, the user-interface preparation of an opened document,
// the project configuration and the standard parameter table.
// docs/work-units.md describes the stand-in.

#include <string>

#include "kv/KvHostExport.h"
#include "vorn/Dataset.h"
#include "vorn/ElementId.h"

namespace vorn {
class IDataset;
class IDocument;
} // namespace vorn

namespace kv {

// Prepares the document of a dataset that is opened for the named project.
class KVHOST_API NewFenqProjectDocumentInitializer : public vorn::IDocumentInitializer
{
public:
    explicit NewFenqProjectDocumentInitializer(const std::wstring& projectName);
    ~NewFenqProjectDocumentInitializer() override;

    // False when the document cannot serve as a project document.
    bool InitializeDocument(vorn::IDocument* document) override;
    const std::wstring& GetProjectName() const;

private:
    std::wstring m_projectName;
};

class KVHOST_API KvDocumentUtils
{
public:
    // Gives an opened document its windows; changes nothing in the document.
    static void PrepareUiForOpenDocument(vorn::IDocument* document);
};

// The project and discipline settings of a work unit. The document owns
// them; one object per document at most.
class KVHOST_API CollaborationProjectConfigs
{
public:
    CollaborationProjectConfigs(std::wstring projectId, vorn::ElementId viewId);
    ~CollaborationProjectConfigs();
    CollaborationProjectConfigs(const CollaborationProjectConfigs&) = delete;
    CollaborationProjectConfigs& operator=(const CollaborationProjectConfigs&) = delete;

    // The document's configuration, borrowed; null when it has none yet.
    static const CollaborationProjectConfigs* Get(const vorn::IDocument* document);
    // Loads the project's configuration into the dataset's document, as a
    // change of the document. `replaced` is set to true when an earlier
    // configuration gave way and left alone otherwise; on failure `error`
    // (when given) says why.
    static bool LoadProjectConfigs(vorn::IDataset* dataset, const std::wstring& projectId,
                                   const vorn::ElementId& viewId, bool& replaced, std::wstring* error);

    const std::wstring& GetProjectId() const;
    // The view the configuration was loaded for; -1 for none.
    vorn::ElementId GetViewId() const;

private:
    std::wstring m_projectId;
    vorn::ElementId m_viewId;
};

class KVHOST_API StandardParameterTable
{
public:
    // Fills the host's table of standard parameters; false when it cannot.
    static bool InitializeTable();
};

} // namespace kv
