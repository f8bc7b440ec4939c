#pragma once

// Control side of the work-unit services of kv/WorkUnit.h
// (docs/work-units.md): a record of every call, in call order, with the
// transaction open on the document at that moment; a hook that runs as each
// call arrives; the faults tests inject; and how a stored work unit carries
// a project configuration already.
//
// Used from the user-interface thread, like the documents.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kv/KvHostExport.h"
#include "kv/WorkUnit.h"
#include "vorn/ElementId.h"
#include "vorn/UniIdentity.h"
#include "vorn/sim/Model.h"

namespace kv::sim {

enum class WorkUnitService
{
    InitializerMade,     // NewFenqProjectDocumentInitializer constructed
    DocumentInitialized, // NewFenqProjectDocumentInitializer::InitializeDocument
    UiPrepared,          // KvDocumentUtils::PrepareUiForOpenDocument
    ConfigsAsked,        // CollaborationProjectConfigs::Get
    ConfigsLoaded,       // CollaborationProjectConfigs::LoadProjectConfigs
    TableInitialized,    // StandardParameterTable::InitializeTable
};

struct KVHOST_API WorkUnitCall
{
    WorkUnitService Service = WorkUnitService::InitializerMade;
    // The document the call is about (for a load, the dataset's); for
    // comparison only, it may be gone.
    const vorn::IDocument* Document = nullptr;
    std::wstring DocumentName;
    // The transaction open on that document when the call came; empty for none.
    std::wstring OpenTransaction;
    std::wstring ProjectName; // initializer calls
    // Loads: what was passed.
    std::wstring DatasetId;
    std::wstring ProjectId;
    vorn::ElementId ViewId = vorn::ElementId::InvalidID;
    bool ReplacedIn = false;   // the flag's value on entry
    bool HadErrorText = false; // an error text was given
    std::wstring ErrorIn;      // its value on entry
    // What the service answered: for Get, whether it found a configuration.
    // Not yet set when the hook sees the call.
    bool Answer = false;
};

class KVHOST_API WorkUnits
{
public:
    // Runs as a call arrives, after it is recorded and before the service
    // acts; may change faults, documents or other stand-ins.
    using CallHook = std::function<void(const WorkUnitCall&)>;

    // Forgets records and the hook, switches faults off, and lets prepared
    // documents be shown again.
    static void Reset();

    static std::vector<WorkUnitCall> Calls();
    static std::vector<WorkUnitCall> Calls(WorkUnitService service);
    static void ClearRecords();
    static void SetCallHook(CallHook hook);

    // The category of the element that carries a document's configuration.
    static vorn::UniIdentity ProjectConfigCategory();
    // An element for a dataset whose work unit was configured before: a
    // document opened with it has that configuration.
    static vorn::sim::ElementSpec ProjectConfigElement(const std::wstring& projectId, vorn::ElementId viewId);

    // Faults.
    // InitializeDocument answers false (the dataset manager then fails the open).
    static void SetInitializerRefusing(bool refusing);
    // Off: PrepareUiForOpenDocument leaves the user interface as it is, so
    // the opened document does not become the current UI document.
    static void SetPreparedDocumentsShown(bool shown);
    // While set, LoadProjectConfigs changes nothing and answers false with
    // this error text.
    static void FailConfigLoads(std::optional<std::wstring> error);
    // InitializeTable answers false.
    static void SetTableInitializationFailing(bool failing);
};

} // namespace kv::sim
