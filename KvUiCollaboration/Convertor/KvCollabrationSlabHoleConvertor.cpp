/*
 * Cuts a collaboration opening into a host slab that already exists in the target document. The
 * host is found by translating the source id stored on the opening through the shared conversion
 * tables, which the slab converter fills, so slabs must be converted before their openings. An
 * opening without a host is logged as not imported, while missing parameters and unreadable
 * outlines raise a warning; either way the result is null.
 */
#include "Convertor/KvCollabrationSlabHoleConvertor.h"

#include "Convertor/KvCollabrationParameterCodes.h"
#include "Convertor/KvCollabrationStringUtils.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "kv/StructureServices.h"
#include "vorn/Element.h"
#include "vorn/Geometry.h"
#include "vorn/Parameter.h"

namespace kv {

KvCollabrationSlabHoleConvertor::KvCollabrationSlabHoleConvertor(vorn::IDocument* pDocument,
                                                                 vorn::IParameterDefinitionLibrary* pLibrary)
    : KvCollabrationElementConvertor(pDocument, pLibrary)
{}

KvCollabrationSlabHoleConvertor::~KvCollabrationSlabHoleConvertor() = default;

vorn::OwnerPtr<KvCollabrationSlabHoleConvertor> KvCollabrationSlabHoleConvertor::Create(
    vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary)
{
    return vorn::OwnerPtr<KvCollabrationSlabHoleConvertor>(new KvCollabrationSlabHoleConvertor(pDocument, pLibrary));
}

vorn::IInstance* KvCollabrationSlabHoleConvertor::ConvertFromCollabration(vorn::IElement* pElement)
{
    if (!pElement)
    {
        KV_DEBUG_WARN(L"pCollabrationElement为空");
        return nullptr;
    }
    // Must precede GetSlabHoleInput, whose parameter reads depend on the bound element.
    BindElement(pElement, true);
    vorn::OwnerPtr<StructurePlateHoleGeometryInput> opInput = GetSlabHoleInput(pElement);
    return opInput ? CreateSlabHole(std::move(opInput)) : nullptr;
}

vorn::OwnerPtr<StructurePlateHoleGeometryInput> KvCollabrationSlabHoleConvertor::GetSlabHoleInput(
    vorn::IElement* pElement)
{
    // The family and type come first: they stay even when the host is missing.
    CommonParameterIds ids;
    // The map is empty because an opening passes no type parameters of its own, unlike a slab with
    // its thickness.
    GetCommonParameters(ids, {});

    std::wstring hostIdText;
    if (!ReadRequiredText(ParameterCodes::HostId, L"hostIdParam为空", KV_HERE, hostIdText))
        return nullptr;
    KvCollabrationDocConvertorMapDatas& tables = KvCollabrationDocConvertorMapDatas::GetInstance();
    // The text holds the host's id in the source document, and the table gives the matching target
    // id. Parsing skips leading spaces and stops at the first character that cannot belong to a
    // number: " 2048" gives 2048, while text without a number gives 0.
    const vorn::ElementId hostId = tables.GetHoleParentElementId(vorn::ElementId::Create(StringToInt64(hostIdText)));
    if (hostId == vorn::ElementId::InvalidID)
    {
        tables.GetRVOImportLog().AddUnimportedInstance(L"板洞", L"无", L"无", L"板洞主体不存在", L"无",
                                                       UnImportReason::HostMissing);
        return nullptr;
    }

    std::wstring outlineText;
    if (!ReadRequiredText(ParameterCodes::Outline, L"slabHolePolygonParam为空", KV_HERE, outlineText))
        return nullptr;
    vorn::OwnerPtr<vorn::IPolygon> slabHolePolygon =
        vorn::TransferOwnershipCast<vorn::IPolygon>(vorn::IGeometry::CreateFromString(outlineText));
    if (!slabHolePolygon)
    {
        KV_DEBUG_WARN(L"slabHolePolygon为空");
        return nullptr;
    }

    // Built only after every early return is passed, so a returned input always has a host and an
    // outline.
    vorn::OwnerPtr<StructurePlateHoleGeometryInput> opInput(new StructurePlateHoleGeometryInput());
    opInput->Document = m_pDocument;
    opInput->FamilyId = ids.FamilyId;
    opInput->InstanceTypeId = ids.InstanceTypeId;
    opInput->StoreyId = ids.StoreyId;
    opInput->LevelId = GetAssociatedLevelId(pElement, ParameterCodes::TopLevel);
    opInput->Outline = std::move(slabHolePolygon);
    // This is the translated id in the target document, not the one read from the element.
    opInput->HostElementId = hostId;
    return opInput;
}

// The input lives until this method returns, and creation receives only a raw pointer to it. The
// result is looked up again by id to obtain the instance.
vorn::IInstance* KvCollabrationSlabHoleConvertor::CreateSlabHole(
    vorn::OwnerPtr<StructurePlateHoleGeometryInput> opInput)
{
    IStructurePlateHole* pSlabHole = IStructurePlateHole::Create(opInput.get());
    if (!pSlabHole)
    {
        KV_DEBUG_WARN(L"pSlabHole为空");
        return nullptr;
    }
    return QueryInstance(pSlabHole->GetElementId());
}

} // namespace kv
