/*
 * Records calls to the project, configuration and table services and answers them from switches
 * kept in one shared state. A service builds a WorkUnitCall and passes it to Arrive, which stores
 * it and runs the hook; the service then works out its result and writes it back with Answer.
 * Switches are read after the hook, so a hook can still change the outcome. Configurations are
 * external objects of document elements, recognised through a set of live addresses. The mutex is
 * not recursive and is released before the hook runs, so a hook may call these functions itself.
 */
#include "kv/WorkUnit.h"

#include <memory>
#include <mutex>
#include <set>

#include "kv/sim/WorkUnits.h"
#include "vorn/Element.h"
#include "vorn/sim/Model.h"
#include "vorn/sim/UiDocuments.h"

namespace kv {

namespace {

using sim::WorkUnitCall;
using sim::WorkUnitService;
using vorn::sim::Model;

struct State
{
    std::mutex Mutex;
    std::vector<WorkUnitCall> Calls;
    sim::WorkUnits::CallHook Hook;
    bool InitializerRefusing = false;
    bool ShowPrepared = true;
    std::optional<std::wstring> LoadFailure;
    bool TableFailing = false;
    // Every configuration object alive: what an element's external object
    // must be to count as one.
    std::set<const CollaborationProjectConfigs*> LiveConfigs;
};

State& TheState()
{
    // Never destroyed: documents, which own configurations, outlive statics.
    static State* const state = new State;
    return *state;
}

const vorn::UniIdentity& ConfigCategory()
{
    static const vorn::UniIdentity category = vorn::UniIdentity::Create(L"KvCategory:CollaborationProjectConfigs");
    return category;
}

// Searches from the end of the list, so with "A" and then "B" open on the document it gives "B".
// An empty text stands for no open transaction.
std::wstring OpenTransactionOf(const vorn::IDocument* document)
{
    if (!document || !Model::HasOpenTransaction(document))
        return std::wstring();
    const std::vector<vorn::sim::TransactionRecord> transactions = Model::Transactions();
    for (auto it = transactions.rbegin(); it != transactions.rend(); ++it)
        if (it->Document == document && it->State == vorn::sim::TransactionRecord::Outcome::Open)
            return it->Name;
    return std::wstring();
}

// The pointer is recorded whatever it is, but name and transaction are read only from a document
// the model knows.
WorkUnitCall MakeCall(WorkUnitService service, const vorn::IDocument* document)
{
    WorkUnitCall call;
    call.Service = service;
    call.Document = document;
    // Null is no document; saying so lets the compiler see it too.
    if (document && Model::IsDocument(document))
    {
        call.DocumentName = document->GetName();
        call.OpenTransaction = OpenTransactionOf(document);
    }
    return call;
}

// Records the call and runs the hook; the index of the record, for the answer.
size_t Arrive(const WorkUnitCall& call)
{
    State& state = TheState();
    size_t index = 0;
    sim::WorkUnits::CallHook hook;
    {
        std::lock_guard<std::mutex> lock(state.Mutex);
        index = state.Calls.size();
        state.Calls.push_back(call);
        // A copy, so the hook can run after the lock is released and may even replace itself
        // through SetCallHook.
        hook = state.Hook;
    }
    if (hook)
        hook(call);
    return index;
}

bool Answer(size_t index, bool answer)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    // The list may have been cleared since Arrive, for example by the hook; with no record at that
    // index the answer is only returned.
    if (index < state.Calls.size())
        state.Calls[index].Answer = answer;
    return answer;
}

// The configuration elements of a live document, in document order.
std::vector<vorn::IElement*> ConfigElements(const vorn::IDocument* document)
{
    std::vector<vorn::IElement*> found;
    if (!Model::IsDocument(document))
        return found;
    State& state = TheState();
    for (vorn::IElement* element : document->GetAllElements())
    {
        if (!element || element->GetCategory() != ConfigCategory())
            continue;
        // Must be declared before the lock: destruction runs in reverse, so the mutex is free
        // before this reference goes. If it were the last one, the configuration's destructor
        // would lock the same mutex and deadlock.
        const std::shared_ptr<void> object = Model::ExternalObjectOf(element);
        std::lock_guard<std::mutex> lock(state.Mutex);
        // The cast serves only to compare addresses; an object of another type is not in the set
        // and is skipped without being dereferenced.
        if (state.LiveConfigs.count(static_cast<const CollaborationProjectConfigs*>(object.get())))
            found.push_back(element);
    }
    return found;
}

// Makes a new configuration object on each call, whose constructor locks the mutex, so this must
// not be called with it held.
vorn::sim::ElementSpec ConfigSpec(const std::wstring& projectId, vorn::ElementId viewId)
{
    vorn::sim::ElementSpec spec;
    spec.Kind = vorn::sim::ElementKind::Plain;
    spec.Category = ConfigCategory();
    spec.Name = L"项目和专业设置";
    spec.HasParameterSet = false;
    spec.ExternalObject = std::make_shared<CollaborationProjectConfigs>(projectId, viewId);
    return spec;
}

} // namespace

