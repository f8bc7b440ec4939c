/*
 * Serves standard-code tables from memory through one process-wide proxy object. The sim functions
 * fill tables, set a refusal reason or hide the proxy; the interface side then looks tables up and
 * installs a code system, and each attempt to install one is recorded, accepted or not. Both sides
 * lock the proxy's own mutex while they touch its state.
 */
#include <map>
#include <memory>
#include <mutex>

#include "vorn/sim/StandardCodes.h"

namespace vorn {

namespace {

class Item final : public IStandardCodeItem
{
public:
    Item(std::wstring code, int dataType) : m_code(std::move(code)), m_dataType(dataType) {}
    std::wstring GetCode() const override { return m_code; }
    int GetDataType() const override { return m_dataType; }

private:
    std::wstring m_code;
    int m_dataType;
};

class DefaultSystem final : public ISpecificStandardCodeSystem
{
public:
    std::wstring GetName() const override { return L"default"; }
};

// Specs and Items run in parallel: entry i of one belongs to entry i of the other, so they must be
// replaced together.
struct Table
{
    std::vector<sim::StandardCodeSpec> Specs;
    std::vector<std::unique_ptr<Item>> Items; // stable addresses for the borrowed pointers
};

class Proxy final : public IStandardCodeSystemProxy
{
public:
    std::unordered_map<std::wstring, IStandardCodeItem*> GetStandardCodeItems(const std::wstring& tableId) const override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        std::unordered_map<std::wstring, IStandardCodeItem*> items;
        auto it = Tables.find(tableId);
        if (it == Tables.end())
            return items;
        // A spec marked Null keeps its key but maps to a null pointer, and a repeated code takes
        // the last spec. Specs A, B (Null), A give two keys: A with the third item and B with
        // null.
        for (size_t i = 0; i < it->second.Specs.size(); ++i)
            items[it->second.Specs[i].Code] = it->second.Specs[i].Null ? nullptr : it->second.Items[i].get();
        return items;
    }

    bool SetStandardCodeSystem(OwnerPtr<ISpecificStandardCodeSystem> system, int mode, std::wstring* error) override
    {
        std::lock_guard<std::mutex> lock(Mutex);
        const bool accepted = system && Refusal.empty();
        // A missing system is reported ahead of the refusal reason; on success the error text is
        // left as it was.
        if (!accepted && error)
            *error = system ? Refusal : L"no standard-code system";
        // Must come before the move below, which would leave no system to ask for its name. A
        // refused attempt leaves Current unchanged.
        Systems.push_back(sim::StandardCodeSystemRecord{system ? system->GetName() : L"", mode, accepted});
        if (accepted)
            Current = std::move(system);
        return accepted;
    }

    mutable std::mutex Mutex;
    std::map<std::wstring, Table> Tables;
    std::wstring Refusal;
    std::vector<sim::StandardCodeSystemRecord> Systems;
    OwnerPtr<ISpecificStandardCodeSystem> Current;
    bool Available = true;
};

Proxy& TheProxy()
{
    static Proxy proxy;
    return proxy;
}

} // namespace

OwnerPtr<ISpecificStandardCodeSystem> ISpecificStandardCodeSystem::CreateDefaultStandardCodeSystem()
{
    return OwnerPtr<ISpecificStandardCodeSystem>(new DefaultSystem());
}

IStandardCodeSystemProxy* IStandardCodeSystemProxy::Get()
{
    Proxy& proxy = TheProxy();
    std::lock_guard<std::mutex> lock(proxy.Mutex);
    // Availability is checked only here, so a pointer obtained earlier keeps working after the
    // proxy is made unavailable.
    return proxy.Available ? &proxy : nullptr;
}

namespace sim {

void StandardCodes::Reset()
{
    Proxy& proxy = TheProxy();
    std::lock_guard<std::mutex> lock(proxy.Mutex);
    proxy.Tables.clear();
    proxy.Refusal.clear();
    proxy.Systems.clear();
    proxy.Current.reset();
    proxy.Available = true;
}

void StandardCodes::SetTable(const std::wstring& tableId, const std::vector<StandardCodeSpec>& items)
{
    Proxy& proxy = TheProxy();
    std::lock_guard<std::mutex> lock(proxy.Mutex);
    Table& table = proxy.Tables[tableId];
    table.Specs = items;
    // Destroys the old items, so pointers from earlier lookups of this table dangle from here on.
    table.Items.clear();
    // Null specs get an item too, which keeps the indexes aligned.
    for (const StandardCodeSpec& spec : items)
        table.Items.push_back(std::make_unique<Item>(spec.Code, spec.DataType));
}

void StandardCodes::SetProxyAvailable(bool available)
{
    Proxy& proxy = TheProxy();
    std::lock_guard<std::mutex> lock(proxy.Mutex);
    proxy.Available = available;
}

void StandardCodes::RefuseSystems(const std::wstring& reason)
{
    Proxy& proxy = TheProxy();
    std::lock_guard<std::mutex> lock(proxy.Mutex);
    // An empty reason lifts the refusal.
    proxy.Refusal = reason;
}

std::vector<StandardCodeSystemRecord> StandardCodes::SystemsSet()
{
    Proxy& proxy = TheProxy();
    std::lock_guard<std::mutex> lock(proxy.Mutex);
    return proxy.Systems;
}

} // namespace sim

} // namespace vorn
