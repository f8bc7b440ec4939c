/*
 * Holds what the element converters share: reading a bound element's parameters by standard code,
 * translating levels and grades, and finding or making the family and type the new host element
 * needs. A derived converter calls BindElement first, then the readers and GetCommonParameters,
 * and writes section values to the type once its element exists. Two libraries are in play:
 * standard codes are resolved in the collaboration document's library, while CompareFamilyType
 * resolves uids in the target document's. A missing parameter comes back as false, null or an
 * invalid id, and an output argument then keeps its earlier value.
 */
#include "Convertor/KvCollabrationElementConvertor.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "Convertor/KvCollabrationFamilyTables.h"
#include "Convertor/KvCollabrationParameterCodes.h"
#include "Convertor/KvCollabrationStringUtils.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "KvUiCollaborationCommon.h"
#include "kv/KvBuiltInStructureFamilies.h"
#include "vorn/Element.h"
#include "vorn/Family.h"
#include "vorn/Geometry.h"
#include "vorn/Parameter.h"
#include "vorn/StringUtil.h"

namespace kv {

namespace {

// Views, so that a comparison looks at the lengths first.
constexpr std::wstring_view WallCategory = L"31211300";
constexpr std::wstring_view ShearWallType = L"4351131501";

} // namespace

KvCollabrationElementConvertor::KvCollabrationElementConvertor(vorn::IDocument* pDocument,
                                                               vorn::IParameterDefinitionLibrary* pLibrary)
    : m_pDocument(pDocument), m_pParams(nullptr), m_pParameterDefinitionLibrary(pLibrary)
{
    InitFamilyCreators();
}

KvCollabrationElementConvertor::~KvCollabrationElementConvertor() = default;

// Works in two steps, code to id in the library and id to parameter in the bound element, so both
// pointers must be set. Before BindElement has run it warns and gives null.
vorn::OwnerPtr<vorn::IParameter> KvCollabrationElementConvertor::GetParameterByStandCode(
    const std::wstring& standardCode) const
{
    if (!m_pParams)
    {
        KV_DEBUG_WARN(L"m_pParams为空");
        return nullptr;
    }
    if (!m_pParameterDefinitionLibrary)
    {
        KV_DEBUG_WARN(L"m_pParameterDefinitionLibrary为空");
        return nullptr;
    }
    const int id = m_pParameterDefinitionLibrary->GetParameterDefinitionIdByCode(standardCode);
    return m_pParams->GetParameterById(id);
}

// Uses pElement only for the null test: the value is read from the bound element, so callers pass
// the one they bound. The text found is a level key, which the shared map data turns into an
// element id.
vorn::ElementId KvCollabrationElementConvertor::GetAssociatedLevelId(vorn::IElement* pElement,
                                                                     const std::wstring& standardCode) const
{
    if (!pElement)
    {
        KV_DEBUG_WARN(L"pCollabrationElement为空");
        return vorn::ElementId::InvalidID;
    }
    vorn::OwnerPtr<vorn::IParameter> opParam = GetParameterByStandCode(standardCode);
    if (!opParam)
        return vorn::ElementId::InvalidID;
    return KvCollabrationDocConvertorMapDatas::GetInstance().GetElementIdByCollabrationLevel(
        opParam->GetValueAsString());
}

// Leaves the grade as the caller set it when the parameter is missing or its text is empty; the
// beam and column converters count on this for their C30 default.
void KvCollabrationElementConvertor::GetConcreteType(ConcreteStrengthGradeType& grade) const
{
    vorn::OwnerPtr<vorn::IParameter> concreteTypeParam = GetParameterByStandCode(ParameterCodes::ConcreteGrade);
    if (!concreteTypeParam)
    {
        KV_DEBUG_WARN(L"concreteTypeParam为空");
        return;
    }
    const std::wstring code = concreteTypeParam->GetValueAsString();
    if (code.empty())
        return;
    grade = KvCollabrationDocConvertorMapDatas::GetInstance().GetConcreteGradeByCollabrationString(code);
}

// Parses the curve text and appends its start and end at z 0 without clearing the list. An absent
// parameter gives false quietly, a text that yields no 2D curve also warns, and neither adds a
// point.
bool KvCollabrationElementConvertor::GetPositionCurve(std::vector<vorn::Vector3d>& points) const
{
    vorn::OwnerPtr<vorn::IParameter> opParam = GetParameterByStandCode(ParameterCodes::PositionCurve);
    if (!vorn::IParameter::IsValidParameter(opParam))
        return false;
    vorn::OwnerPtr<vorn::ICurve2d> wallCurve =
        vorn::TransferOwnershipCast<vorn::ICurve2d>(vorn::IGeometry::CreateFromString(opParam->GetValueAsString()));
    if (!wallCurve)
    {
        KV_DEBUG_WARN(L"wallCurve为空");
        return false;
    }
    // Only the ends count: an arc gives its chord.
    points.reserve(points.size() + 2);
    points.emplace_back(wallCurve->GetStartPoint(), 0.0);
    points.emplace_back(wallCurve->GetEndPoint(), 0.0);
    return true;
}

// False leaves the point untouched and, for the column converter, means a slanted column.
bool KvCollabrationElementConvertor::GetPositionPoint(vorn::Vector3d& point) const
{
    vorn::OwnerPtr<vorn::IParameter> opParam = GetParameterByStandCode(ParameterCodes::Placement);
    if (!vorn::IParameter::IsValidParameter(opParam))
        return false;
    // Only the origin counts, whatever the axes.
    point = ScanPlacementOrigin(opParam->GetValueAsString());
    return true;
}

// Fills the ids in the order family, type, storey and returns at the first obstacle, so ids set
// earlier stay and later ones keep their initial values. The order matters: a type can be looked
// up only in a family that exists. Nothing is returned, so a caller sees a failure only in the
// ids.
void KvCollabrationElementConvertor::GetCommonParameters(CommonParameterIds& ids,
                                                         const TypeParameterMap& typeParameters) const
{
    std::wstring category;
    std::wstring collabrationFamilyName;
    if (!ReadRequiredText(ParameterCodes::Category, L"opCategoryParam为空", KV_HERE, category) ||
        !ReadRequiredText(ParameterCodes::FamilyName, L"familyParam为空", KV_HERE, collabrationFamilyName))
        return;
    auto mapped = FamilyNameMap.find(collabrationFamilyName);
    // Refers to the name read or the map's; a wall's translated name is kept here.
    std::wstring wallFamilyName;
    const std::wstring* familyNameOf = mapped == FamilyNameMap.end() ? &collabrationFamilyName : &mapped->second;

    // A wall ignores the mapped name: its family follows the wall type, 4351131501 giving one name
    // and any other code the second. wallFamilyName is declared outside this block so that the
    // pointer stays valid after it.
    if (category == WallCategory)
    {
        std::wstring wallType;
        if (!ReadRequiredText(ParameterCodes::WallType, L"wallTypeParam为空", KV_HERE, wallType))
            return;
        static const std::wstring shearWall = L"基本剪力墙";
        static const std::wstring otherWall = L"基本其它墙";
        wallFamilyName = KvTr(wallType == ShearWallType ? shearWall : otherWall);
        familyNameOf = &wallFamilyName;
    }
    const std::wstring& familyName = *familyNameOf;

    // A family already in the target document is reused; only a missing one is created as a
    // document file and loaded.
    vorn::IFamily* pFamily = vorn::IFamily::GetFamilyByName(m_pDocument, familyName);
    if (!pFamily)
    {
        FamilyDocumentCreator creator = GetFamilyCreator(category);
        if (!creator)
        {
            KV_DEBUG_WARN(L"族创建函数为空");
            return;
        }
        const std::wstring path = creator(familyName);
        if (path.empty())
        {
            KV_DEBUG_WARN(L"无法创建对应的族文档");
            return;
        }
        std::wstring error;
        pFamily = vorn::FamilyUtils::LoadFamily(m_pDocument, path, error, nullptr);
        if (!pFamily)
        {
            KV_DEBUG_WARN(error);
            return;
        }
    }
    ids.FamilyId = pFamily->GetElementId();

    std::wstring collabrationTypeName;
    if (!ReadRequiredText(ParameterCodes::FamilyTypeName, L"familyTypeParam为空", KV_HERE, collabrationTypeName))
        return;
    const std::wstring& projectName = KvCollabrationDocConvertorMapDatas::GetInstance().GetProjectName();
    // Made at its length in one go, the parts copied into place.
    std::wstring typeName(collabrationFamilyName.size() + collabrationTypeName.size() + projectName.size() + 2, L'_');
    // With KZ, 400x600 and P1 the length is 2 + 7 + 2 + 2 = 13, all underscores at first. Each
    // copy returns the place after its last character, and the + 1 steps over one underscore,
    // which gives KZ_400x600_P1. The collaboration name is used here, not the mapped family name.
    auto at = typeName.begin();
    at = std::copy(collabrationFamilyName.begin(), collabrationFamilyName.end(), at);
    at = std::copy(collabrationTypeName.begin(), collabrationTypeName.end(), at + 1);
    std::copy(projectName.begin(), projectName.end(), at + 1);
    const std::wstring familyTypeName = CompareFamilyType(pFamily, std::move(typeName), typeParameters);
    if (familyTypeName.empty())
    {
        KV_DEBUG_WARN(L"familyTypeName为空");
        return;
    }

    // The family type and the instance type are separate objects under one name; the second is
    // created only when the family does not have it yet.
    vorn::IElement* pInstanceType = pFamily->GetInstanceTypeByName(familyTypeName);
    if (!pInstanceType)
        pInstanceType = pFamily->CreateInstanceType(familyTypeName);
    if (!pInstanceType)
    {
        KV_DEBUG_WARN(L"pInstanceType为空");
        return;
    }
    ids.InstanceTypeId = pInstanceType->GetElementId();

    std::wstring floorKey;
    if (!ReadRequiredText(ParameterCodes::Storey, L"storeyParam为空", KV_HERE, floorKey))
        return;
    ids.StoreyId = KvCollabrationDocConvertorMapDatas::GetInstance().GetElementIdByCollabrationLevel(floorKey);
}

// Finds or adds the family type and returns its name, which the caller uses for the instance type;
// empty means failure. A new type is made from the family's first one, hence the stop on a family
// without types.
std::wstring KvCollabrationElementConvertor::CompareFamilyType(vorn::IFamily* pFamily, std::wstring typeName,
                                                               const TypeParameterMap& typeParameters) const
{
    if (!pFamily)
    {
        KV_DEBUG_WARN(L"pFamily为空");
        return std::wstring();
    }
    const std::vector<vorn::IFamilyType*> familyTypes = pFamily->GetFamilyTypes();
    if (familyTypes.empty())
    {
        KV_DEBUG_WARN(L"familyTypes为空");
        return std::wstring();
    }
    // An existing type is used as it is.
    if (pFamily->GetFamilyTypeByName(typeName))
        return typeName;

    vorn::OwnerPtr<vorn::IFamilyType> newType = vorn::IFamilyType::Create(typeName, familyTypes.front());
    if (!newType)
    {
        KV_DEBUG_WARN(L"newType为空");
        return std::wstring();
    }
    vorn::IParameterDefinitionLibrary* pTargetLibrary = vorn::IParameterDefinitionLibrary::Get(m_pDocument);
    for (const auto& [uid, valueText] : typeParameters)
    {
        const int id = pTargetLibrary ? pTargetLibrary->GetParameterDefinitionIdByUid(uid) : -1;
        vorn::IParameter* pParam = newType->GetParameterById(id);
        if (!pParam)
        {
            KV_DEBUG_WARN(L"构造族中缺少类型参数");
            return std::wstring();
        }
        vorn::OwnerPtr<vorn::IParameter> opParamSectionWidth = pParam->Clone();
        if (!opParamSectionWidth)
        {
            KV_DEBUG_WARN(L"opParamSectionWidth为空");
            return std::wstring();
        }
        opParamSectionWidth->SetValueAsDouble(StringToDouble(valueText));
        newType->SetParameter(m_pDocument, opParamSectionWidth.get());
    }
    // Added only after every parameter was set, so an early return leaves the family without a
    // half-filled type.
    pFamily->AddFamilyType(newType.get());
    return typeName;
}

// Writes to the element's type, not to the element, so the value is shared by whatever else uses
// that type. Each link from element to type to parameter is tested, and a gap ends the call with a
// warning and no change.
void KvCollabrationElementConvertor::SetTypeParameters(vorn::IElement* pElement, const vorn::UniIdentity& parameterUid,
                                                       double value) const
{
    if (!pElement)
    {
        KV_DEBUG_WARN(L"element为空");
        return;
    }
    vorn::IElementBasicInformation* pBasicInformation = pElement->GetBasicInformation();
    if (!pBasicInformation)
    {
        KV_DEBUG_WARN(L"pBasicInformation为空");
        return;
    }
    vorn::IElement* pType = pBasicInformation->GetType();
    if (!pType)
    {
        KV_DEBUG_WARN(L"pType为空");
        return;
    }
    vorn::IElementParameters* pElementParameters = pType->GetElementParameters();
    if (!pElementParameters)
    {
        KV_DEBUG_WARN(L"pElementParameters为空");
        return;
    }
    vorn::OwnerPtr<vorn::IParameter> opParam = pElementParameters->GetParameterByUid(parameterUid);
    if (!opParam)
    {
        KV_DEBUG_WARN(L"opParam为空");
        return;
    }
    opParam->SetValueAsDouble(value);
    vorn::IElementParameters* pParamBehavior = pType->GetElementParameters();
    if (!pParamBehavior)
    {
        KV_DEBUG_WARN(L"pParamBehavior为空");
        return;
    }
    pParamBehavior->SetParameter(opParam.get(), false);
}

// The place comes from the caller through KV_HERE, so the warning carries the read that failed and
// not this helper. A missing parameter leaves value unchanged; one that is present is taken as it
// is, zero or negative included.
bool KvCollabrationElementConvertor::ReadRequiredNumber(const std::wstring& standardCode, const wchar_t* missingMessage,
                                                        const KvSourcePlace& place, double& value) const
{
    vorn::OwnerPtr<vorn::IParameter> opParam = GetParameterByStandCode(standardCode);
    if (!opParam)
    {
        ShowDebugWarn(place, missingMessage);
        return false;
    }
    value = opParam->GetValueAsDouble();
    return true;
}

// Only a missing parameter counts as failure: an empty text is a success, so callers that need
// content must test for it themselves.
bool KvCollabrationElementConvertor::ReadRequiredText(const std::wstring& standardCode, const wchar_t* missingMessage,
                                                      const KvSourcePlace& place, std::wstring& text) const
{
    vorn::OwnerPtr<vorn::IParameter> opParam = GetParameterByStandCode(standardCode);
    if (!opParam)
    {
        ShowDebugWarn(place, missingMessage);
        return false;
    }
    text = opParam->GetValueAsString();
    return true;
}

// Values are kept as text and turned back with StringToDouble when CompareFamilyType builds the
// type.
TypeParameterMap KvCollabrationElementConvertor::RectSectionTypeParameters(double width, double height)
{
    // Emplaced, not listed: a braced list would copy each text once more.
    // At the end: where the second belongs when its identity orders after
    // the first, which spares the search.
    TypeParameterMap parameters;
    parameters.emplace_hint(parameters.end(), vorn::GetParamDef_RectSectionWidthBuiltInParameter()->GetUid(),
                            vorn::StringUtil::ToWString(width, 20));
    parameters.emplace_hint(parameters.end(), vorn::GetParamDef_RectSectionHeightBuiltInParameter()->GetUid(),
                            vorn::StringUtil::ToWString(height, 20));
    return parameters;
}

TypeParameterMap KvCollabrationElementConvertor::OneTypeParameter(const vorn::UniIdentity& parameterUid, double value)
{
    TypeParameterMap parameters;
    parameters.emplace_hint(parameters.end(), parameterUid, vorn::StringUtil::ToWString(value, 20));
    return parameters;
}

void KvCollabrationElementConvertor::SetRectSectionTypeParameters(vorn::IElement* pElement, double width,
                                                                  double height) const
{
    SetTypeParameters(pElement, vorn::GetParamDef_RectSectionWidthBuiltInParameter()->GetUid(), width);
    SetTypeParameters(pElement, vorn::GetParamDef_RectSectionHeightBuiltInParameter()->GetUid(), height);
}

// Null without a document, without an element of that id, or when the element is not an instance.
// The cast relies on QueryObject answering for IInstance::ClassType with an IInstance.
vorn::IInstance* KvCollabrationElementConvertor::QueryInstance(const vorn::ElementId& id) const
{
    vorn::IElement* pElement = m_pDocument ? m_pDocument->GetElement(id) : nullptr;
    return pElement ? static_cast<vorn::IInstance*>(pElement->QueryObject(vorn::IInstance::ClassType)) : nullptr;
}

// Must run before any read by code, with an element that is not null, since it is dereferenced at
// once; the beam and column converters test for that first. The parameters are borrowed, so the
// element must outlive the reads.
void KvCollabrationElementConvertor::BindElement(vorn::IElement* pElement, bool useElementLibrary)
{
    m_pParams = pElement->GetElementParameters();
    if (useElementLibrary)
        m_pParameterDefinitionLibrary = vorn::IParameterDefinitionLibrary::Get(pElement->GetDocument());
}

void KvCollabrationElementConvertor::InitFamilyCreators()
{
    // Once per converter, so once per element. The rows go in the order of
    // their codes: once registered, each code's entry follows the one before.
    using namespace std::string_view_literals;
    // On a later run the entries exist: after 31211000 is registered, next stands on 31211300,
    // which is the row that follows, provided no other code lies between.
    FamilyCreatorMap::iterator next = FamilyCreatorRegistry.begin();
    const auto row = [&next](std::wstring_view code, FamilyDocumentFunction creator) {
        next = std::next(RegisterFamilyCreator(code, creator, next));
    };
    row(L"31211000"sv, &KvBuiltInStructureFamilies::CreateBuildInRectangleColumnFamilyDocument);
    row(L"31211300"sv, &KvBuiltInStructureFamilies::CreateBuiltInWallFamilyDocument);
    row(L"31211900"sv, &KvBuiltInStructureFamilies::CreateBuiltInRectBeamFamilyDocument);
    row(L"31212200"sv, &KvBuiltInStructureFamilies::CreateBuiltInFloorFamilyDocument);
    row(L"31212810"sv, &KvBuiltInStructureFamilies::CreateBuiltInRectWallHoleFamilyDocument);
    row(L"31212820"sv, &KvBuiltInStructureFamilies::CreateBuiltInPlateHoleFamilyDocument);
}

} // namespace kv
