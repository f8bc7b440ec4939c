/*
 * Declares the column converter: GetColumnInput collects what the bound element says and
 * CreateColumn consumes it, both driven by ConvertFromCollabration.
 */
#pragma once

#include "Convertor/KvCollabrationElementConvertor.h"
#include "kv/StructureInput.h"

namespace kv {

// A collaboration column ("31211000") becomes a host vertical or slanted column.
class KvCollabrationColumnConvertor : public KvCollabrationElementConvertor
{
public:
    KvCollabrationColumnConvertor(vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary);
    ~KvCollabrationColumnConvertor() override;

    static vorn::OwnerPtr<KvCollabrationColumnConvertor> Create(vorn::IDocument* pDocument,
                                                                vorn::IParameterDefinitionLibrary* pLibrary);

    vorn::IInstance* ConvertFromCollabration(vorn::IElement* pElement) override;

    // Null when a required parameter is missing or the section is not rectangular; the two sizes
    // may be set even then.
    vorn::OwnerPtr<StructureColumnInput> GetColumnInput(vorn::IElement* pElement, double& width, double& height);
    vorn::IInstance* CreateColumn(vorn::OwnerPtr<StructureColumnInput> opInput);
};

} // namespace kv
