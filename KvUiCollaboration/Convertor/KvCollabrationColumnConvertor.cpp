/*
 * Turns a collaboration column into a host column in three steps: parameters are gathered into a
 * StructureColumnInput, the vertical or slanted creator is chosen by that input, and the section
 * size is then written to the new column's type. The element must be bound before the first read.
 * Whether the column is vertical is decided once, by the presence of a placement, and the same
 * flag fixes both the source of the points and the creator. Null stands for failure at each step
 * and stops the ones after it.
 */
#include "Convertor/KvCollabrationColumnConvertor.h"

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

const std::set<std::wstring> FramedColumnTypes = {L"4351131011", L"4351131018", L"4351131012", L"4351131017"};

// Picks the host category: 4351131017 is in the set and gives the framed column, 4351131015 has
// its own category, and an unlisted code such as 4351131016 gives the uncategorised one, so an
// unknown type does not stop the conversion.
vorn::UniIdentity ColumnCategory(const std::wstring& columnType)
{
    if (FramedColumnTypes.count(columnType))
        return KavelinCategoryUniIdentities::BICU_FRAMED_COLUMN;
    if (columnType == L"4351131015"sv)
        return KavelinCategoryUniIdentities::BICU_CONTRSTUCTIONAL_COLUMN;
    return KavelinCategoryUniIdentities::BICU_COLUMN_UNCATEGORY;
}

} // namespace

KvCollabrationColumnConvertor::KvCollabrationColumnConvertor(vorn::IDocument* pDocument,
                                                             vorn::IParameterDefinitionLibrary* pLibrary)
    : KvCollabrationElementConvertor(pDocument, pLibrary)
{}

KvCollabrationColumnConvertor::~KvCollabrationColumnConvertor() = default;

vorn::OwnerPtr<KvCollabrationColumnConvertor> KvCollabrationColumnConvertor::Create(
    vorn::IDocument* pDocument, vorn::IParameterDefinitionLibrary* pLibrary)
{
    return vorn::OwnerPtr<KvCollabrationColumnConvertor>(new KvCollabrationColumnConvertor(pDocument, pLibrary));
}

vorn::IInstance* KvCollabrationColumnConvertor::ConvertFromCollabration(vorn::IElement* pElement)
{
    if (!pElement)
    {
        KV_DEBUG_WARN(L"pCollabrationElement为空");
        return nullptr;
    }
    // False keeps the library given to the constructor; only the parameters come from this
    // element.
    BindElement(pElement, false);

    double width = 0.0;
    double height = 0.0;
    // Width and height are filled while the input is read, so they hold the section by the time
    // the type is written below.
    vorn::IInstance* pColumn = CreateColumn(GetColumnInput(pElement, width, height));
    if (!pColumn)
    {
        KV_DEBUG_WARN(L"pColumn为空");
        return nullptr;
    }
    SetRectSectionTypeParameters(pColumn->GetOwnerElement(), width, height);
    return pColumn;
}

vorn::OwnerPtr<StructureColumnInput> KvCollabrationColumnConvertor::GetColumnInput(vorn::IElement* pElement,
                                                                                   double& width, double& height)
{
    std::wstring sectionShape;
    // A missing shape and a shape other than the rectangular one are told apart by their warnings;
    // both end the column.
    if (!ReadRequiredText(ParameterCodes::SectionShape, L"sectionParam为空", KV_HERE, sectionShape))
        return nullptr;
    if (sectionShape != L"4351131101"sv)
    {
        KV_DEBUG_WARN(L"截面形状非矩形");
        return nullptr;
    }
    if (!ReadRequiredNumber(ParameterCodes::SectionWidth, L"RectSectionWidthParam为空", KV_HERE, width) ||
        !ReadRequiredNumber(ParameterCodes::SectionHeight, L"RectSectionHeightParam为空", KV_HERE, height))
        return nullptr;

    CommonParameterIds ids;
    GetCommonParameters(ids, RectSectionTypeParameters(width, height));

    // A placement makes a vertical column; without one the position curve
    // gives a slanted column's ends.
    std::vector<vorn::Vector3d> points;
    vorn::Vector3d point;
    // With a placement the list holds one point; without one it holds the curve's start and end,
    // or nothing when there is no curve either.
    const bool isVertical = GetPositionPoint(point);
    if (isVertical)
        points.push_back(point);
    else
        GetPositionCurve(points);

    // A level that is missing gives an invalid id and the column goes on, whereas a missing offset
    // ends it.
    const vorn::ElementId bottomLevelId = GetAssociatedLevelId(pElement, ParameterCodes::BottomLevel);
    double bottomOffset = 0.0;
    if (!ReadRequiredNumber(ParameterCodes::BottomOffset, L"btnOffsetParam为空", KV_HERE, bottomOffset))
        return nullptr;
    const vorn::ElementId topLevelId = GetAssociatedLevelId(pElement, ParameterCodes::TopLevel);
    double topOffset = 0.0;
    double columnHeight = 0.0;
    double tiltAngle = 0.0;
    std::wstring columnType;
    if (!ReadRequiredNumber(ParameterCodes::TopOffset, L"topOffsetParam为空", KV_HERE, topOffset) ||
        !ReadRequiredNumber(ParameterCodes::Height, L"heightParam为空", KV_HERE, columnHeight) ||
        !ReadRequiredNumber(ParameterCodes::TiltAngle, L"tiltAngParam为空", KV_HERE, tiltAngle) ||
        !ReadRequiredText(ParameterCodes::ColumnType, L"columnTypeParam为空", KV_HERE, columnType))
        return nullptr;
    // Default kept by GetConcreteType when the grade is missing or empty.
    ConcreteStrengthGradeType grade = CSG_C30;
    GetConcreteType(grade);

    vorn::OwnerPtr<StructureColumnInput> opInput(new StructureColumnInput());
    opInput->Document = m_pDocument;
    opInput->FamilyId = ids.FamilyId;
    opInput->InstanceTypeId = ids.InstanceTypeId;
    opInput->LevelId = bottomLevelId;
    opInput->StoreyId = ids.StoreyId;
    opInput->LevelAttachment = 0;
    opInput->AutoJoin = true;
    opInput->Category = ColumnCategory(columnType);
    opInput->IsVertical = isVertical;
    opInput->TiltAngle = tiltAngle;
    opInput->TopLevelId = topLevelId;
    opInput->BottomOffset = bottomOffset;
    opInput->TopOffset = topOffset;
    opInput->ConcreteGrade = grade;
    opInput->PositionPoints = std::move(points);
    opInput->Height = columnHeight;
    return opInput;
}

vorn::IInstance* KvCollabrationColumnConvertor::CreateColumn(vorn::OwnerPtr<StructureColumnInput> opInput)
{
    if (!opInput)
    {
        KV_DEBUG_WARN(L"opInput为空");
        return nullptr;
    }
    // Both creators' results fit this base pointer, so the lookup at the end serves both kinds.
    IStructureColumn* pColumn = nullptr;
    if (opInput->IsVertical)
    {
        pColumn = IStructureVerticalColumn::Create(opInput.get());
        if (!pColumn)
        {
            KV_DEBUG_WARN(L"pVerticalColumn为空");
            return nullptr;
        }
    }
    else
    {
        pColumn = IStructureSlantedColumn::Create(opInput.get());
        if (!pColumn)
        {
            KV_DEBUG_WARN(L"pSlantedColumn为空");
            return nullptr;
        }
    }
    return QueryInstance(pColumn->GetElementId());
}

} // namespace kv
