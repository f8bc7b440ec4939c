/*
 * Builds documents from registered dataset specs and hands out the dataset objects that stand for
 * them. LoadDataset applies an optional filter and leaves the current document alone; OpenDataset
 * takes all elements, runs the waiting initializer and makes the document current. Both go through
 * BuildDocument and Keep, and both record success and failure in the shared State under its
 * recursive mutex. State owns the dataset objects, so callers only borrow them. Publishing follows
 * the outcome scripted for the dataset's id.
 */
#include <stdexcept>

#include "../HostState.h"
#include "DatasetState.h"
#include "vorn/Element.h"

namespace vorn {

namespace dataset {

namespace {

using sim::Model;
using sim::Utf8;

void Emit(const std::string& line) { sim::detail::HostState::Get().Emit(line); }

class VersionImpl final : public IDatasetVersion
{
public:
    explicit VersionImpl(std::wstring name) : m_name(std::move(name)) {}
    std::wstring GetVersionName() const override { return m_name; }

private:
    std::wstring m_name;
};

// A new document holding the elements that pass; null (and the reason) when
// the model refuses one.
IDocument* BuildDocument(const sim::DatasetSpec& spec, const FilterImpl* filter, std::vector<int64_t>& ids,
                         std::size_t& all, std::wstring& error)
{
    IDocument* document = Model::CreateDocument(DocumentNameOf(spec));
    bool refused = false;
    all = 0;
    // The walk cannot be stopped from inside, so after a refusal the remaining elements are merely
    // counted. For two types and three other elements of which the filter keeps one, ids ends with
    // 3 entries and all is 5, reported as "3 of 5 elements".
    spec.ForEachElement([&](const sim::ElementSpec& element) {
        ++all;
        // Type elements carry what the others refer to: no filter drops them.
        if (refused || (filter && element.Kind != sim::ElementKind::Type && !filter->Keeps(element)))
            return;
        IElement* made = Model::AddElement(document, element);
        if (!made)
        {
            refused = true;
            return;
        }
        // Read back from the made element, since a spec may come without an id of its own.
        ids.push_back(made->GetElementId().AsInt64());
    });
    if (refused)
    {
        // Elements added before the refusal go with the document, so a caller never sees a
        // half-filled one. Their ids remain in the list, which is why LoadDataset clears it.
        Model::DestroyDocument(document);
        error = L"the document refused an element";
        return nullptr;
    }
    return document;
}

// Callers hold the state's mutex. Older datasets that lose their document stay in the list, so
// pointers handed out for them remain usable and just report no document.
DatasetImpl* Keep(State& s, const sim::DatasetSpec& spec, IDocument* document)
{
    // A document at this address before was destroyed: it is no longer theirs.
    for (const auto& d : s.Datasets)
        if (d->MadeWith() == document)
            d->Forget();
    s.Datasets.push_back(std::make_unique<DatasetImpl>(spec.Id, spec.Name, document));
    // Each object is allocated separately, so this pointer survives growth of the vector.
    return s.Datasets.back().get();
}

class ManagerImpl final : public IDatasetManager
{
public:
    IDataset* LoadDataset(const std::wstring& datasetId, int version, bool readOnly,
                          const std::wstring& filterKey) override
    {
        State& s = State::Get();
        std::lock_guard<std::recursive_mutex> lock(s.Mutex);
        sim::DatasetLoadRecord record;
        record.DatasetId = datasetId;
        record.Version = version;
        record.ReadOnly = readOnly;
        record.FilterKey = filterKey;

        const sim::DatasetSpec* spec = s.Find(datasetId);
        // Null means either that no filter was asked for or that the key is unknown; the checks
        // below tell the two apart by the key.
        const FilterImpl* filter = filterKey.empty() ? nullptr : s.FindFilter(filterKey);
        // The first check that fails gives the reason, so an unknown id asked for with version 3
        // reports "no such dataset". Past the chain, an empty error also guarantees that spec is
        // not null. A filter that names no dataset fits all of them; one made for "A" is refused
        // for "B".
        if (!spec)
            record.Error = L"no such dataset";
        else if (s.Failing.count(datasetId))
            record.Error = L"the dataset fails (test switch)";
        else if (version != -1)
            record.Error = L"only the newest version (-1) is kept";
        else if (!filterKey.empty() && !filter)
            record.Error = L"no filter under this key";
        else if (filter && !filter->Dataset().empty() && filter->Dataset() != datasetId)
            record.Error = L"the filter is for dataset " + filter->Dataset();

        IDocument* document = nullptr;
        std::size_t all = 0;
        if (record.Error.empty())
            document = BuildDocument(*spec, filter, record.ElementIds, all, record.Error);
        // Covers both a failed check and a refusal by the model, since BuildDocument writes its
        // reason into the same record.
        if (!document)
        {
            record.ElementIds.clear();
            s.Loads.push_back(record);
            Emit("dataset [" + Utf8(datasetId) + "] not loaded: " + Utf8(record.Error));
            return nullptr;
        }
        DatasetImpl* dataset = Keep(s, *spec, document);
        record.Loaded = true;
        record.Dataset = dataset;
        record.Document = document;
        s.Loads.push_back(record);
        // Sent with the dataset mutex still held, so the sink must not wait for another thread
        // that needs the dataset state.
        Emit("dataset [" + Utf8(datasetId) + "] loaded" + (filterKey.empty() ? "" : " with " + Utf8(filterKey)) +
             ": " + std::to_string(record.ElementIds.size()) + " of " + std::to_string(all) +
             " elements");
        return dataset;
    }