NewFenqProjectDocumentInitializer::NewFenqProjectDocumentInitializer(const std::wstring& projectName)
    : m_projectName(projectName)
{
    WorkUnitCall call = MakeCall(WorkUnitService::InitializerMade, nullptr);
    call.ProjectName = projectName;
    Answer(Arrive(call), true);
}

NewFenqProjectDocumentInitializer::~NewFenqProjectDocumentInitializer() = default;

bool NewFenqProjectDocumentInitializer::InitializeDocument(vorn::IDocument* document)
{
    WorkUnitCall call = MakeCall(WorkUnitService::DocumentInitialized, document);
    call.ProjectName = m_projectName;
    const size_t index = Arrive(call);
    bool refusing = false;
    {
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.Mutex);
        refusing = state.InitializerRefusing;
    }
    return Answer(index, !refusing && Model::IsDocument(document));
}

const std::wstring& NewFenqProjectDocumentInitializer::GetProjectName() const { return m_projectName; }

void KvDocumentUtils::PrepareUiForOpenDocument(vorn::IDocument* document)
{
    const size_t index = Arrive(MakeCall(WorkUnitService::UiPrepared, document));
    bool show = false;
    {
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.Mutex);
        show = state.ShowPrepared;
    }
    // Tested after the hook, which may have destroyed the document; Show then runs without the
    // lock.
    show = show && Model::IsDocument(document);
    if (show)
        vorn::sim::UiDocuments::Show(document);
    Answer(index, show);
}

CollaborationProjectConfigs::CollaborationProjectConfigs(std::wstring projectId, vorn::ElementId viewId)
    : m_projectId(std::move(projectId)), m_viewId(viewId)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    // Registers the address by which ConfigElements recognises the object; the destructor removes
    // it, so the set holds no dead object.
    state.LiveConfigs.insert(this);
}

CollaborationProjectConfigs::~CollaborationProjectConfigs()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.LiveConfigs.erase(this);
}

// The last configuration element in document order wins. The result is not owned by the caller and
// lasts only as long as the element keeps its object; with no such element it is null.
const CollaborationProjectConfigs* CollaborationProjectConfigs::Get(const vorn::IDocument* document)
{
    const size_t index = Arrive(MakeCall(WorkUnitService::ConfigsAsked, document));
    const std::vector<vorn::IElement*> elements = ConfigElements(document);
    const CollaborationProjectConfigs* configs =
        elements.empty()
            ? nullptr
            : static_cast<const CollaborationProjectConfigs*>(Model::ExternalObjectOf(elements.back()).get());
    Answer(index, configs != nullptr);
    return configs;
}

