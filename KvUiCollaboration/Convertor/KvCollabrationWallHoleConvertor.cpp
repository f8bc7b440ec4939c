/*
 * Turns one collaboration wall opening into a hole in a wall of the host document.
 * ConvertFromCollabration binds the element, GetWallHoleInput reads the section, position and
 * host, CreateWallHole makes the hole, and the section size is then written to its type. The host
 * is found through the shared KvCollabrationDocConvertorMapDatas tables, which the wall converter
 * fills, so walls have to be converted first. Openings of other section codes are passed over.
 */
#include "Convertor/KvCollabrationWallHoleConvertor.h"

#include <string_view>

#include "Convertor/KvCollabrationParameterCodes.h"
#include "Convertor/KvCollabrationStringUtils.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "kv/StructureServices.h"
#include "vorn/BuiltInCategories.h"
#include "vorn/Element.h"
#include "vorn/Parameter.h"

namespace kv {

// Codes compared as views: lengths first, no length count of a C string.
using namespace std::string_view_literals;

KvCollabrationWallHoleConvertor::KvCollabrationWallHoleConvertor(vorn::IDocument* pDocument,
                                                                 vorn::IParameterDefinitionLibrary* pLibrary)
    : KvCollabrationElementConvertor(pDocument, pLibrary)
{}

KvCollabrationWallHoleConvertor::~KvCollabrationWallHoleConvertor() = default;

vorn::OwnerPtr<KvCollabrationWallHoleConvertor> KvCollabrationWallHoleConvertor::Create(
    vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary)
{
    return vorn::OwnerPtr<KvCollabrationWallHoleConvertor>(new KvCollabrationWallHoleConvertor(pDocument, pLibrary));
}

vorn::IInstance* KvCollabrationWallHoleConvertor::ConvertFromCollabration(vorn::IElement* pElement)
{
    if (!pElement)
    {
        KV_DEBUG_WARN(L"pCollabrationElement为空");
        return nullptr;
    }
    // Has to precede GetWallHoleInput, whose ReadRequired calls are given no element.
    BindElement(pElement, false);

    double width = 0.0;
    double height = 0.0;
    vorn::OwnerPtr<StructureWallHoleInput> opInput = GetWallHoleInput(pElement, width, height);
    // Stops here because CreateWallHole uses its input without a null test.
    if (!opInput)
        return nullptr;
    vorn::IInstance* pWallHole = CreateWallHole(std::move(opInput));
    if (!pWallHole)
    {
        KV_DEBUG_WARN(L"pWallHole为空");
        return nullptr;
    }
    SetRectSectionTypeParameters(pWallHole->GetOwnerElement(), width, height);
    return pWallHole;
}

// Fills width and height on the way to building the input, so they may be set even when the result
// is null, for example when the host is not found. The caller uses them only after the hole
// exists.
vorn::OwnerPtr<StructureWallHoleInput> KvCollabrationWallHoleConvertor::GetWallHoleInput(vorn::IElement* pElement,
                                                                                         double& width, double& height)
{
    std::wstring sectionType;
    if (!ReadRequiredText(ParameterCodes::SectionShape, L"secTypeParam为空", KV_HERE, sectionType))
        return nullptr;
    // The rest of the method describes the opening by a width and a height, so any other section
    // code ends here, with no warning and no entry in the import log.
    if (sectionType != L"4351131101"sv)
        return nullptr;
    if (!ReadRequiredNumber(ParameterCodes::SectionHeight, L"secHeightParam为空", KV_HERE, height) ||
        !ReadRequiredNumber(ParameterCodes::SectionWidth, L"secWidthParam为空", KV_HERE, width))
        return nullptr;

    vorn::Vector3d origin;
    GetPositionPoint(origin);
    std::wstring zPositionType;
    if (!ReadRequiredText(ParameterCodes::ZPositionType, L"zPosParam为空", KV_HERE, zPositionType))
        return nullptr;
    const vorn::ElementId levelId = GetAssociatedLevelId(pElement, ParameterCodes::BottomLevel);
    double bottomOffset = 0.0;
    if (!ReadRequiredNumber(ParameterCodes::BottomOffset, L"btnOffsetParam为空", KV_HERE, bottomOffset))
        return nullptr;

    CommonParameterIds ids;
    // Uses the section size read above, the same pair that ConvertFromCollabration later writes to
    // the type of the new hole.
    GetCommonParameters(ids, RectSectionTypeParameters(width, height));

    std::wstring hostIdText;
    if (!ReadRequiredText(ParameterCodes::HostId, L"parentIdParam为空", KV_HERE, hostIdText))
        return nullptr;
    KvCollabrationDocConvertorMapDatas& tables = KvCollabrationDocConvertorMapDatas::GetInstance();
    // The parameter holds the wall's id in the collaboration document as text, and the table gives
    // the id of the converted wall. "12345" is looked up as 12345; a text that does not start with
    // a number is looked up as 0.
    const vorn::ElementId hostId = tables.GetHoleParentElementId(vorn::ElementId::Create(StringToInt64(hostIdText)));
    // No converted wall is known for that id. This is the one failure in this method that is
    // entered in the import log, so the user can be told of it.
    if (hostId == vorn::ElementId::InvalidID)
    {
        tables.GetRVOImportLog().AddUnimportedInstance(L"墙洞", L"无", L"无", L"墙洞主体不存在", L"无",
                                                       UnImportReason::HostMissing);
        return nullptr;
    }

    vorn::OwnerPtr<StructureWallHoleInput> opInput(new StructureWallHoleInput());
    opInput->Document = m_pDocument;
    opInput->FamilyId = ids.FamilyId;
    opInput->InstanceTypeId = ids.InstanceTypeId;
    opInput->StoreyId = ids.StoreyId;
    opInput->LevelId = levelId;
    opInput->Category = vorn::BuiltInCategoryUniIdentities::BICU_STRUCTURE_WALL_HOLE;
    opInput->BottomOffset = bottomOffset;
    opInput->Origin = origin;
    // One code gives 0; every other text gives 1.
    opInput->ZPositionType = zPositionType == L"4323135502"sv ? 0u : 1u;
    // This is the id of the converted wall, not the one read from the parameter.
    opInput->HostWallId = hostId;
    return opInput;
}

// Expects a non-null input, which ConvertFromCollabration has checked. The input is owned here and
// freed when the call is done, as Create gets a plain pointer.
vorn::IInstance* KvCollabrationWallHoleConvertor::CreateWallHole(vorn::OwnerPtr<StructureWallHoleInput> opInput)
{
    IStructureWallHole* pInstance = IStructureWallHole::Create(opInput.get());
    if (!pInstance)
    {
        KV_DEBUG_WARN(L"pInstance为空");
        return nullptr;
    }
    // Asked for as an instance, as the other converters do, rather than cast.
    return QueryInstance(pInstance->GetElementId());
}

} // namespace kv