    // The initializer serves one open only: it is taken out of the state at once and used up even
    // when the id is unknown or the build fails.
    IDataset* OpenDataset(const std::wstring& datasetId) override
    {
        State& s = State::Get();
        // A unique_lock, because the mutex has to be released around the initializer and before
        // the effect lines.
        std::unique_lock<std::recursive_mutex> lock(s.Mutex);
        // Meant for this open, whatever becomes of it.
        OwnerPtr<IDocumentInitializer> initializer = std::move(s.Initializer);
        sim::DatasetOpenRecord record;
        record.DatasetId = datasetId;
        record.HadInitializer = initializer != nullptr;

        const sim::DatasetSpec* found = s.Find(datasetId);
        if (!found)
            record.Error = L"no such dataset";
        else if (s.Failing.count(datasetId))
            record.Error = L"the dataset fails (test switch)";
        std::vector<int64_t> ids;
        std::size_t all = 0;
        IDocument* document = nullptr;
        // A copy: the initializer runs unlocked and may change registrations.
        const sim::DatasetSpec spec = found ? *found : sim::DatasetSpec();
        if (record.Error.empty())
            document = BuildDocument(spec, nullptr, ids, all, record.Error);
        if (document && initializer)
        {
            // While the initializer runs, the document exists but has no dataset object yet and is
            // not the current one. Unlocking gives up just this call's hold; a thread that entered
            // with the mutex already locked still keeps it.
            lock.unlock();
            const bool initialized = initializer->InitializeDocument(document);
            lock.lock();
            record.Initialized = initialized;
            if (!initialized)
            {
                // Clearing the pointer as well sends a refused document down the same failure path
                // as one that was never built.
                Model::DestroyDocument(document);
                document = nullptr;
                record.Error = L"the initializer refused the document";
            }
        }
        if (!document)
        {
            s.Opens.push_back(record);
            lock.unlock();
            Emit("dataset [" + Utf8(datasetId) + "] not opened: " + Utf8(record.Error));
            return nullptr;
        }
        DatasetImpl* dataset = Keep(s, spec, document);
        // Done only after the initializer has accepted, so a refused document never replaces the
        // current one.
        Model::SetCurrentDocument(document);
        record.Opened = true;
        record.Dataset = dataset;
        record.Document = document;
        s.Opens.push_back(record);
        lock.unlock();
        Emit("dataset [" + Utf8(datasetId) + "] opened as the current document");
        return dataset;
    }

    // The address must match and the dataset must still see its document as alive; a match on a
    // destroyed document is passed over.
    IDataset* GetDatasetByDocument(const IDocument* document) const override
    {
        if (!document)
            return nullptr;
        State& s = State::Get();
        std::lock_guard<std::recursive_mutex> lock(s.Mutex);
        for (const auto& d : s.Datasets)
            if (d->MadeWith() == document && d->GetDocument())
                return d.get();
        return nullptr;
    }

