/*
 * Declares the beam converter, whose ConvertFromCollabration chains GetBeamInput and CreateBeam;
 * the state they read lives in the base class.
 */
#pragma once

#include "Convertor/KvCollabrationElementConvertor.h"
#include "kv/StructureInput.h"

namespace kv {

// A collaboration beam ("31211900") becomes a host basic beam.
class KvCollabrationBeamConvertor : public KvCollabrationElementConvertor
{
public:
    KvCollabrationBeamConvertor(vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary);
    ~KvCollabrationBeamConvertor() override;

    static vorn::OwnerPtr<KvCollabrationBeamConvertor> Create(vorn::IDocument* pDocument,
                                                              vorn::IParameterDefinitionLibrary* pLibrary);

    vorn::IInstance* ConvertFromCollabration(vorn::IElement* pElement) override;

    // Needs a bound element. Width and height are meaningful only when the result is not null.
    vorn::OwnerPtr<StructureBeamInput> GetBeamInput(vorn::IElement* pElement, double& width, double& height);
    // Takes over the input and frees it on return.
    vorn::IInstance* CreateBeam(vorn::OwnerPtr<StructureBeamInput> opInput);
};

} // namespace kv
