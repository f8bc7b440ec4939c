#include "StoreDatasets.h"

#include <cstdint>
#include <string>
#include <variant>

#include "vorn/BuiltInCategories.h"
#include "vorn/StringUtil.h"
#include "vorn/sim/Datasets.h"
#include "wyd/sim/Platform.h"
#include "wyd/sim/Store.h"

namespace kvhost {

namespace {

vorn::sim::ElementSpec SpecOf(const wyd::sim::Element& element)
{
    vorn::sim::ElementSpec spec;
    spec.Kind = element.IsType ? vorn::sim::ElementKind::Type : vorn::sim::ElementKind::Plain;
    spec.Id = element.Id;
    spec.Category = vorn::BuiltInCategoryUniIdentities::BICU_COLLABORATION_ELEMENT;
    spec.Name = element.Name;
    for (const wyd::sim::Parameter& parameter : element.Parameters)
    {
        if (const double* number = std::get_if<double>(&parameter.Value))
            spec.Parameters.push_back(vorn::sim::ParameterSpec::ByCode(*parameter.Code, *number));
        else
            // The document shares the store's text.
            spec.Parameters.push_back(
                vorn::sim::ParameterSpec::ByCode(*parameter.Code, std::get<wyd::sim::SharedText>(parameter.Value)));
    }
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
        spec.ElementSource = [store, index](const vorn::sim::DatasetSpec::ElementSink& sink) {
            for (const wyd::sim::Element& element : store->Datasets[index].Elements)
                sink(SpecOf(element));
        };
        if (!vorn::sim::Datasets::Register(std::move(spec)) && error.empty())
            error = store->Name + ": dataset \"" + dataset.Id + "\" cannot be registered";
    }
    return error.empty();
}

} // namespace kvhost
