/*
 * Sets up and inspects the dataset service through the same State and mutex that the dataset
 * manager uses. Specs registered here are what loads and opens build from, and the scripts and
 * switches steer how those calls and publishing turn out. Records come back as copies. Where
 * destroying or completing something may run other code, it is first moved out under the lock and
 * dealt with after the lock is released.
 */
#include <unordered_set>

#include "DatasetState.h"

namespace vorn::sim {

using dataset::State;

namespace {

// A spec needs an id, and its elements may not be of kind Family or InstanceType. Element ids are
// optional, but a given one must be valid, not -1, and unique: with ids 5, none, 5 the third
// element fails because the set already holds 5. The walk visits every element even after a
// failure, so an element source runs through in full at registration.
bool Acceptable(const DatasetSpec& dataset)
{
    if (dataset.Id.empty())
        return false;
    std::unordered_set<int64_t> ids;
    bool ok = true;
    dataset.ForEachElement([&](const ElementSpec& element) {
        if (element.Kind == ElementKind::Family || element.Kind == ElementKind::InstanceType)
            ok = false;
        else if (element.Id && (*element.Id == -1 || !ElementId::Create(*element.Id).IsValid() ||
                                !ids.insert(*element.Id).second))
            ok = false;
    });
    return ok;
}

} // namespace

// A source takes precedence: when it is set, the Elements list is not read.
void DatasetSpec::ForEachElement(const ElementSink& sink) const
{
    if (ElementSource)
    {
        ElementSource(sink);
        return;
    }
    for (const ElementSpec& element : Elements)
        sink(element);
}

void Datasets::Reset()
{
    State& s = State::Get();
    // These locals take over what must not be destroyed under the lock. When pending goes out of
    // scope, futures still waiting on its promises become ready with a broken_promise error.
    std::vector<std::unique_ptr<dataset::DatasetImpl>> datasets;
    OwnerPtr<IDocumentInitializer> initializer;
    std::map<std::wstring, std::deque<std::promise<OwnerPtr<IDatasetVersion>>>> pending;
    std::vector<std::pair<std::wstring, std::unique_ptr<dataset::FilterImpl>>> filters;
    {
        std::lock_guard<std::recursive_mutex> lock(s.Mutex);
        datasets = std::move(s.Datasets);
        initializer = std::move(s.Initializer);
        pending = std::move(s.Pending);
        filters = std::move(s.Filters);
        // A moved-from container is valid but not promised to be empty, so each is cleared
        // explicitly.
        s.Datasets.clear();
        s.Pending.clear();
        s.Filters.clear();
        s.Registered.clear();
        s.Loads.clear();
        s.Opens.clear();
        s.Publishes.clear();
        s.Scripts.clear();
        s.ManagerAvailable = true;
        s.FilterManagerAvailable = true;
        s.RefuseOrFilters = false;
        s.RefuseActionFilters = false;
        s.Failing.clear();
    }
    // GetDocument gives null for a document that is already gone, so only those still alive are
    // destroyed.
    for (const auto& d : datasets)
        if (IDocument* document = d->GetDocument())
            Model::DestroyDocument(document);
}

// Checked before locking, so an element source runs without the mutex. A known id is replaced in
// place and keeps its position; documents built from the former spec are unaffected.
bool Datasets::Register(DatasetSpec dataset)
{
    if (!Acceptable(dataset))
        return false;
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    for (DatasetSpec& registered : s.Registered)
        if (registered.Id == dataset.Id)
        {
            registered = std::move(dataset);
            return true;
        }
    s.Registered.push_back(std::move(dataset));
    return true;
}

// Datasets already loaded keep working with their documents; only later loads and opens fail to
// find the spec.
void Datasets::ClearRegistered()
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.Registered.clear();
}

