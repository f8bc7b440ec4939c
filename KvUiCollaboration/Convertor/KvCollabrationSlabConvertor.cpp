/*
 * Turns a collaboration slab into a host floor in two stages: its parameters are first gathered
 * into one input object, then the floor is created from that object. The element has to be bound
 * before any parameter is read. A missing required value or unusable geometry ends the conversion
 * with null. After creation, the source and host ids are recorded as a pair and the thickness is
 * written to the new floor.
 */
#include "Convertor/KvCollabrationSlabConvertor.h"

#include "Convertor/KvCollabrationParameterCodes.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "kv/StructureServices.h"
#include "vorn/Element.h"
#include "vorn/Geometry.h"
#include "vorn/Parameter.h"

namespace kv {

KvCollabrationSlabConvertor::KvCollabrationSlabConvertor(vorn::IDocument* pDocument,
                                                         vorn::IParameterDefinitionLibrary* pLibrary)
    : KvCollabrationElementConvertor(pDocument, pLibrary)
{}

KvCollabrationSlabConvertor::~KvCollabrationSlabConvertor() = default;

vorn::OwnerPtr<KvCollabrationSlabConvertor> KvCollabrationSlabConvertor::Create(
    vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary)
{
    return vorn::OwnerPtr<KvCollabrationSlabConvertor>(new KvCollabrationSlabConvertor(pDocument, pLibrary));
}

vorn::IInstance* KvCollabrationSlabConvertor::ConvertFromCollabration(vorn::IElement* pElement)
{
    if (!pElement)
    {
        KV_DEBUG_WARN(L"pCollabrationElement为空");
        return nullptr;
    }
    // The parameter reads in GetSlabInput take no element argument; they work on what is bound
    // here, so this must come first.
    BindElement(pElement, true);

    double thickness = 0.0;
    vorn::OwnerPtr<StructureProfileInstanceGeometryInput> opInput = GetSlabInput(pElement, thickness);
    if (!opInput)
        return nullptr;
    vorn::IInstance* pSlab = CreateSlab(std::move(opInput));
    if (!pSlab)
    {
        KV_DEBUG_WARN(L"创建板实例失败");
        return nullptr;
    }
    // Slab openings converted later find their host through this record.
    KvCollabrationDocConvertorMapDatas::GetInstance().SetParentElementIds(pElement->GetElementId(),
                                                                          pSlab->GetOwnerElement()->GetElementId());
    // Uses the same thickness and parameter that GetSlabInput passed on when the family type was
    // chosen.
    SetTypeParameters(pSlab->GetOwnerElement(), vorn::GetParamDef_FloorCoreThicknessBuiltInParameter()->GetUid(),
                      thickness);
    return pSlab;
}

// Needs the element bound beforehand. The thickness is an output that counts only when the result
// is not null, because several early returns leave before it is read.
vorn::OwnerPtr<StructureProfileInstanceGeometryInput> KvCollabrationSlabConvertor::GetSlabInput(
    vorn::IElement* pElement, double& thickness)
{
    std::wstring outlineText;
    if (!ReadRequiredText(ParameterCodes::Outline, L"slabPolygonpParam为空", KV_HERE, outlineText))
        return nullptr;
    vorn::OwnerPtr<vorn::IPolygon> slabPolygon =
        vorn::TransferOwnershipCast<vorn::IPolygon>(vorn::IGeometry::CreateFromString(outlineText));
    if (!slabPolygon)
    {
        KV_DEBUG_WARN(L"slabPolygon为空");
        return nullptr;
    }
    // Only a single-loop outline is accepted: with two loops the count of 2 exceeds 1 and the slab
    // is given up, here without a warning. Openings arrive as elements of their own.
    if (!slabPolygon->IsValid() || slabPolygon->GetLoopCount() > 1)
        return nullptr;

    // Level and offset both come from the top parameters, so the pair must stay together. The
    // offset is read before the thickness, and a missing offset ends the method with only its own
    // warning.
    const vorn::ElementId levelId = GetAssociatedLevelId(pElement, ParameterCodes::TopLevel);
    double levelOffset = 0.0;
    if (!ReadRequiredNumber(ParameterCodes::TopOffset, L"topLevelOffsetParam为空", KV_HERE, levelOffset) ||
        !ReadRequiredNumber(ParameterCodes::Thickness, L"thkParam为空", KV_HERE, thickness))
        return nullptr;

    // Runs after the required values are read, as the thickness is needed for the family type. A
    // bad slope line below can still end the conversion after this step.
    CommonParameterIds ids;
    GetCommonParameters(ids, OneTypeParameter(vorn::GetParamDef_FloorCoreThicknessBuiltInParameter()->GetUid(), thickness));

    // A valid slope line and angle make a sloped slab; without them it is flat.
    vorn::OwnerPtr<StructureFloorSlopeLineInput> opSlopeLine;
    vorn::OwnerPtr<vorn::IParameter> slopeLineParam = GetParameterByStandCode(ParameterCodes::SlopeLine);
    vorn::OwnerPtr<vorn::IParameter> slopeAngleParam = GetParameterByStandCode(ParameterCodes::SlopeAngle);
    if (vorn::IParameter::IsValidParameter(slopeLineParam) && vorn::IParameter::IsValidParameter(slopeAngleParam))
    {
        vorn::OwnerPtr<vorn::ICurve3d> slopeCurve = vorn::TransferOwnershipCast<vorn::ICurve3d>(
            vorn::IGeometry::CreateFromString(slopeLineParam->GetValueAsString()));
        // Once both slope parameters are valid, an unreadable line fails the whole slab instead of
        // turning it into a flat one.
        if (!slopeCurve)
        {
            KV_DEBUG_WARN(L"wallCurve为空");
            return nullptr;
        }
        opSlopeLine.reset(new StructureFloorSlopeLineInput());
        const vorn::Vector3d start = slopeCurve->GetStartPoint();
        const vorn::Vector3d end = slopeCurve->GetEndPoint();
        // The slope line is kept in plan only. Its Z values matter just for the height difference
        // below.
        opSlopeLine->StartPoint = start.Vec2d();
        opSlopeLine->EndPoint = end.Vec2d();
        // Without this parameter, SlopeValue keeps whatever the input object starts with.
        if (vorn::OwnerPtr<vorn::IParameter> slopeValueParam = GetParameterByStandCode(ParameterCodes::SlopeValue))
            opSlopeLine->SlopeValue = slopeValueParam->GetValueAsDouble();
        vorn::OwnerPtr<vorn::IParameter> heightDifferenceParam = GetParameterByStandCode(ParameterCodes::SlopeHeightDifference);
        // An explicit height difference wins. Otherwise it is end minus start: from Z 100 to Z 400
        // gives 300, and the reverse direction gives -300.
        opSlopeLine->HeightDifference =
            heightDifferenceParam ? heightDifferenceParam->GetValueAsDouble() : end.Z() - start.Z();
        // The parameter holds degrees and the input takes radians, so 30 becomes about 0.5236.
        opSlopeLine->SlopeAngle = vorn::MathUtils::AngleToRadians(slopeAngleParam->GetValueAsDouble());
        opSlopeLine->Kind = 1;
    }

    // C30 is the fallback, since GetConcreteType leaves the grade untouched when the element names
    // none.
    ConcreteStrengthGradeType grade = CSG_C30;
    GetConcreteType(grade);

    vorn::OwnerPtr<StructureProfileInstanceGeometryInput> opInput(new StructureProfileInstanceGeometryInput());
    opInput->Document = m_pDocument;
    opInput->FamilyId = ids.FamilyId;
    opInput->InstanceTypeId = ids.InstanceTypeId;
    opInput->StoreyId = ids.StoreyId;
    opInput->LevelId = levelId;
    opInput->Outline = std::move(slabPolygon);
    // The pointer is still null for a flat slab; outline and slope line now belong to the input.
    opInput->SlopeLine = std::move(opSlopeLine);
    opInput->LevelOffset = levelOffset;
    opInput->ConcreteGrade = grade;
    return opInput;
}

// Takes over the input, which is freed on return; creation only borrows it. The floor is then
// fetched from the target document by id, because callers need the instance and not the floor
// object.
vorn::IInstance* KvCollabrationSlabConvertor::CreateSlab(vorn::OwnerPtr<StructureProfileInstanceGeometryInput> opInput)
{
    IStructureFloor* pStructureFloor = IStructureFloor::Create(opInput.get());
    if (!pStructureFloor)
    {
        KV_DEBUG_WARN(L"pStructureFloor为空");
        return nullptr;
    }
    return QueryInstance(pStructureFloor->GetElementId());
}

} // namespace kv
