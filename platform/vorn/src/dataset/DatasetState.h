#pragma once

// The in-memory dataset service behind vorn::IDatasetManager, the dataset
// filters and vorn::sim::Datasets.

#include <deque>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "vorn/Dataset.h"
#include "vorn/sim/Datasets.h"

namespace vorn::dataset {

// What the registry needs of a filter; every filter made by Create is one.
class FilterImpl
{
public:
    virtual ~FilterImpl() = default;
    virtual bool Keeps(const sim::ElementSpec& element) const = 0;
    // A deep copy; null when a part of it is no filter of ours.
    virtual std::unique_ptr<FilterImpl> CopyFilter() const = 0;
    virtual sim::FilterRecord Describe() const = 0;
    virtual std::wstring Key() const = 0;
    virtual std::wstring Dataset() const = 0;
};

class DatasetImpl final : public IDataset
{
public:
    DatasetImpl(std::wstring id, std::wstring name, IDocument* document);

    std::wstring GetId() const override { return m_id; }
    std::wstring GetName() const override { return m_name; }
    IDocument* GetDocument() const override;
    std::future<OwnerPtr<IDatasetVersion>> PublishAsync(IDatasetPublisher* publisher) override;

    // The document it was made with, whether or not it still exists.
    IDocument* MadeWith() const { return m_document; }
    void Forget() { m_document = nullptr; }

private:
    std::wstring m_id;
    std::wstring m_name;
    std::wstring m_documentName;
    IDocument* m_document;
};

struct State
{
    // Recursive: an initializer or a publisher may call back into the manager.
    std::recursive_mutex Mutex;

    std::vector<sim::DatasetSpec> Registered;
    std::vector<std::unique_ptr<DatasetImpl>> Datasets;
    OwnerPtr<IDocumentInitializer> Initializer;
    std::vector<std::pair<std::wstring, std::unique_ptr<FilterImpl>>> Filters;

    std::vector<sim::DatasetLoadRecord> Loads;
    std::vector<sim::DatasetOpenRecord> Opens;
    std::vector<sim::PublishRecord> Publishes;

    std::map<std::wstring, sim::PublishScript> Scripts;
    std::map<std::wstring, std::deque<std::promise<OwnerPtr<IDatasetVersion>>>> Pending;

    bool ManagerAvailable = true;
    bool FilterManagerAvailable = true;
    bool RefuseOrFilters = false;
    bool RefuseActionFilters = false;
    std::set<std::wstring> Failing;

    static State& Get();
    const sim::DatasetSpec* Find(const std::wstring& id) const;
    const FilterImpl* FindFilter(const std::wstring& key) const;
};

OwnerPtr<IDatasetVersion> MakeVersion(const std::wstring& name);

// The name a dataset's documents get.
std::wstring DocumentNameOf(const sim::DatasetSpec& spec);

} // namespace vorn::dataset
