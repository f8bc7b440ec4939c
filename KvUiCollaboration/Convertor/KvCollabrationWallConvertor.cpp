/*
 * Turns one collaboration wall element into a wall of the host document. ConvertFromCollabration
 * drives the work: it binds the element, has GetWallInput gather the parameters into an input
 * object, and hands that object to CreateWall. A required parameter that cannot be read gives a
 * null input, which CreateWall turns into a null wall. After a successful creation the pair of
 * element ids goes into the shared KvCollabrationDocConvertorMapDatas tables, and the core
 * thickness is written to the wall's type.
 */
#include "Convertor/KvCollabrationWallConvertor.h"

#include <string_view>

#include "Convertor/KvCollabrationParameterCodes.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "kv/StructureServices.h"
#include "vorn/Element.h"
#include "vorn/Parameter.h"

namespace kv {

// Codes compared as views: lengths first, no length count of a C string.
using namespace std::string_view_literals;

namespace {

// Two codes have a category of their own; any other text, an empty one included, falls through to
// the uncategorised wall.
vorn::UniIdentity WallCategory(const std::wstring& wallType)
{
    if (wallType == L"4351131501"sv)
        return KavelinCategoryUniIdentities::BICU_SHEAR_WALL;
    if (wallType == L"4351131503"sv)
        return KavelinCategoryUniIdentities::BICU_MASONRY_WALL;
    return KavelinCategoryUniIdentities::BICU_WALL_UNCATEGORY;
}

} // namespace

KvCollabrationWallConvertor::KvCollabrationWallConvertor(vorn::IDocument* pDocument,
                                                         vorn::IParameterDefinitionLibrary* pLibrary)
    : KvCollabrationElementConvertor(pDocument, pLibrary)
{}

KvCollabrationWallConvertor::~KvCollabrationWallConvertor() = default;

vorn::OwnerPtr<KvCollabrationWallConvertor> KvCollabrationWallConvertor::Create(
    vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary)
{
    return vorn::OwnerPtr<KvCollabrationWallConvertor>(new KvCollabrationWallConvertor(pDocument, pLibrary));
}

vorn::IInstance* KvCollabrationWallConvertor::ConvertFromCollabration(vorn::IElement* pElement)
{
    if (!pElement)
    {
        KV_DEBUG_WARN(L"pCollabrationElement为空");
        return nullptr;
    }
    // Comes before GetWallInput because the ReadRequired calls there are given a parameter code
    // but no element.
    BindElement(pElement, false);

    double thickness = 0.0;
    // A null input needs no check here: CreateWall answers it with null, so the test below covers
    // both a failed read and a failed creation. By the time that test passes, thickness has been
    // filled in through the reference.
    vorn::IInstance* pWall = CreateWall(GetWallInput(pElement, thickness));
    if (!pWall)
    {
        KV_DEBUG_WARN(L"创建墙实例失败");
        return nullptr;
    }
    // Openings converted later find their host through this record.
    KvCollabrationDocConvertorMapDatas::GetInstance().SetParentElementIds(pElement->GetElementId(),
                                                                          pWall->GetOwnerElement()->GetElementId());
    // The same parameter and value were given to GetCommonParameters as the type's parameters, so
    // keep the two calls in step.
    SetTypeParameters(pWall->GetOwnerElement(), vorn::GetParamDef_CoreThicknessBuiltInParameter()->GetUid(), thickness);
    return pWall;
}

// Returns null at the first required parameter that cannot be read. The thickness may already be
// set by then: if Height is missing, Thickness was read just before it. Callers should use
// thickness only when the returned input is not null.
vorn::OwnerPtr<StructureWallInput> KvCollabrationWallConvertor::GetWallInput(vorn::IElement* pElement,
                                                                             double& thickness)
{
    if (!pElement)
    {
        KV_DEBUG_WARN(L"pCollabrationElement为空");
        return nullptr;
    }
    std::wstring wallType;
    if (!ReadRequiredText(ParameterCodes::WallType, L"wallTypeParam为空", KV_HERE, wallType))
        return nullptr;
    std::vector<vorn::Vector3d> points;
    GetPositionCurve(points);
    const vorn::ElementId bottomLevelId = GetAssociatedLevelId(pElement, ParameterCodes::BottomLevel);
    double bottomOffset = 0.0;
    if (!ReadRequiredNumber(ParameterCodes::BottomOffset, L"btnOffsetParam为空", KV_HERE, bottomOffset))
        return nullptr;
    const vorn::ElementId topLevelId = GetAssociatedLevelId(pElement, ParameterCodes::TopLevel);
    // The top height, bottom width and length are required though nothing
    // takes them further.
    double topOffset = 0.0;
    double topHeight = 0.0;
    double bottomWidth = 0.0;
    double wallHeight = 0.0;
    double length = 0.0;
    // The || chain stops at the first failure, so the parameters after it are not read.
    if (!ReadRequiredNumber(ParameterCodes::TopOffset, L"topOffsetParam为空", KV_HERE, topOffset) ||
        !ReadRequiredNumber(ParameterCodes::TopHeight, L"topHeightParam为空", KV_HERE, topHeight) ||
        !ReadRequiredNumber(ParameterCodes::BottomWidth, L"btmWidthParam为空", KV_HERE, bottomWidth) ||
        !ReadRequiredNumber(ParameterCodes::Thickness, L"thkParam为空", KV_HERE, thickness) ||
        !ReadRequiredNumber(ParameterCodes::Height, L"heightParam为空", KV_HERE, wallHeight) ||
        !ReadRequiredNumber(ParameterCodes::Length, L"lengthParam为空", KV_HERE, length))
        return nullptr;
    // C30 is the starting value and goes into the input if GetConcreteType leaves it unchanged.
    ConcreteStrengthGradeType grade = CSG_C30;
    GetConcreteType(grade);

    CommonParameterIds ids;
    // Needs the thickness read above, since it is part of what describes the wall's type.
    GetCommonParameters(ids, OneTypeParameter(vorn::GetParamDef_CoreThicknessBuiltInParameter()->GetUid(), thickness));

    vorn::OwnerPtr<StructureWallInput> opInput(new StructureWallInput());
    opInput->Document = m_pDocument;
    opInput->FamilyId = ids.FamilyId;
    opInput->InstanceTypeId = ids.InstanceTypeId;
    opInput->LevelId = bottomLevelId;
    opInput->StoreyId = ids.StoreyId;
    opInput->Category = WallCategory(wallType);
    // The points are moved out, so the local vector must not be used after this line.
    opInput->PositionPoints = std::move(points);
    opInput->BottomOffset = bottomOffset;
    opInput->TopOffset = topOffset;
    opInput->Height = wallHeight;
    opInput->TopLevelId = topLevelId;
    opInput->ConcreteGrade = grade;
    return opInput;
}

// Takes over the input and frees it when the call is done; Create gets a plain pointer and no
// ownership. The wall comes back as an instance, looked up by the element id of what was created.
vorn::IInstance* KvCollabrationWallConvertor::CreateWall(vorn::OwnerPtr<StructureWallInput> opInput)
{
    if (!opInput)
    {
        KV_DEBUG_WARN(L"opInput为空");
        return nullptr;
    }
    IStructureBasicWall* pInstance = IStructureBasicWall::Create(opInput.get());
    if (!pInstance)
    {
        KV_DEBUG_WARN(L"pInstance为空");
        return nullptr;
    }
    return QueryInstance(pInstance->GetElementId());
}

} // namespace kv