// Replaces all configuration elements of the document by a new one. The replaced flag turns true
// only when earlier ones existed and the new one was made; otherwise the caller's value stays. The
// error text may be null and is written only on failure.
bool CollaborationProjectConfigs::LoadProjectConfigs(vorn::IDataset* dataset, const std::wstring& projectId,
                                                     const vorn::ElementId& viewId, bool& replaced, std::wstring* error)
{
    vorn::IDocument* document = dataset ? dataset->GetDocument() : nullptr;
    WorkUnitCall call = MakeCall(WorkUnitService::ConfigsLoaded, document);
    call.DatasetId = dataset ? dataset->GetId() : std::wstring();
    call.ProjectId = projectId;
    call.ViewId = viewId;
    call.ReplacedIn = replaced;
    call.HadErrorText = error != nullptr;
    call.ErrorIn = error ? *error : std::wstring();
    const size_t index = Arrive(call);

    std::optional<std::wstring> failure;
    {
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.Mutex);
        // The input checks below overwrite this text: with a failure set and no dataset, the
        // caller reads "no dataset".
        failure = state.LoadFailure;
    }
    // The hook may have destroyed the document.
    document = dataset ? dataset->GetDocument() : nullptr;
    if (!dataset)
        failure = L"no dataset";
    else if (!document)
        failure = L"the dataset has no document";
    else if (projectId.empty())
        failure = L"no project id";
    if (!failure)
    {
        const std::vector<vorn::IElement*> earlier = ConfigElements(document);
        // Ids are gathered before the first deletion, so no element pointer is read once elements
        // start to go.
        std::vector<vorn::ElementId> earlierIds;
        for (vorn::IElement* element : earlier)
            earlierIds.push_back(element->GetElementId());
        for (const vorn::ElementId& id : earlierIds)
            Model::DeleteElement(document, id);
        if (!Model::CreateElement(document, ConfigSpec(projectId, viewId)))
            failure = L"the document refused the configuration";
        else if (!earlierIds.empty())
            replaced = true;
    }
    if (failure && error)
        *error = *failure;
    return Answer(index, !failure);
}

const std::wstring& CollaborationProjectConfigs::GetProjectId() const { return m_projectId; }

vorn::ElementId CollaborationProjectConfigs::GetViewId() const { return m_viewId; }

bool StandardParameterTable::InitializeTable()
{
    const size_t index = Arrive(MakeCall(WorkUnitService::TableInitialized, nullptr));
    bool failing = false;
    {
        State& state = TheState();
        std::lock_guard<std::mutex> lock(state.Mutex);
        failing = state.TableFailing;
    }
    return Answer(index, !failing);
}

namespace sim {

// Restores the defaults but leaves LiveConfigs alone, because documents may still own
// configurations, and each removes itself when destroyed.
void WorkUnits::Reset()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Calls.clear();
    state.Hook = nullptr;
    state.InitializerRefusing = false;
    state.ShowPrepared = true;
    state.LoadFailure.reset();
    state.TableFailing = false;
}

std::vector<WorkUnitCall> WorkUnits::Calls()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    return state.Calls;
}

std::vector<WorkUnitCall> WorkUnits::Calls(WorkUnitService service)
{
    std::vector<WorkUnitCall> calls;
    // The other overload locks and returns a copy, so the filter works without the lock; holding
    // it around this loop would deadlock.
    for (const WorkUnitCall& call : Calls())
        if (call.Service == service)
            calls.push_back(call);
    return calls;
}

void WorkUnits::ClearRecords()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Calls.clear();
}

// An empty hook turns the callback off; a set one runs on the calling thread, before the service
// records its answer.
void WorkUnits::SetCallHook(CallHook hook)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.Hook = std::move(hook);
}

vorn::UniIdentity WorkUnits::ProjectConfigCategory() { return ConfigCategory(); }

// Uses the same ConfigSpec as LoadProjectConfigs, so an element made from this spec is found by
// Get and replaced by a later load.
vorn::sim::ElementSpec WorkUnits::ProjectConfigElement(const std::wstring& projectId, vorn::ElementId viewId)
{
    return ConfigSpec(projectId, viewId);
}

void WorkUnits::SetInitializerRefusing(bool refusing)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.InitializerRefusing = refusing;
}

void WorkUnits::SetPreparedDocumentsShown(bool shown)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.ShowPrepared = shown;
}

// An empty optional lifts the failure; an empty text still makes loads fail, because only the
// presence of a value counts.
void WorkUnits::FailConfigLoads(std::optional<std::wstring> error)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.LoadFailure = std::move(error);
}

void WorkUnits::SetTableInitializationFailing(bool failing)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.Mutex);
    state.TableFailing = failing;
}

} // namespace sim

} // namespace kv
