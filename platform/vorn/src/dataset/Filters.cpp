/*
 * Builds filters that decide whether an element is kept, and registers them for later lookup. A
 * caller creates one, fills it through its setters and passes it to AddFilter, which stores a copy
 * under the filter's key. An or-filter owns its children, so Keeps, CopyFilter and Describe work
 * down through them. The registered filters and the switches that make creation fail sit in State,
 * and its mutex guards them here, though FindFilter leaves the locking to its caller.
 */
#include <atomic>
#include <optional>
#include <variant>

#include "../model/ModelImpl.h"
#include "DatasetState.h"

namespace vorn {

namespace dataset {

namespace {

std::wstring NewKey()
{
    // Both kinds of filter draw from this one counter, so their keys cannot clash: if an action
    // filter gets "filter-1", an or-filter made next gets "filter-2".
    static std::atomic<unsigned long long> next{1};
    return L"filter-" + std::to_wstring(next++);
}

// The element's parameter of that code as GetValueAsString gives it.
std::optional<std::wstring> TextOf(const sim::ElementSpec& element, const std::wstring& code)
{
    // Shared parameters are searched first, so they win over an own parameter with the same code.
    if (const sim::ParameterSource* source = element.SharedParameters.get())
        for (std::size_t i = 0; i < source->Size(); ++i)
            if (!code.empty() && source->CodeAt(i) == code)
            {
                // Kept in a local because text below points into it.
                const sim::ParameterSource::Value value = source->ValueAt(i);
                if (const auto* text = std::get_if<std::shared_ptr<const std::wstring>>(&value))
                    return **text;
                return model::NumberText(std::get<double>(value));
            }
    for (const sim::ParameterSpec& p : element.Parameters)
        if (!p.Code.empty() && p.Code == code)
        {
            if (const std::wstring* text = p.Text())
                return *text;
            return model::NumberText(std::get<double>(p.Value));
        }
    // Not the same as an empty text: an element without the parameter fails Keeps even when the
    // wanted value is empty.
    return std::nullopt;
}

// The comparison is by exact text. A numeric parameter is first turned into text by
// model::NumberText, so the wanted value must be spelled just as that function spells it.
class ActionFilterImpl final : public IDatasetActionFilter, public FilterImpl
{
public:
    ActionFilterImpl() : m_key(NewKey()) {}

    void SetDatasetId(const std::wstring& datasetId) override { m_dataset = datasetId; }
    std::wstring GetId() const override { return m_key; }
    void SetParameterCode(const std::wstring& standardCode) override { m_code = standardCode; }
    void SetParameterValue(const std::wstring& value) override { m_value = value; }
    void SetActionType(int actionType) override { m_action = actionType; }

    // Only action 1, "keep when equal", has a meaning here; any other keeps nothing.
    bool Keeps(const sim::ElementSpec& element) const override
    {
        if (m_action != 1 || m_code.empty())
            return false;
        const std::optional<std::wstring> text = TextOf(element, m_code);
        return text && *text == m_value;
    }

    // The copy keeps m_key, which lets AddFilter recognise a filter it already holds.
    std::unique_ptr<FilterImpl> CopyFilter() const override { return std::make_unique<ActionFilterImpl>(*this); }

    sim::FilterRecord Describe() const override
    {
        sim::FilterRecord record;
        record.What = sim::FilterRecord::Kind::Action;
        record.Key = m_key;
        record.DatasetId = m_dataset;
        record.Code = m_code;
        record.Value = m_value;
        record.ActionType = m_action;
        return record;
    }

    std::wstring Key() const override { return m_key; }
    std::wstring Dataset() const override { return m_dataset; }

private:
    std::wstring m_key;
    std::wstring m_dataset;
    std::wstring m_code;
    std::wstring m_value;
    // At 0 a new filter keeps nothing until SetActionType(1) is called.
    int m_action = 0;
};

class OrFilterImpl final : public IDatasetLogicalOrFilter, public FilterImpl
{
public:
    OrFilterImpl() : m_key(NewKey()) {}

    void SetDatasetId(const std::wstring& datasetId) override { m_dataset = datasetId; }
    std::wstring GetId() const override { return m_key; }

    void SetFilters(std::vector<OwnerPtr<IDatasetFilter>> filters) override
    {
        // Replaces the earlier children instead of adding to them. Null entries are dropped.
        m_children.clear();
        for (auto& child : filters)
            if (child)
                m_children.push_back(std::move(child));
    }

