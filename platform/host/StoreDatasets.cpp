#include "StoreDatasets.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "vorn/BuiltInCategories.h"
#include "vorn/StringUtil.h"
#include "vorn/sim/Datasets.h"
#include "wyd/sim/Platform.h"
#include "wyd/sim/Store.h"

namespace kvhost {

namespace {

// An element's parameters where the store keeps them: the documents built
// from a dataset read them there.
class StoreParameters final : public vorn::sim::ParameterSource
{
public:
    // The store does not change once loaded: its parameters stay where they are.
    explicit StoreParameters(const wyd::sim::Element& element)
        : m_parameters(element.Parameters.data()), m_size(element.Parameters.size())
    {
    }

    std::size_t Size() const override { return m_size; }
    const std::wstring& CodeAt(std::size_t index) const override { return *m_parameters[index].Code; }
    // Reached straight, not through the element: a read of an element's
    // first parameter is a cache miss fewer.
    Value ValueAt(std::size_t index) const override
    {
        const wyd::sim::ParameterValue& value = m_parameters[index].Value;
        if (const double* number = std::get_if<double>(&value))
            return *number;
        return std::get<wyd::sim::SharedText>(value);
    }
    // Each element's parameters lie in a block of their own: the next
    // element's are fetched into the cache while this one is converted.
    void Reached() const override
    {
        const char* block = reinterpret_cast<const char*>(m_nextParameters);
        const std::size_t bytes = m_nextSize * sizeof(wyd::sim::Parameter);
        for (std::size_t at = 0; at < bytes; at += kCacheLine)
            __builtin_prefetch(block + at);
    }
    void Precede(const StoreParameters& next)
    {
        m_nextParameters = next.m_parameters;
        m_nextSize = next.m_size;
    }

private:
    static constexpr std::size_t kCacheLine = 64;

    const wyd::sim::Parameter* m_parameters;
    std::size_t m_size;
    const wyd::sim::Parameter* m_nextParameters = nullptr;
    std::size_t m_nextSize = 0;
};

// Those of one dataset's elements, which keep the store alive.
struct DatasetParameters
{
    std::shared_ptr<const wyd::sim::Store> Store;
    std::vector<StoreParameters> Elements;
};

vorn::sim::ElementSpec SpecOf(const wyd::sim::Element& element,
                              std::shared_ptr<const vorn::sim::ParameterSource> parameters)
{
    vorn::sim::ElementSpec spec;
    spec.Kind = element.IsType ? vorn::sim::ElementKind::Type : vorn::sim::ElementKind::Plain;
    spec.Id = element.Id;
    spec.Category = vorn::BuiltInCategoryUniIdentities::BICU_COLLABORATION_ELEMENT;
    spec.Name = element.Name;
    spec.SharedParameters = std::move(parameters);
    return spec;
}

} // namespace

bool LoadStoreDatasets(std::string& error)
{
    error.clear();
    vorn::sim::Datasets::ClearRegistered();
    const std::shared_ptr<const wyd::sim::Store> store = wyd::sim::Platform::CurrentStore();
    if (!store)
        return true;
    for (std::size_t index = 0; index < store->Datasets.size(); ++index)
    {
        const wyd::sim::Dataset& dataset = store->Datasets[index];
        // Element ids -1 and the lowest 64-bit value name no host element.
        for (std::size_t k = 0; k < dataset.Elements.size(); ++k)
        {
            const int64_t id = dataset.Elements[k].Id;
            if ((id == -1 || !vorn::ElementId::Create(id).IsValid()) && error.empty())
                error = store->Name + ": /datasets/" + std::to_string(index) + "/elements/" + std::to_string(k) +
                        "/id: dataset \"" + dataset.Id + "\" holds an element id the host cannot give";
        }
        vorn::sim::DatasetSpec spec;
        spec.Id = vorn::StringUtil::ToWString(dataset.Id);
        spec.Name = dataset.Name;
        // Built from the store's own elements whenever a document is made:
        // the store stays the one copy of them.
        auto parameters = std::make_shared<DatasetParameters>();
        parameters->Store = store;
        parameters->Elements.reserve(dataset.Elements.size());
        for (const wyd::sim::Element& element : dataset.Elements)
            parameters->Elements.emplace_back(element);
        for (std::size_t k = 1; k < parameters->Elements.size(); ++k)
            parameters->Elements[k - 1].Precede(parameters->Elements[k]);
        spec.ElementSource = [parameters = std::shared_ptr<const DatasetParameters>(std::move(parameters)),
                              index](const vorn::sim::DatasetSpec::ElementSink& sink) {
            const std::vector<wyd::sim::Element>& elements = parameters->Store->Datasets[index].Elements;
            for (std::size_t k = 0; k < elements.size(); ++k)
                // Each element's parameters keep all of the dataset's alive.
                sink(SpecOf(elements[k],
                            std::shared_ptr<const vorn::sim::ParameterSource>(parameters, &parameters->Elements[k])));
        };
        if (!vorn::sim::Datasets::Register(std::move(spec)) && error.empty())
            error = store->Name + ": dataset \"" + dataset.Id + "\" cannot be registered";
    }
    return error.empty();
}

} // namespace kvhost
