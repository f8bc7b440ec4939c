#pragma once

#include "Convertor/KvCollabrationElementConvertor.h"
#include "kv/StructureInput.h"

namespace kv {

// A collaboration slab ("31212200") becomes a host floor slab, recorded as a
// host for the openings converted after it.
class KvCollabrationSlabConvertor : public KvCollabrationElementConvertor
{
public:
    KvCollabrationSlabConvertor(vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary);
    ~KvCollabrationSlabConvertor() override;

    static vorn::OwnerPtr<KvCollabrationSlabConvertor> Create(vorn::IDocument* pDocument,
                                                              vorn::IParameterDefinitionLibrary* pLibrary);

    vorn::IInstance* ConvertFromCollabration(vorn::IElement* pElement) override;

    vorn::OwnerPtr<StructureProfileInstanceGeometryInput> GetSlabInput(vorn::IElement* pElement, double& thickness);
    vorn::IInstance* CreateSlab(vorn::OwnerPtr<StructureProfileInstanceGeometryInput> opInput);
};

} // namespace kv