    bool Keeps(const sim::ElementSpec& element) const override
    {
        // Stops at the first child that keeps the element; with no children nothing is kept.
        for (const auto& child : m_children)
            if (const auto* own = dynamic_cast<const FilterImpl*>(child.get()); own && own->Keeps(element))
                return true;
        return false;
    }

    // All or nothing: if one child cannot be copied the result is null, and AddFilter then returns
    // false.
    std::unique_ptr<FilterImpl> CopyFilter() const override
    {
        // Takes over the key, where the default constructor would draw a new one.
        auto copy = std::make_unique<OrFilterImpl>(m_key, m_dataset);
        for (const auto& child : m_children)
        {
            const auto* own = dynamic_cast<const FilterImpl*>(child.get());
            std::unique_ptr<FilterImpl> part = own ? own->CopyFilter() : nullptr;
            if (!part)
                return nullptr;
            // Every FilterImpl we make is also an IDatasetFilter.
            auto* asFilter = dynamic_cast<IDatasetFilter*>(part.get());
            // The cast has to come before this, since release empties part. From here the same
            // object is owned through its other base, by the OwnerPtr in m_children.
            part.release();
            copy->m_children.emplace_back(asFilter);
        }
        return copy;
    }

    sim::FilterRecord Describe() const override
    {
        sim::FilterRecord record;
        record.What = sim::FilterRecord::Kind::LogicalOr;
        record.Key = m_key;
        record.DatasetId = m_dataset;
        // A child that is not a FilterImpl is left out of the record, whereas CopyFilter fails on
        // it.
        for (const auto& child : m_children)
            if (const auto* own = dynamic_cast<const FilterImpl*>(child.get()))
                record.Children.push_back(own->Describe());
        return record;
    }

    std::wstring Key() const override { return m_key; }
    std::wstring Dataset() const override { return m_dataset; }

    OrFilterImpl(std::wstring key, std::wstring dataset) : m_key(std::move(key)), m_dataset(std::move(dataset)) {}

private:
    std::wstring m_key;
    std::wstring m_dataset;
    std::vector<OwnerPtr<IDatasetFilter>> m_children;
};

class FilterManagerImpl final : public IDatasetFilterManager
{
public:
    bool AddFilter(const IDatasetFilter* filter) override
    {
        // A null filter gives null here too and ends in false.
        const auto* own = dynamic_cast<const FilterImpl*>(filter);
        // Setters called later on the caller's filter do not reach this copy; to apply such
        // changes the filter must be added again.
        std::unique_ptr<FilterImpl> copy = own ? own->CopyFilter() : nullptr;
        if (!copy)
            return false;
        State& s = State::Get();
        std::lock_guard<std::recursive_mutex> lock(s.Mutex);
        const std::wstring key = copy->Key();
        for (auto& [k, registered] : s.Filters)
            if (k == key)
            {
                // Replaced in place, so adding "filter-1" again after "filter-2" leaves it ahead
                // of "filter-2".
                registered = std::move(copy);
                return true;
            }
        s.Filters.emplace_back(key, std::move(copy));
        return true;
    }
};

} // namespace

// The pointer still belongs to Filters and dies when AddFilter replaces that key, so hold State's
// mutex for as long as it is used.
const FilterImpl* State::FindFilter(const std::wstring& key) const
{
    for (const auto& [k, filter] : Filters)
        if (k == key)
            return filter.get();
    return nullptr;
}

} // namespace dataset

using dataset::State;

OwnerPtr<IDatasetLogicalOrFilter> IDatasetLogicalOrFilter::Create()
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    if (s.RefuseOrFilters)
        return OwnerPtr<IDatasetLogicalOrFilter>();
    return std::make_unique<dataset::OrFilterImpl>();
}

OwnerPtr<IDatasetActionFilter> IDatasetActionFilter::Create()
{
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    if (s.RefuseActionFilters)
        return OwnerPtr<IDatasetActionFilter>();
    return std::make_unique<dataset::ActionFilterImpl>();
}

IDatasetFilterManager* IDatasetFilterManager::Get()
{
    // Never deleted, so a pointer handed out earlier stays valid even after the manager is
    // reported as unavailable.
    static dataset::FilterManagerImpl* const manager = new dataset::FilterManagerImpl;
    State& s = State::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.FilterManagerAvailable ? manager : nullptr;
}

} // namespace vorn
