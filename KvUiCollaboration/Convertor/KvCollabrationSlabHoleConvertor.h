#pragma once

#include "Convertor/KvCollabrationElementConvertor.h"
#include "kv/StructureInput.h"

namespace kv {

// A collaboration slab opening ("31212820") is cut into a host slab converted
// before it; without that host it goes to the import log.
class KvCollabrationSlabHoleConvertor : public KvCollabrationElementConvertor
{
public:
    KvCollabrationSlabHoleConvertor(vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary);
    ~KvCollabrationSlabHoleConvertor() override;

    static vorn::OwnerPtr<KvCollabrationSlabHoleConvertor> Create(vorn::IDocument* pDocument,
                                                                  vorn::IParameterDefinitionLibrary* pLibrary);

    vorn::IInstance* ConvertFromCollabration(vorn::IElement* pElement) override;

    vorn::OwnerPtr<StructurePlateHoleGeometryInput> GetSlabHoleInput(vorn::IElement* pElement);
    vorn::IInstance* CreateSlabHole(vorn::OwnerPtr<StructurePlateHoleGeometryInput> opInput);
};

} // namespace kv
