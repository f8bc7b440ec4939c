#pragma once

#include "Convertor/KvCollabrationElementConvertor.h"
#include "kv/StructureInput.h"

namespace kv {

// A collaboration wall opening ("31212810") is cut into a host wall converted
// before it; without that host it goes to the import log.
class KvCollabrationWallHoleConvertor : public KvCollabrationElementConvertor
{
public:
    KvCollabrationWallHoleConvertor(vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary);
    ~KvCollabrationWallHoleConvertor() override;

    static vorn::OwnerPtr<KvCollabrationWallHoleConvertor> Create(vorn::IDocument* pDocument,
                                                                  vorn::IParameterDefinitionLibrary* pLibrary);

    vorn::IInstance* ConvertFromCollabration(vorn::IElement* pElement) override;

    vorn::OwnerPtr<StructureWallHoleInput> GetWallHoleInput(vorn::IElement* pElement, double& width, double& height);
    vorn::IInstance* CreateWallHole(vorn::OwnerPtr<StructureWallHoleInput> opInput);
};

} // namespace kv
