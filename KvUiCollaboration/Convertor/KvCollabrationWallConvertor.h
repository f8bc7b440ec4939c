#pragma once

#include "Convertor/KvCollabrationElementConvertor.h"
#include "kv/StructureInput.h"

namespace kv {

// A collaboration wall ("31211300") becomes a host basic wall, recorded as a
// host for the openings converted after it.
class KvCollabrationWallConvertor : public KvCollabrationElementConvertor
{
public:
    KvCollabrationWallConvertor(vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary);
    ~KvCollabrationWallConvertor() override;

    static vorn::OwnerPtr<KvCollabrationWallConvertor> Create(vorn::IDocument* pDocument,
                                                              vorn::IParameterDefinitionLibrary* pLibrary);

    vorn::IInstance* ConvertFromCollabration(vorn::IElement* pElement) override;

    vorn::OwnerPtr<StructureWallInput> GetWallInput(vorn::IElement* pElement, double& thickness);
    vorn::IInstance* CreateWall(vorn::OwnerPtr<StructureWallInput> opInput);
};

} // namespace kv