    // Replaces an initializer that no open has used yet; null just withdraws it. The old one is
    // held outside the locked block, so its destructor runs after the mutex is released.
    void SetDocumentInitializer(OwnerPtr<IDocumentInitializer> initializer) override
    {
        OwnerPtr<IDocumentInitializer> previous;
        {
            State& s = State::Get();
            std::lock_guard<std::recursive_mutex> lock(s.Mutex);
            previous = std::move(s.Initializer);
            s.Initializer = std::move(initializer);
        }
    }
};

} // namespace

OwnerPtr<IDatasetVersion> MakeVersion(const std::wstring& name) { return std::make_unique<VersionImpl>(name); }

State& State::Get()
{
    // Never destroyed: futures handed out may be waited on at exit.
    static State* const state = new State;
    return *state;
}

// The pointer leads into the Registered vector: use it only under the mutex and before
// registrations change. OpenDataset copies the spec for that reason.
const sim::DatasetSpec* State::Find(const std::wstring& id) const
{
    for (const sim::DatasetSpec& spec : Registered)
        if (spec.Id == id)
            return &spec;
    return nullptr;
}

// Falls back from the document name to the dataset name to the id, so a spec with only the id "d1"
// gives a document called "d1".
std::wstring DocumentNameOf(const sim::DatasetSpec& spec)
{
    if (!spec.DocumentName.empty())
        return spec.DocumentName;
    return spec.Name.empty() ? spec.Id : spec.Name;
}

// The document must not be null, as its name is read here. GetDocument compares against this
// remembered name, so the document has to keep it to be recognised.
DatasetImpl::DatasetImpl(std::wstring id, std::wstring name, IDocument* document)
    : m_id(std::move(id)), m_name(std::move(name)), m_documentName(document->GetName()), m_document(document)
{
}

// The stored pointer may be stale, so the model is asked about the address before the document is
// touched.
IDocument* DatasetImpl::GetDocument() const
{
    // The model has no word for a destroyed document; the name guards against
    // another document that took its address.
    if (m_document && Model::IsDocument(m_document) && m_document->GetName() == m_documentName)
        return m_document;
    return nullptr;
}

// The publisher is recorded but not called. Without a script for this id, a default-made
// PublishScript decides.
std::future<OwnerPtr<IDatasetVersion>> DatasetImpl::PublishAsync(IDatasetPublisher* publisher)
{
    State& s = State::Get();
    std::unique_lock<std::recursive_mutex> lock(s.Mutex);
    auto script = s.Scripts.find(m_id);
    const sim::PublishScript outcome = script == s.Scripts.end() ? sim::PublishScript() : script->second;
    // Logged before the outcome is carried out, so a publish that throws is on record too.
    s.Publishes.push_back(sim::PublishRecord{m_id, this, publisher, outcome.Outcome});

    std::promise<OwnerPtr<IDatasetVersion>> promise;
    // Taken before the switch, because the pending case moves the promise away.
    std::future<OwnerPtr<IDatasetVersion>> future = promise.get_future();
    switch (outcome.Outcome)
    {
    case sim::PublishOutcome::Version:
        promise.set_value(MakeVersion(outcome.VersionName));
        break;
    case sim::PublishOutcome::NullVersion:
        promise.set_value(OwnerPtr<IDatasetVersion>());
        break;
    case sim::PublishOutcome::Throws:
        // The error surfaces when the caller reads the future; with CallThrows below, PublishAsync
        // itself throws and no future is returned.
        promise.set_exception(std::make_exception_ptr(std::runtime_error(outcome.Error)));
        break;
    case sim::PublishOutcome::Pending:
        // The future stays unready until Datasets::SettlePending completes this promise.
        s.Pending[m_id].push_back(std::move(promise));
        break;
    case sim::PublishOutcome::Deferred:
        // No thread is started: the version is made when the caller first waits on or gets the
        // future, and a timed wait reports deferred instead of ready. The name is captured by
        // value because outcome is gone by then.
        future = std::async(std::launch::deferred, [name = outcome.VersionName] { return MakeVersion(name); });
        break;
    case sim::PublishOutcome::NoState:
        // A future without shared state: valid() is false, and the caller must check that before
        // waiting.
        future = {};
        break;
    case sim::PublishOutcome::CallThrows:
        lock.unlock();
        Emit("dataset [" + Utf8(m_id) + "] publish refused");
        throw std::runtime_error(outcome.Error);
    }
    lock.unlock();
    Emit("dataset [" + Utf8(m_id) + "] published");
    return future;
}

} // namespace dataset

using dataset::State;

// The manager is never destroyed, like State. Switching availability off makes this return null
// but does not disable a pointer obtained earlier.
IDatasetManager* IDatasetManager::Get()
{
    static dataset::ManagerImpl* const manager = new dataset::ManagerImpl;
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.ManagerAvailable ? manager : nullptr;
}

} // namespace vorn
