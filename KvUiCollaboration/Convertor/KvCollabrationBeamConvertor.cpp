/*
 * Reads a collaboration beam's parameters into a StructureBeamInput, creates the host beam from
 * it, and then writes the section size to the new beam's type. ConvertFromCollabration must bind
 * the element first, because the reads by code go through the bound parameters. Width and height
 * travel back from GetBeamInput by reference, since the section is needed once more after
 * creation. A null input or beam passes along the chain as null, so the first failure ends the
 * conversion of this element.
 */
#include "Convertor/KvCollabrationBeamConvertor.h"

#include <set>
#include <string_view>

#include "Convertor/KvCollabrationParameterCodes.h"
#include "kv/StructureServices.h"
#include "vorn/Element.h"
#include "vorn/Parameter.h"

namespace kv {

// Codes compared as views: lengths first, no length count of a C string.
using namespace std::string_view_literals;

namespace {

const std::set<std::wstring> FramedBeamTypes = {L"4351131301", L"4351131302", L"4351131303", L"4351131305",
                                                L"4351131311"};

// Maps a structure code to a host category, falling back to the uncategorised one: 4351131305 is
// in the set and gives the framed beam, 4351131306 gives the lintel beam, and 4351131304 matches
// nothing and gives BICU_BEAM_UNCATEGORY.
vorn::UniIdentity BeamCategory(const std::wstring& structureType)
{
    if (FramedBeamTypes.count(structureType))
        return KavelinCategoryUniIdentities::BICU_FRAMED_BEAM;
    if (structureType == L"4351131307"sv)
        return KavelinCategoryUniIdentities::BICU_RING_BEAM;
    if (structureType == L"4351131306"sv)
        return KavelinCategoryUniIdentities::BICU_LINTEL_BEAM;
    if (structureType == L"4351131310"sv)
        return KavelinCategoryUniIdentities::BICU_LINK_BEAM;
    return KavelinCategoryUniIdentities::BICU_BEAM_UNCATEGORY;
}

} // namespace

KvCollabrationBeamConvertor::KvCollabrationBeamConvertor(vorn::IDocument* pDocument,
                                                         vorn::IParameterDefinitionLibrary* pLibrary)
    : KvCollabrationElementConvertor(pDocument, pLibrary)
{}

KvCollabrationBeamConvertor::~KvCollabrationBeamConvertor() = default;

vorn::OwnerPtr<KvCollabrationBeamConvertor> KvCollabrationBeamConvertor::Create(
    vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary)
{
    return vorn::OwnerPtr<KvCollabrationBeamConvertor>(new KvCollabrationBeamConvertor(pDocument, pLibrary));
}

vorn::IInstance* KvCollabrationBeamConvertor::ConvertFromCollabration(vorn::IElement* pElement)
{
    if (!pElement)
    {
        KV_DEBUG_WARN(L"pCollabrationElement为空");
        return nullptr;
    }
    // True swaps the library given to the constructor for that of the element's own document, so
    // codes are resolved where the element lives.
    BindElement(pElement, true);

    double width = 0.0;
    double height = 0.0;
    vorn::IInstance* pBeam = CreateBeam(GetBeamInput(pElement, width, height));
    if (!pBeam)
    {
        KV_DEBUG_WARN(L"pBeam为空");
        return nullptr;
    }
    // Runs after creation because the type is reached through the finished beam.
    SetRectSectionTypeParameters(pBeam->GetOwnerElement(), width, height);
    return pBeam;
}

vorn::OwnerPtr<StructureBeamInput> KvCollabrationBeamConvertor::GetBeamInput(vorn::IElement* pElement, double& width,
                                                                             double& height)
{
    vorn::OwnerPtr<vorn::IParameter> sectionParam = GetParameterByStandCode(ParameterCodes::SectionShape);
    if (!sectionParam || sectionParam->GetValueAsString() != L"4351131101"sv)
    {
        KV_DEBUG_WARN(L"截面形状非矩形");
        return nullptr;
    }
    if (!ReadRequiredNumber(ParameterCodes::SectionWidth, L"RectSectionWidthParam为空", KV_HERE, width) ||
        !ReadRequiredNumber(ParameterCodes::SectionHeight, L"RectSectionHeightParam为空", KV_HERE, height))
        return nullptr;

    CommonParameterIds ids;
    // May load a family and add a type to the target document, so a parameter missing further down
    // ends the beam but leaves those in place.
    GetCommonParameters(ids, RectSectionTypeParameters(width, height));

    double length = 0.0;
    std::wstring structureType;
    double startOffset = 0.0;
    double endOffset = 0.0;
    double topLevelOffset = 0.0;
    std::wstring zPositionType;
    if (!ReadRequiredNumber(ParameterCodes::Length, L"beamLengthParam为空", KV_HERE, length) ||
        !ReadRequiredText(ParameterCodes::BeamStructureType, L"structureTypeParam为空", KV_HERE, structureType) ||
        !ReadRequiredNumber(ParameterCodes::StartOffset, L"startOffsetParam为空", KV_HERE, startOffset) ||
        !ReadRequiredNumber(ParameterCodes::EndOffset, L"endOffsetParam为空", KV_HERE, endOffset))
        return nullptr;
    const vorn::ElementId levelId = GetAssociatedLevelId(pElement, ParameterCodes::TopLevel);
    if (!ReadRequiredNumber(ParameterCodes::TopOffset, L"topLevelOffsetParam为空", KV_HERE, topLevelOffset) ||
        !ReadRequiredText(ParameterCodes::ZPositionType, L"zPosTypeParam为空", KV_HERE, zPositionType))
        return nullptr;

    std::vector<vorn::Vector3d> points;
    // Appends two points at z 0; the height is carried apart, by level and offsets. Without a
    // curve the list stays empty.
    GetPositionCurve(points);
    // Stays C30 when the grade parameter is missing or empty.
    ConcreteStrengthGradeType grade = CSG_C30;
    GetConcreteType(grade);

    vorn::OwnerPtr<StructureBeamInput> opInput(new StructureBeamInput());
    opInput->Document = m_pDocument;
    opInput->FamilyId = ids.FamilyId;
    opInput->InstanceTypeId = ids.InstanceTypeId;
    opInput->LevelId = levelId;
    opInput->StoreyId = ids.StoreyId;
    opInput->Category = BeamCategory(structureType);
    opInput->PositionPoints = std::move(points);
    opInput->StartOffset = startOffset;
    opInput->EndOffset = endOffset;
    opInput->TopLevelOffset = topLevelOffset;
    opInput->Mirrored = false;
    // 0 for this one code and 1 for any other text, an empty one included.
    opInput->ZPositionType = zPositionType == L"4323135501"sv ? 0 : 1;
    opInput->SectionAnchor = 2;
    opInput->ConcreteGrade = grade;
    return opInput;
}

vorn::IInstance* KvCollabrationBeamConvertor::CreateBeam(vorn::OwnerPtr<StructureBeamInput> opInput)
{
    if (!opInput)
    {
        KV_DEBUG_WARN(L"opInput为空");
        return nullptr;
    }
    IStructureBasicBeam* pBasicBeam = IStructureBasicBeam::Create(opInput.get());
    if (!pBasicBeam)
    {
        KV_DEBUG_WARN(L"pBasicBeam为空");
        return nullptr;
    }
    // The creator gives a beam object, while callers need the instance, so it is looked up by id;
    // null when the id has none.
    return QueryInstance(pBasicBeam->GetElementId());
}

} // namespace kv