std::vector<DatasetSpec> Datasets::Registered()
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    // The expansion below works on copies, so the registered specs keep their sources.
    std::vector<DatasetSpec> registered = s.Registered;
    for (DatasetSpec& spec : registered)
        if (spec.ElementSource)
        {
            // Appending to Elements during the walk is fine because the walk reads the source, not
            // this list.
            spec.ForEachElement([&spec](const ElementSpec& element) {
                spec.Elements.push_back(element);
                // Listed as plain specs, whoever keeps the parameters.
                spec.Elements.back().Parameters = element.AllParameters();
                spec.Elements.back().SharedParameters = nullptr;
            });
            // Dropped last, so that ForEachElement on the returned spec reads the filled list.
            spec.ElementSource = nullptr;
        }
    return registered;
}

std::vector<DatasetLoadRecord> Datasets::Loads()
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.Loads;
}

std::vector<DatasetOpenRecord> Datasets::Opens()
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.Opens;
}

std::vector<PublishRecord> Datasets::Publishes()
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.Publishes;
}

// Forgets the loads, opens and publishes logged so far; datasets, scripts and waiting promises
// stay.
void Datasets::ClearRecords()
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.Loads.clear();
    s.Opens.clear();
    s.Publishes.clear();
}

std::vector<FilterRecord> Datasets::Filters()
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    std::vector<FilterRecord> records;
    for (const auto& [key, filter] : s.Filters)
        records.push_back(filter->Describe());
    return records;
}

std::size_t Datasets::FilterCount()
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.Filters.size();
}

// True from SetDocumentInitializer until the next OpenDataset takes the initializer, whether or
// not that open succeeds.
bool Datasets::HasPendingInitializer()
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.Initializer != nullptr;
}

// The script is not used up: it applies to every later publish of this id until it is replaced or
// Reset clears it.
void Datasets::SetPublishOutcome(const std::wstring& datasetId, PublishScript script)
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.Scripts[datasetId] = std::move(script);
}

std::size_t Datasets::PendingPublishCount(const std::wstring& datasetId)
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    auto it = s.Pending.find(datasetId);
    // An id can remain in the map with an empty queue after its last promise was settled, which
    // also counts as 0.
    return it == s.Pending.end() ? 0 : it->second.size();
}

// Completes the oldest waiting publish only: with two pending, the first call settles the first
// future and the second stays open. No version name means the future yields a null version. False
// when nothing is waiting for this id.
bool Datasets::SettlePending(const std::wstring& datasetId, std::optional<std::wstring> versionName)
{
    std::promise<OwnerPtr<IDatasetVersion>> promise;
    {
        State& s = State::Get();
        std::lock_guard<std::recursive_mutex> lock(s.Mutex);
        auto it = s.Pending.find(datasetId);
        if (it == s.Pending.end() || it->second.empty())
            return false;
        // Taken off the queue under the lock, so two threads cannot settle the same promise, and
        // completed after it, so a woken waiter does not run into the held mutex.
        promise = std::move(it->second.front());
        it->second.pop_front();
    }
    if (!versionName)
    {
        promise.set_value(OwnerPtr<IDatasetVersion>());
        return true;
    }
    promise.set_value(dataset::MakeVersion(*versionName));
    return true;
}

void Datasets::SetManagerAvailable(bool available)
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.ManagerAvailable = available;
}

void Datasets::SetFilterManagerAvailable(bool available)
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.FilterManagerAvailable = available;
}

// The id need not be registered yet. Loads and opens look at this mark only after finding the
// spec, so an unknown id still reports "no such dataset".
void Datasets::SetDatasetFailing(const std::wstring& datasetId, bool failing)
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    if (failing)
        s.Failing.insert(datasetId);
    else
        s.Failing.erase(datasetId);
}

void Datasets::SetOrFilterCreationRefused(bool refused)
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.RefuseOrFilters = refused;
}

void Datasets::SetActionFilterCreationRefused(bool refused)
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.RefuseActionFilters = refused;
}

} // namespace vorn::sim
