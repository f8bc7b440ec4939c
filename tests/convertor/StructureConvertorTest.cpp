// The six converters end to end on a stand-in target document: what reaches
// the host's creation services, and what a missing parameter leaves behind.

#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "Convertor/KvCollabrationBeamConvertor.h"
#include "Convertor/KvCollabrationColumnConvertor.h"
#include "Convertor/KvCollabrationSlabConvertor.h"
#include "Convertor/KvCollabrationSlabHoleConvertor.h"
#include "Convertor/KvCollabrationWallConvertor.h"
#include "Convertor/KvCollabrationWallHoleConvertor.h"
#include "ConvertorFixture.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "kv/sim/FamilyDocuments.h"
#include "kv/sim/Structures.h"
#include "vorn/BuiltInCategories.h"
#include "vorn/Family.h"
#include "vorn/Transaction.h"
#include "vorn/sim/Host.h"

namespace {

using kv::KavelinCategoryUniIdentities;
using vorn::ElementId;
using vorn::sim::ParameterSpec;
using Messages = std::vector<std::wstring>;
// Standard code -> value; a text or a number.
using Parameters = std::map<std::wstring, vorn::sim::ParameterValue>;

// Origin (100,200,0) with unit axes, used by both the column and the wall opening.
const wchar_t* const Placement = L"Origin{X=100 Y=200 Z=0},X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},Z{X=0 Y=0 Z=1}";

// A complete beam, from which tests remove or replace single codes. Its values agree with one
// another: type 300x600 with a width of 300 and a height of 600, and a length of 6000 with a line
// that long. The start and end offsets differ in sign, so swapping them would be noticed.
Parameters BeamParameters()
{
    return {{L"43111117", L"31211900"}, {L"43111131", L"矩形梁"},     {L"43111133", L"300x600"},
            {L"43311511", L"S1"},       {L"43511311", L"4351131101"}, {L"4323192102", 300.0},
            {L"4323192101", 600.0},     {L"43231711", 6000.0},        {L"43511313", L"4351131301"},
            {L"43232325", 50.0},        {L"43232327", -50.0},         {L"4323231901", L"F2"},
            {L"4323231902", -100.0},    {L"43231355", L"4323135501"}, {L"43231321", L"Line2d((0,0),(6000,0))"},
            {L"18500000", L"18504000"}};
}

// A complete column with a placement and no curve, hence a vertical one with a tilt of 0. Tests of
// slanted columns have to remove the placement and add a curve themselves.
Parameters ColumnParameters()
{
    return {{L"43111117", L"31211000"}, {L"43111131", L"矩形柱"},     {L"43111133", L"400x500"},
            {L"43311511", L"S1"},       {L"43511311", L"4351131101"}, {L"4323192102", 400.0},
            {L"4323192101", 500.0},     {L"43231311", Placement},     {L"4323231501", L"F1"},
            {L"4323231502", 10.0},      {L"4323231901", L"F2"},       {L"4323231902", -20.0},
            {L"43231715", 3600.0},      {L"43231357", 0.0},           {L"43511310", L"4351131011"},
            {L"18500000", L"18503500"}};
}

// A complete wall. Values that could be confused are kept apart: a top height of 3600 against a
// wall height of 3500, and a bottom width of 250 against a thickness of 200. A converter that read
// the wrong code would give a different number.
Parameters WallParameters()
{
    return {{L"43111117", L"31211300"}, {L"43111131", L"剪力墙"},     {L"43111133", L"200"},
            {L"43311511", L"S1"},       {L"43511315", L"4351131501"}, {L"43231321", L"Line2d((0,0),(6000,0))"},
            {L"4323231501", L"F1"},     {L"4323231502", 5.0},         {L"4323231901", L"F2"},
            {L"4323231902", -5.0},      {L"4323231503", 3600.0},      {L"43232320", 250.0},
            {L"43231717", 200.0},       {L"43231715", 3500.0},        {L"43231711", 6000.0},
            {L"18500000", L"18505000"}};
}

// A complete flat slab: one square loop, a thickness of 120 and no slope parameters. Its level
// comes from the top level code, F2.
Parameters SlabParameters()
{
    return {{L"43111117", L"31212200"},
            {L"43111131", L"楼板"},
            {L"43111133", L"120"},
            {L"43311511", L"S1"},
            {L"43231323", L"Polygon([(0,0),(6000,0),(6000,6000),(0,6000)])"},
            {L"4323231901", L"F2"},
            {L"4323231902", -30.0},
            {L"43231717", 120.0},
            {L"18500000", L"18502500"}};
}

// A complete opening in the wall whose collaboration id is wallId. The id is carried as text, as
// the converter reads it, and refers to the source element, not to the wall made in the target.
Parameters WallHoleParameters(int64_t wallId)
{
    return {{L"43111117", L"31212810"}, {L"43111131", L"矩形洞口"},   {L"43111133", L"1000x2100"},
            {L"43311511", L"S1"},       {L"43511311", L"4351131101"}, {L"4323192101", 2100.0},
            {L"4323192102", 1000.0},    {L"43231311", Placement},     {L"43231355", L"4323135502"},
            {L"4323231501", L"F1"},     {L"4323231502", 900.0},       {L"43312519", std::to_wstring(wallId)}};
}

// A complete opening in the slab whose collaboration id is slabId. It has no width or height,
// since its shape comes from the outline.
Parameters SlabHoleParameters(int64_t slabId)
{
    return {{L"43111117", L"31212820"},
            {L"43111131", L"板洞"},
            {L"43111133", L"600x600"},
            {L"43311511", L"S1"},
            {L"43312519", std::to_wstring(slabId)},
            {L"43231323", L"Polygon([(1000,1000),(1600,1000),(1600,1600),(1000,1600)])"},
            {L"4323231901", L"F2"}};
}

// Selects a converter in Convert and a parameter set in CompleteParameters. A new value has to be
// added to both.
enum class Kind
{
    Beam,
    Column,
    Wall,
    Slab,
    WallHole,
    SlabHole
};

// Gives each test three recorded levels and an open transaction that is not committed.
class StructureConvertorTest : public kvtest::ConvertorFixture
{
protected:
    // The base comes first, as it provides the documents. The record of created structures is
    // emptied before a test adds to it, and the transaction is opened last, so what the converters
    // create falls under it.
    void SetUp() override
    {
        ConvertorFixture::SetUp();
        kv::sim::Structures::Reset();
        m_f1 = AddLevel(L"F1", L"1F");
        m_f2 = AddLevel(L"F2", L"2F");
        m_storey = AddLevel(L"S1", L"标准层");
        m_transaction = vorn::IUserTransaction::Create(m_target, L"协同转换", true);
        ASSERT_NE(m_transaction, nullptr);
    }

    // Releases the transaction without a commit, which discards what the test made, and does so
    // while the target document still exists.
    void TearDown() override
    {
        m_transaction.reset();
        kv::sim::Structures::Reset();
        ConvertorFixture::TearDown();
    }

    // Turns the map into specifications. A map holds a code once, so assigning to a code in a test
    // replaces its value instead of adding a second parameter. The id matters for walls and slabs,
    // because openings refer to their host by it.
    vorn::IElement* Element(const Parameters& parameters, std::optional<int64_t> id = std::nullopt)
    {
        std::vector<ParameterSpec> specs;
        for (const auto& [code, value] : parameters)
            specs.push_back(ParameterSpec::ByCode(code, value));
        return AddCollabElement(specs, id);
    }

    // Converts as the document converter does: a converter of its own for
    // the element, by default with the collaboration document's library.
    vorn::IInstance* Convert(Kind kind, vorn::IElement* element, vorn::IParameterDefinitionLibrary* library = nullptr)
    {
        if (!library)
            library = vorn::IParameterDefinitionLibrary::Get(m_collab);
        switch (kind)
        {
        case Kind::Beam:
            return kv::KvCollabrationBeamConvertor::Create(m_target, library)->ConvertFromCollabration(element);
        case Kind::Column:
            return kv::KvCollabrationColumnConvertor::Create(m_target, library)->ConvertFromCollabration(element);
        case Kind::Wall:
            return kv::KvCollabrationWallConvertor::Create(m_target, library)->ConvertFromCollabration(element);
        case Kind::Slab:
            return kv::KvCollabrationSlabConvertor::Create(m_target, library)->ConvertFromCollabration(element);
        case Kind::WallHole:
            return kv::KvCollabrationWallHoleConvertor::Create(m_target, library)->ConvertFromCollabration(element);
        case Kind::SlabHole:
            return kv::KvCollabrationSlabHoleConvertor::Create(m_target, library)->ConvertFromCollabration(element);
        }
        // The cases above return for each enumerator, so this line just gives the function a value
        // on the remaining path.
        return nullptr;
    }

    // In order of creation, which tests rely on when they take an entry by index or with back().
    std::vector<kv::sim::CreatedStructure> Created() const { return kv::sim::Structures::Created(m_target); }

    vorn::IFamily* Family(const std::wstring& name) const { return vorn::IFamily::GetFamilyByName(m_target, name); }

    // Gives InvalidID when either the family or the type is missing, so a test can ask whether a
    // type was made without checking the family first.
    ElementId InstanceType(const std::wstring& family, const std::wstring& type) const
    {
        vorn::IFamily* f = Family(family);
        vorn::IElement* instanceType = f ? f->GetInstanceTypeByName(type) : nullptr;
        return instanceType ? instanceType->GetElementId() : ElementId::InvalidID;
    }

    // A value on the type of a created element, as the host keeps it.
    double TypeValue(vorn::IInstance* instance, const vorn::IParameterDefinition* definition) const
    {
        // Goes from the instance to its element's record, from there to the type's record, and
        // reads the stored value directly. Misses are recorded with EXPECT, since ASSERT cannot be
        // used in a function that returns a value, and end in -1.0. A stored value that is not a
        // double would make std::get throw.
        auto record = vorn::sim::Model::Element(m_target, instance->GetOwnerElement()->GetElementId());
        EXPECT_TRUE(record.has_value());
        auto type = record ? vorn::sim::Model::Element(m_target, record->TypeId) : std::nullopt;
        const vorn::sim::ParameterRecord* parameter = type ? type->Find(definition->GetUid()) : nullptr;
        EXPECT_NE(parameter, nullptr);
        return parameter ? std::get<double>(parameter->Value) : -1.0;
    }

    // The log belongs to a singleton shared by the converters, so entries from several conversions
    // in one test add up.
    static kv::ImportLog& Log() { return kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetRVOImportLog(); }

    ElementId m_f1;
    ElementId m_f2;
    ElementId m_storey;
    vorn::OwnerPtr<vorn::IUserTransaction> m_transaction;
};

// The full path of a beam: each input field is compared with the parameter it came from. The sizes
// are not looked for in the input but on the type, where the family step put them.
TEST_F(StructureConvertorTest, ABeamReachesTheHostWithEveryField)
{
    vorn::IInstance* beam = Convert(Kind::Beam, Element(BeamParameters()));
    // The list is tested before back() is called, because a conversion can return null without
    // raising a warning.
    ASSERT_NE(beam, nullptr) << vorn::sim::Utf8(WarningMessages().empty() ? L"" : WarningMessages().back());
    ASSERT_EQ(Created().size(), 1u);
    const kv::sim::CreatedStructure created = Created()[0];
    EXPECT_EQ(created.Kind, "beam");
    EXPECT_EQ(created.Element, beam->GetOwnerElement()->GetElementId());
    const kv::StructureBeamInput& input = *created.Beam;
    EXPECT_EQ(input.Document, m_target);
    EXPECT_EQ(input.FamilyId, Family(L"现浇混凝土矩形梁")->GetElementId());
    EXPECT_EQ(input.InstanceTypeId, InstanceType(L"现浇混凝土矩形梁", L"矩形梁_300x600_示例工程"));
    // A beam hangs from its upper level, so F2 from the top level code is expected here, where the
    // column and the wall take F1.
    EXPECT_EQ(input.LevelId, m_f2); // the top level
    EXPECT_EQ(input.StoreyId, m_storey);
    EXPECT_EQ(input.Category, KavelinCategoryUniIdentities::BICU_FRAMED_BEAM);
    EXPECT_EQ(input.PositionPoints, (std::vector<vorn::Vector3d>{{0, 0, 0}, {6000, 0, 0}}));
    EXPECT_EQ(input.StartOffset, 50.0);
    EXPECT_EQ(input.EndOffset, -50.0);
    EXPECT_EQ(input.TopLevelOffset, -100.0);
    EXPECT_FALSE(input.Mirrored);
    EXPECT_EQ(input.ZPositionType, 0);
    EXPECT_EQ(input.SectionAnchor, 2);
    EXPECT_EQ(input.ConcreteGrade, kv::CSG_C40);
    EXPECT_EQ(TypeValue(beam, vorn::GetParamDef_RectSectionWidthBuiltInParameter()), 300.0);
    EXPECT_EQ(TypeValue(beam, vorn::GetParamDef_RectSectionHeightBuiltInParameter()), 600.0);
    EXPECT_TRUE(WarningMessages().empty());
}

// The element has both a placement and a curve, and the placement wins: the position is the single
// origin point, and the line of 500 is not used.
TEST_F(StructureConvertorTest, AColumnWithAPlacementIsVerticalEvenWithACurve)
{
    Parameters parameters = ColumnParameters();
    parameters[L"43231321"] = L"Line2d((0,0),(500,0))";
    vorn::IInstance* column = Convert(Kind::Column, Element(parameters));
    ASSERT_NE(column, nullptr);
    const kv::sim::CreatedStructure created = Created().at(0);
    EXPECT_EQ(created.Kind, "vertical-column");
    const kv::StructureColumnInput& input = *created.Column;
    EXPECT_TRUE(input.IsVertical);
    EXPECT_EQ(input.PositionPoints, (std::vector<vorn::Vector3d>{{100, 200, 0}}));
    EXPECT_EQ(input.LevelId, m_f1);
    EXPECT_EQ(input.TopLevelId, m_f2);
    EXPECT_EQ(input.StoreyId, m_storey);
    EXPECT_EQ(input.BottomOffset, 10.0);
    EXPECT_EQ(input.TopOffset, -20.0);
    EXPECT_EQ(input.Height, 3600.0);
    EXPECT_EQ(input.TiltAngle, 0.0);
    EXPECT_EQ(input.LevelAttachment, 0);
    EXPECT_TRUE(input.AutoJoin);
    EXPECT_EQ(input.Category, KavelinCategoryUniIdentities::BICU_FRAMED_COLUMN);
    EXPECT_EQ(input.ConcreteGrade, kv::CSG_C35);
    // Compares three attachment values at once, so that a failure prints them together.
    EXPECT_EQ((std::vector<int32_t>{input.SectionAnchor, input.TopAttachment, input.BottomAttachment}),
              (std::vector<int32_t>{4, 1, 1}));
    EXPECT_EQ(input.FamilyId, Family(L"混凝土矩形柱")->GetElementId());
    EXPECT_EQ(TypeValue(column, vorn::GetParamDef_RectSectionWidthBuiltInParameter()), 400.0);
    EXPECT_EQ(TypeValue(column, vorn::GetParamDef_RectSectionHeightBuiltInParameter()), 500.0);
}

// Without a placement the converter turns to the curve, whose two ends become the position, and
// the tilt of 8 is passed on. The top level is removed as well, to show that a missing level does
// not prevent the column: its id is InvalidID, as the base's level lookup gives for an absent
// parameter.
TEST_F(StructureConvertorTest, AColumnWithoutAPlacementIsSlantedAlongItsCurve)
{
    Parameters parameters = ColumnParameters();
    parameters.erase(L"43231311");
    parameters[L"43231321"] = L"Line2d((0,0),(500,0))";
    parameters[L"43231357"] = 8.0;
    parameters.erase(L"4323231901");
    ASSERT_NE(Convert(Kind::Column, Element(parameters)), nullptr);
    const kv::sim::CreatedStructure created = Created().at(0);
    EXPECT_EQ(created.Kind, "slanted-column");
    EXPECT_FALSE(created.Column->IsVertical);
    EXPECT_EQ(created.Column->PositionPoints, (std::vector<vorn::Vector3d>{{0, 0, 0}, {500, 0, 0}}));
    EXPECT_EQ(created.Column->TiltAngle, 8.0);
    EXPECT_EQ(created.Column->TopLevelId, ElementId::InvalidID);
}

// The id 7001 is given so that the host record can be asked for afterwards.
TEST_F(StructureConvertorTest, AWallIsRecordedAsAHostWithItsThicknessOnItsType)
{
    vorn::IElement* element = Element(WallParameters(), 7001);
    vorn::IInstance* wall = Convert(Kind::Wall, element);
    ASSERT_NE(wall, nullptr);
    const kv::StructureWallInput& input = *Created().at(0).Wall;
    EXPECT_EQ(input.FamilyId, Family(L"基本剪力墙")->GetElementId());
    EXPECT_EQ(input.LevelId, m_f1);
    EXPECT_EQ(input.TopLevelId, m_f2);
    EXPECT_EQ(input.StoreyId, m_storey);
    EXPECT_EQ(input.Category, KavelinCategoryUniIdentities::BICU_SHEAR_WALL);
    EXPECT_EQ(input.PositionPoints, (std::vector<vorn::Vector3d>{{0, 0, 0}, {6000, 0, 0}}));
    EXPECT_EQ(input.BottomOffset, 5.0);
    EXPECT_EQ(input.TopOffset, -5.0);
    // The height comes from the wall height code, 3500, and not from the top height of 3600,
    // although that parameter is required too.
    EXPECT_EQ(input.Height, 3500.0);
    EXPECT_EQ(input.ConcreteGrade, kv::CSG_C50);
    EXPECT_EQ(TypeValue(wall, vorn::GetParamDef_CoreThicknessBuiltInParameter()), 200.0);
    // Maps the collaboration id to the element made in the target. Openings find the wall through
    // this record, so it has to exist before they are converted.
    EXPECT_EQ(kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetHoleParentElementId(ElementId::Create(7001)),
              wall->GetOwnerElement()->GetElementId());
}

// With neither a slope line nor an angle the slab stays flat and SlopeLine is null. The outline
// keeps its four corners in loop 0 without repeating the first, and the thickness of 120 goes to
// the type, not into the input.
TEST_F(StructureConvertorTest, AFlatSlabIsRecordedAsAHostWithItsThicknessOnItsType)
{
    vorn::IInstance* slab = Convert(Kind::Slab, Element(SlabParameters(), 8001));
    ASSERT_NE(slab, nullptr);
    const kv::StructureProfileInstanceGeometryInput& input = *Created().at(0).Floor;
    EXPECT_EQ(input.FamilyId, Family(L"现浇混凝土楼板")->GetElementId());
    EXPECT_EQ(input.LevelId, m_f2);
    EXPECT_EQ(input.StoreyId, m_storey);
    EXPECT_EQ(input.LevelOffset, -30.0);
    EXPECT_EQ(input.ConcreteGrade, kv::CSG_C25);
    EXPECT_EQ(input.SlopeLine, nullptr);
    ASSERT_NE(input.Outline, nullptr);
    EXPECT_EQ(input.Outline->GetLoop(0).size(), 4u);
    EXPECT_EQ(input.Category, vorn::UniIdentity()); // the record's default
    EXPECT_EQ(TypeValue(slab, vorn::GetParamDef_FloorCoreThicknessBuiltInParameter()), 120.0);
    EXPECT_EQ(kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetHoleParentElementId(ElementId::Create(8001)),
              slab->GetOwnerElement()->GetElementId());
}

// Extra is laid over the complete slab. The last two numbers are compared only when Sloped is
// true.
struct SlopeCase
{
    const char* Name;
    Parameters Extra;
    bool Sloped;
    double HeightDifference;
    double SlopeValue;
};

class SlabSlopeTest : public StructureConvertorTest, public ::testing::WithParamInterface<SlopeCase>
{
};

// A slope needs both the line and the angle. With one of them missing the slab is made flat and
// without a warning, because a slope is optional.
TEST_P(SlabSlopeTest, OnlyAValidLineAndAngleMakeASlope)
{
    Parameters parameters = SlabParameters();
    for (const auto& [code, value] : GetParam().Extra)
        parameters[code] = value;
    ASSERT_NE(Convert(Kind::Slab, Element(parameters)), nullptr);
    const kv::StructureProfileInstanceGeometryInput& input = *Created().at(0).Floor;
    ASSERT_EQ(input.SlopeLine != nullptr, GetParam().Sloped);
    if (GetParam().Sloped)
    {
        EXPECT_EQ(input.SlopeLine->Kind, 1);
        EXPECT_EQ(input.SlopeLine->StartPoint, vorn::Vector2d(0, 0));
        EXPECT_EQ(input.SlopeLine->EndPoint, vorn::Vector2d(6000, 0));
        // The parameter is in degrees and the input in radians: 30 * pi / 180 =
        // 0.5235987755982988. The comparison is exact, so a change in how the conversion is
        // calculated can make it fail.
        EXPECT_EQ(input.SlopeLine->SlopeAngle, 0.5235987755982988);
        EXPECT_EQ(input.SlopeLine->HeightDifference, GetParam().HeightDifference);
        EXPECT_EQ(input.SlopeLine->SlopeValue, GetParam().SlopeValue);
    }
    EXPECT_TRUE(WarningMessages().empty());
}

// Rises from Z 0 to Z 300 over a length of 6000. The 300 serves as the height difference when no
// other is given, while the input's start and end points keep X and Y alone.
const wchar_t* const SlopeLine = L"Line3d((0,0,0),(6000,0,300))";

// In the first case the height difference is taken from the line, 300 - 0 = 300, and the slope
// value stays 0. In the second the given 120 takes precedence over the line's 300, and the slope
// value of 0.05 is passed on.
INSTANTIATE_TEST_SUITE_P(
    Slopes, SlabSlopeTest,
    ::testing::Values(SlopeCase{"HeightFromTheLine", {{L"43231349", SlopeLine}, {L"43231347", 30.0}}, true, 300, 0},
                      SlopeCase{
                          "HeightAndSlopeGiven",
                          {{L"43231349", SlopeLine}, {L"43231347", 30.0}, {L"43231363", 120.0}, {L"43231361", 0.05}},
                          true,
                          120,
                          0.05},
                      SlopeCase{"NoAngle", {{L"43231349", SlopeLine}}, false, 0, 0},
                      SlopeCase{"NoLine", {{L"43231347", 30.0}}, false, 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// The parameter is true when the line is valid and the angle is not, and false for the reverse.
class InvalidSlopeTest : public StructureConvertorTest, public ::testing::WithParamInterface<bool>
{
};

// A slope parameter that is present but invalid counts as absent, so the slab is still made, but
// flat. The two are added after the element is built, because the parameter map cannot carry the
// validity flag.
TEST_P(InvalidSlopeTest, AnInvalidSlopeLineOrAngleMakesAFlatSlab)
{
    const bool lineValid = GetParam();
    vorn::IElement* element = Element(SlabParameters());
    vorn::sim::Model::SetParameter(element, ParameterSpec::ByCode(L"43231349", SlopeLine, lineValid));
    vorn::sim::Model::SetParameter(element, ParameterSpec::ByCode(L"43231347", 30.0, !lineValid));
    ASSERT_NE(Convert(Kind::Slab, element), nullptr);
    EXPECT_EQ(Created().at(0).Floor->SlopeLine, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Slopes, InvalidSlopeTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "InvalidAngle" : "InvalidLine"); });

// One change to a complete slab that prevents it. The warnings must match exactly, including their
// order.
struct SlabRefusalCase
{
    const char* Name;
    Parameters Changes; // an empty text removes the parameter
    Messages Warnings;
    // Shows where in the sequence the failure lies: false when it comes before the family and its
    // type exist, true when they are left behind.
    bool TypeMade; // the family step came before the failure
};

class SlabRefusalTest : public StructureConvertorTest, public ::testing::WithParamInterface<SlabRefusalCase>
{
};

// A refused slab must return null, leave nothing created and write no host record. Otherwise an
// opening that refers to 8002 would be cut into a host that does not exist.
TEST_P(SlabRefusalTest, NoSlabAndNoHostRecord)
{
    Parameters parameters = SlabParameters();
    for (const auto& [code, value] : GetParam().Changes)
    {
        // The alternative is tested first, because std::get would throw on a value that holds a
        // number.
        if (std::holds_alternative<std::wstring>(value) && std::get<std::wstring>(value).empty())
            parameters.erase(code);
        else
            parameters[code] = value;
    }
    EXPECT_EQ(Convert(Kind::Slab, Element(parameters, 8002)), nullptr);
    EXPECT_TRUE(Created().empty());
    EXPECT_EQ(WarningMessages(), GetParam().Warnings);
    EXPECT_EQ(kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetHoleParentElementId(ElementId::Create(8002)),
              ElementId::InvalidID);
    EXPECT_EQ(InstanceType(L"现浇混凝土楼板", L"楼板_120_示例工程") != ElementId::InvalidID, GetParam().TypeMade);
}

// Two outlines are refused without a warning: one with a second loop, and one whose sides cross at
// (3000,3000). A bad slope line is found after the family step, so the type already exists, and so
// it does when the host refuses a level it cannot find. In that last case the creating step and
// its caller both warn.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SlabRefusalTest,
    ::testing::Values(
        SlabRefusalCase{"NoOutline", {{L"43231323", L""}}, {L"slabPolygonpParam为空"}, false},
        SlabRefusalCase{"OutlineNotAPolygon", {{L"43231323", L"Line2d((0,0),(1,0))"}}, {L"slabPolygon为空"}, false},
        SlabRefusalCase{"TwoLoops",
                        {{L"43231323", L"Polygon([(0,0),(6000,0),(6000,6000),(0,6000)],[(1,1),(2,1),(2,2)])"}},
                        {},
                        false},
        SlabRefusalCase{"NotValid", {{L"43231323", L"Polygon([(0,0),(6000,6000),(6000,0),(0,6000)])"}}, {}, false},
        SlabRefusalCase{"NoLevelOffset", {{L"4323231902", L""}}, {L"topLevelOffsetParam为空"}, false},
        SlabRefusalCase{"NoThickness", {{L"43231717", L""}}, {L"thkParam为空"}, false},
        SlabRefusalCase{"SlopeLineNoCurve",
                        {{L"43231349", L"Point3d((0,0,0))"}, {L"43231347", 30.0}},
                        {L"wallCurve为空"},
                        true},
        SlabRefusalCase{"HostRefuses",
                        {{L"4323231901", L"F-never-imported"}},
                        {L"pStructureFloor为空", L"创建板实例失败"},
                        true}),
    [](const auto& info) { return std::string(info.param.Name); });

// Each required parameter missing in turn: its own warning and what follows it.
struct MissingCase
{
    const char* Name;
    Kind What;
    // The code to leave out, or to fill with Instead when that is given.
    std::wstring Code;
    // Listed from the innermost step outwards, since each caller that receives nothing adds its
    // own warning after the first.
    Messages Warnings;
    // Given: the parameter holds this instead of being left out.
    std::optional<vorn::sim::ParameterValue> Instead = std::nullopt;
};

class MissingParameterTest : public StructureConvertorTest, public ::testing::WithParamInterface<MissingCase>
{
};

// The openings refer to the ids 7001 and 8001, so a test that wants one to succeed must first
// convert a wall or a slab under that id.
Parameters CompleteParameters(Kind kind)
{
    switch (kind)
    {
    case Kind::Beam:
        return BeamParameters();
    case Kind::Column:
        return ColumnParameters();
    case Kind::Wall:
        return WallParameters();
    case Kind::Slab:
        return SlabParameters();
    case Kind::WallHole:
        return WallHoleParameters(7001);
    case Kind::SlabHole:
        return SlabHoleParameters(8001);
    }
    return {};
}

// A missing required parameter must give null, create nothing and raise precisely the listed
// warnings. Nothing goes to the import log either, as that is kept for openings without a host.
TEST_P(MissingParameterTest, NoElementIsMade)
{
    const MissingCase& c = GetParam();
    // An opening needs its host in place, or the test would fail over the host and not over the
    // missing parameter.
    if (c.What == Kind::WallHole)
    {
        ASSERT_NE(Convert(Kind::Wall, Element(WallParameters(), 7001)), nullptr);
    }
    if (c.What == Kind::SlabHole)
    {
        ASSERT_NE(Convert(Kind::Slab, Element(SlabParameters(), 8001)), nullptr);
    }
    // Drops what was recorded while the host was converted. The count is taken afterwards, so the
    // host is not mistaken for an element made by the failing conversion.
    vorn::sim::Host::ClearRecords();
    const size_t before = Created().size();
    Parameters parameters = CompleteParameters(c.What);
    if (c.Instead)
        parameters[c.Code] = *c.Instead;
    else
        parameters.erase(c.Code);
    EXPECT_EQ(Convert(c.What, Element(parameters)), nullptr);
    EXPECT_EQ(Created().size(), before);
    EXPECT_EQ(WarningMessages(), c.Warnings);
    EXPECT_TRUE(Log().GetUnimportedInstances().empty());
}

// What the callers add once the input step has returned nothing: one warning for the empty input
// and one for the missing element. The three tails differ in the second.
const Messages BeamTail = {L"opInput为空", L"pBeam为空"};
const Messages ColumnTail = {L"opInput为空", L"pColumn为空"};
const Messages WallTail = {L"opInput为空", L"创建墙实例失败"};

// Puts the step's own warning before the tail, which is the order they are raised in.
Messages With(const wchar_t* first, const Messages& tail)
{
    Messages all = {first};
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
}

// For a beam, a missing section is reported as not being rectangular. A missing curve does not
// stop the input step. It shows up when the host returns no beam, so its warnings are not the
// usual tail.
INSTANTIATE_TEST_SUITE_P(
    Beam, MissingParameterTest,
    ::testing::Values(MissingCase{"Section", Kind::Beam, L"43511311", With(L"截面形状非矩形", BeamTail)},
                      MissingCase{"Width", Kind::Beam, L"4323192102", With(L"RectSectionWidthParam为空", BeamTail)},
                      MissingCase{"Height", Kind::Beam, L"4323192101", With(L"RectSectionHeightParam为空", BeamTail)},
                      MissingCase{"Length", Kind::Beam, L"43231711", With(L"beamLengthParam为空", BeamTail)},
                      MissingCase{"StructureType", Kind::Beam, L"43511313", With(L"structureTypeParam为空", BeamTail)},
                      MissingCase{"StartOffset", Kind::Beam, L"43232325", With(L"startOffsetParam为空", BeamTail)},
                      MissingCase{"EndOffset", Kind::Beam, L"43232327", With(L"endOffsetParam为空", BeamTail)},
                      MissingCase{"TopOffset", Kind::Beam, L"4323231902", With(L"topLevelOffsetParam为空", BeamTail)},
                      MissingCase{"ZPosition", Kind::Beam, L"43231355", With(L"zPosTypeParam为空", BeamTail)},
                      MissingCase{"PositionCurve", Kind::Beam, L"43231321", {L"pBasicBeam为空", L"pBeam为空"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Here a missing section has a warning of its own, unlike the beam's. The complete column has no
// curve, so leaving out the placement leaves no position at all: the converter takes the slanted
// path, and the host gives no column.
INSTANTIATE_TEST_SUITE_P(
    Column, MissingParameterTest,
    ::testing::Values(
        MissingCase{"Section", Kind::Column, L"43511311", With(L"sectionParam为空", ColumnTail)},
        MissingCase{"Width", Kind::Column, L"4323192102", With(L"RectSectionWidthParam为空", ColumnTail)},
        MissingCase{"Height", Kind::Column, L"4323192101", With(L"RectSectionHeightParam为空", ColumnTail)},
        MissingCase{"BottomOffset", Kind::Column, L"4323231502", With(L"btnOffsetParam为空", ColumnTail)},
        MissingCase{"TopOffset", Kind::Column, L"4323231902", With(L"topOffsetParam为空", ColumnTail)},
        MissingCase{"ColumnHeight", Kind::Column, L"43231715", With(L"heightParam为空", ColumnTail)},
        MissingCase{"TiltAngle", Kind::Column, L"43231357", With(L"tiltAngParam为空", ColumnTail)},
        MissingCase{"ColumnType", Kind::Column, L"43511310", With(L"columnTypeParam为空", ColumnTail)},
        MissingCase{"PlacementAndCurve", Kind::Column, L"43231311", {L"pSlantedColumn为空", L"pColumn为空"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The bottom width and the top height are required even though the wall's height and thickness
// come from other codes. A missing curve is again noticed only when the host returns nothing.
INSTANTIATE_TEST_SUITE_P(
    Wall, MissingParameterTest,
    ::testing::Values(MissingCase{"WallType", Kind::Wall, L"43511315", With(L"wallTypeParam为空", WallTail)},
                      MissingCase{"BottomOffset", Kind::Wall, L"4323231502", With(L"btnOffsetParam为空", WallTail)},
                      MissingCase{"TopOffset", Kind::Wall, L"4323231902", With(L"topOffsetParam为空", WallTail)},
                      MissingCase{"TopHeight", Kind::Wall, L"4323231503", With(L"topHeightParam为空", WallTail)},
                      MissingCase{"BottomWidth", Kind::Wall, L"43232320", With(L"btmWidthParam为空", WallTail)},
                      MissingCase{"Thickness", Kind::Wall, L"43231717", With(L"thkParam为空", WallTail)},
                      MissingCase{"WallHeight", Kind::Wall, L"43231715", With(L"heightParam为空", WallTail)},
                      MissingCase{"Length", Kind::Wall, L"43231711", With(L"lengthParam为空", WallTail)},
                      MissingCase{"PositionCurve", Kind::Wall, L"43231321", {L"pInstance为空", L"创建墙实例失败"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The openings raise a single warning, with no tail from the callers. The last case supplies a
// line where a polygon belongs, so the parameter is found but gives no outline.
INSTANTIATE_TEST_SUITE_P(
    Openings, MissingParameterTest,
    ::testing::Values(MissingCase{"WallHoleSection", Kind::WallHole, L"43511311", {L"secTypeParam为空"}},
                      MissingCase{"WallHoleHeight", Kind::WallHole, L"4323192101", {L"secHeightParam为空"}},
                      MissingCase{"WallHoleWidth", Kind::WallHole, L"4323192102", {L"secWidthParam为空"}},
                      MissingCase{"WallHoleZPosition", Kind::WallHole, L"43231355", {L"zPosParam为空"}},
                      MissingCase{"WallHoleBottomOffset", Kind::WallHole, L"4323231502", {L"btnOffsetParam为空"}},
                      MissingCase{"WallHoleHost", Kind::WallHole, L"43312519", {L"parentIdParam为空"}},
                      MissingCase{"SlabHoleHost", Kind::SlabHole, L"43312519", {L"hostIdParam为空"}},
                      MissingCase{"SlabHoleOutline", Kind::SlabHole, L"43231323", {L"slabHolePolygonParam为空"}},
                      MissingCase{"SlabHoleOutlineNotAPolygon", Kind::SlabHole, L"43231323", {L"slabHolePolygon为空"},
                                  L"Line2d((0,0),(1,0))"}),
    [](const auto& info) { return std::string(info.param.Name); });

// Warnings name the raising member and the converter's own file as the add-in
// names it, never a path of the machine that built it.
TEST_F(StructureConvertorTest, ABeamWarningNamesItsMemberAndTheConvertersFile)
{
    // Leaving out the length is enough to pass through three members, each of which raises one
    // warning.
    Parameters parameters = BeamParameters();
    parameters.erase(L"43231711");
    vorn::sim::Host::ClearRecords();
    EXPECT_EQ(Convert(Kind::Beam, Element(parameters)), nullptr);
    const auto warnings = vorn::sim::Host::DebugWarnings();
    // Fatal on purpose: the loop below uses the same index for the three names, so a longer list
    // would read past them.
    ASSERT_EQ(warnings.size(), 3u);
    // From the innermost member to the outermost, matching the order in which the warnings are
    // raised.
    const char* const members[] = {"kv::KvCollabrationBeamConvertor::GetBeamInput",
                                   "kv::KvCollabrationBeamConvertor::CreateBeam",
                                   "kv::KvCollabrationBeamConvertor::ConvertFromCollabration"};
    for (std::size_t i = 0; i < warnings.size(); ++i)
    {
        // The expected name is relative, with a backslash and no extension, so it stays the same
        // wherever the code is built.
        EXPECT_EQ(warnings[i].File, "Convertor\\KvCollabrationBeamConvertor") << i;
        EXPECT_EQ(warnings[i].Function, members[i]) << i;
        EXPECT_GT(warnings[i].Line, 0) << i;
    }
    EXPECT_EQ(warnings[0].Message, L"beamLengthParam为空");
}

// A parameter that is read after the family step, with the family and the type that are left
// behind.
struct LateFailureCase
{
    const char* Name;
    Kind What;
    const wchar_t* Missing;
    const wchar_t* Family;
    const wchar_t* Type;
};

class LateFailureTest : public StructureConvertorTest, public ::testing::WithParamInterface<LateFailureCase>
{
};

// The converter returns null and creates no element, yet the type can be found, so the family step
// is not undone by a later failure. Only dropping the transaction would remove it.
TEST_P(LateFailureTest, AnElementThatFailsLateHasStillMadeItsFamilyAndType)
{
    Parameters parameters = CompleteParameters(GetParam().What);
    parameters.erase(GetParam().Missing);
    EXPECT_EQ(Convert(GetParam().What, Element(parameters)), nullptr);
    EXPECT_TRUE(Created().empty());
    EXPECT_NE(InstanceType(GetParam().Family, GetParam().Type), ElementId::InvalidID);
}

INSTANTIATE_TEST_SUITE_P(
    Elements, LateFailureTest,
    ::testing::Values(
        LateFailureCase{"BeamWithoutLength", Kind::Beam, L"43231711", L"现浇混凝土矩形梁", L"矩形梁_300x600_示例工程"},
        LateFailureCase{"ColumnWithoutTiltAngle", Kind::Column, L"43231357", L"混凝土矩形柱",
                        L"矩形柱_400x500_示例工程"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The opposite order to the beam and the column: a wall without its bottom width stops before the
// family step, so no family is loaded and no family document is written.
TEST_F(StructureConvertorTest, AWallThatFailsMakesNoFamilyAtAll)
{
    Parameters parameters = WallParameters();
    parameters.erase(L"43232320");
    EXPECT_EQ(Convert(Kind::Wall, Element(parameters)), nullptr);
    EXPECT_EQ(Family(L"基本剪力墙"), nullptr);
    EXPECT_TRUE(kv::sim::FamilyDocuments::Written().empty());
}

// The section is checked before the family step, so no family document is written for the three
// kinds. The beam and the column warn and add their tails, while the wall opening gives up
// silently, which is why the list has six entries and not more. No wall was converted first, and
// still nothing is logged, so the opening stops before it looks for its host.
TEST_F(StructureConvertorTest, ANonRectangularSectionTouchesNoFamily)
{
    for (Kind kind : {Kind::Beam, Kind::Column, Kind::WallHole})
    {
        Parameters parameters = CompleteParameters(kind);
        parameters[L"43511311"] = L"4351131102";
        EXPECT_EQ(Convert(kind, Element(parameters)), nullptr);
    }
    EXPECT_TRUE(kv::sim::FamilyDocuments::Written().empty());
    EXPECT_EQ(WarningMessages(), (Messages{L"截面形状非矩形", L"opInput为空", L"pBeam为空", L"截面形状非矩形",
                                           L"opInput为空", L"pColumn为空"}));
    EXPECT_TRUE(Log().GetUnimportedInstances().empty());
}

// A type code and the category the created structure must carry. There is no name, so GoogleTest
// numbers the cases.
struct CategoryCase
{
    Kind What;
    const wchar_t* Code;
    const wchar_t* Value;
    vorn::UniIdentity Category;
};

class CategoryTest : public StructureConvertorTest, public ::testing::WithParamInterface<CategoryCase>
{
};

// Replaces just the type code of a complete element. Input() gives the part common to the
// structure kinds, so one comparison serves beams, columns and walls.
TEST_P(CategoryTest, TheTypeCodeChoosesTheHostCategory)
{
    Parameters parameters = CompleteParameters(GetParam().What);
    parameters[GetParam().Code] = GetParam().Value;
    ASSERT_NE(Convert(GetParam().What, Element(parameters)), nullptr);
    EXPECT_EQ(Created().at(0).Input().Category, GetParam().Category);
}

using K = KavelinCategoryUniIdentities;
// Several codes lead to the same category, as the two for framed beams do. An empty text, or a
// wall code such as 4351131599, gives the uncategorised value and does not prevent the element. A
// missing parameter would prevent it.
INSTANTIATE_TEST_SUITE_P(
    Categories, CategoryTest,
    ::testing::Values(CategoryCase{Kind::Beam, L"43511313", L"4351131311", K::BICU_FRAMED_BEAM},
                      CategoryCase{Kind::Beam, L"43511313", L"4351131303", K::BICU_FRAMED_BEAM},
                      CategoryCase{Kind::Beam, L"43511313", L"4351131307", K::BICU_RING_BEAM},
                      CategoryCase{Kind::Beam, L"43511313", L"4351131306", K::BICU_LINTEL_BEAM},
                      CategoryCase{Kind::Beam, L"43511313", L"4351131310", K::BICU_LINK_BEAM},
                      CategoryCase{Kind::Beam, L"43511313", L"", K::BICU_BEAM_UNCATEGORY},
                      CategoryCase{Kind::Column, L"43511310", L"4351131017", K::BICU_FRAMED_COLUMN},
                      CategoryCase{Kind::Column, L"43511310", L"4351131015", K::BICU_CONTRSTUCTIONAL_COLUMN},
                      CategoryCase{Kind::Column, L"43511310", L"", K::BICU_COLUMN_UNCATEGORY},
                      CategoryCase{Kind::Wall, L"43511315", L"4351131503", K::BICU_MASONRY_WALL},
                      CategoryCase{Kind::Wall, L"43511315", L"4351131599", K::BICU_WALL_UNCATEGORY}));

// Value is a code, and Expected is the number passed to the host.
struct ZPositionCase
{
    Kind What;
    const wchar_t* Value;
    uint32_t Expected;
};

class ZPositionTest : public StructureConvertorTest, public ::testing::WithParamInterface<ZPositionCase>
{
};

// The code that gives 0 is not the same for both kinds: 4323135501 for a beam and 4323135502 for a
// wall opening. The other codes tried, and the empty text, give 1.
TEST_P(ZPositionTest, OnlyTheOneCodeGivesZero)
{
    if (GetParam().What == Kind::WallHole)
    {
        ASSERT_NE(Convert(Kind::Wall, Element(WallParameters(), 7001)), nullptr);
    }
    Parameters parameters = CompleteParameters(GetParam().What);
    parameters[L"43231355"] = GetParam().Value;
    ASSERT_NE(Convert(GetParam().What, Element(parameters)), nullptr);
    // The last entry is taken because a wall opening is preceded by its host in the list.
    const kv::sim::CreatedStructure created = Created().back();
    // The two inputs hold the value in different types, so the beam's is converted before the
    // comparison.
    const uint32_t z =
        created.Beam ? static_cast<uint32_t>(created.Beam->ZPositionType) : created.WallHole->ZPositionType;
    EXPECT_EQ(z, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Positions, ZPositionTest,
                         ::testing::Values(ZPositionCase{Kind::Beam, L"4323135501", 0},
                                           ZPositionCase{Kind::Beam, L"4323135502", 1},
                                           ZPositionCase{Kind::Beam, L"", 1},
                                           ZPositionCase{Kind::WallHole, L"4323135502", 0},
                                           ZPositionCase{Kind::WallHole, L"4323135501", 1},
                                           ZPositionCase{Kind::WallHole, L"4323135503", 1}));

// The base leaves the caller's grade alone when the parameter is absent, so the C30 seen here is
// the value the converters begin with. The element is still made, with one warning per kind, four
// in all.
TEST_F(StructureConvertorTest, NoGradeMeansC30)
{
    for (Kind kind : {Kind::Beam, Kind::Column, Kind::Wall, Kind::Slab})
    {
        Parameters parameters = CompleteParameters(kind);
        parameters.erase(L"18500000");
        ASSERT_NE(Convert(kind, Element(parameters)), nullptr);
    }
    const auto created = Created();
    ASSERT_EQ(created.size(), 4u);
    EXPECT_EQ(created[0].Beam->ConcreteGrade, kv::CSG_C30);
    EXPECT_EQ(created[1].Column->ConcreteGrade, kv::CSG_C30);
    EXPECT_EQ(created[2].Wall->ConcreteGrade, kv::CSG_C30);
    EXPECT_EQ(created[3].Floor->ConcreteGrade, kv::CSG_C30);
    EXPECT_EQ(WarningMessages(), Messages(4, L"concreteTypeParam为空"));
}

// The order is essential: the wall and the slab must be converted first, since each leaves the
// record through which its opening finds the host. The created list is then wall, slab, wall
// opening and slab opening, at the indexes 0 to 3.
TEST_F(StructureConvertorTest, AnOpeningCutsTheHostConvertedBeforeIt)
{
    vorn::IInstance* wall = Convert(Kind::Wall, Element(WallParameters(), 7001));
    vorn::IInstance* slab = Convert(Kind::Slab, Element(SlabParameters(), 8001));
    ASSERT_NE(wall, nullptr);
    ASSERT_NE(slab, nullptr);
    vorn::IInstance* wallHole = Convert(Kind::WallHole, Element(WallHoleParameters(7001)));
    vorn::IInstance* slabHole = Convert(Kind::SlabHole, Element(SlabHoleParameters(8001)));
    ASSERT_NE(wallHole, nullptr);
    ASSERT_NE(slabHole, nullptr);

    const auto created = Created();
    ASSERT_EQ(created.size(), 4u);
    const kv::StructureWallHoleInput& hole = *created[2].WallHole;
    EXPECT_EQ(hole.HostWallId, wall->GetOwnerElement()->GetElementId());
    // The input names the intended host, while this value is what the creation service recorded,
    // so both sides are checked.
    EXPECT_EQ(created[2].Host, wall->GetOwnerElement()->GetElementId());
    EXPECT_EQ(hole.Category, vorn::BuiltInCategoryUniIdentities::BICU_STRUCTURE_WALL_HOLE);
    EXPECT_EQ(hole.Origin, vorn::Vector3d(100, 200, 0));
    EXPECT_EQ(hole.BottomOffset, 900.0);
    EXPECT_EQ(hole.LevelId, m_f1);
    EXPECT_EQ(hole.StoreyId, m_storey);
    // The width of 1000 and the height of 2100 are on the opening's type, as for beams and
    // columns.
    EXPECT_EQ(TypeValue(wallHole, vorn::GetParamDef_RectSectionWidthBuiltInParameter()), 1000.0);
    EXPECT_EQ(TypeValue(wallHole, vorn::GetParamDef_RectSectionHeightBuiltInParameter()), 2100.0);

    const kv::StructurePlateHoleGeometryInput& plateHole = *created[3].PlateHole;
    EXPECT_EQ(plateHole.HostElementId, slab->GetOwnerElement()->GetElementId());
    EXPECT_EQ(plateHole.LevelId, m_f2);
    EXPECT_EQ(plateHole.FamilyId, Family(L"板洞")->GetElementId());
    EXPECT_TRUE(WarningMessages().empty());
    EXPECT_TRUE(Log().GetUnimportedInstances().empty());
}

// The opening and the texts its log entry must contain.
struct HostlessCase
{
    const char* Name;
    Kind What;
    Parameters Opening;
    std::wstring LogKind;
    std::wstring LogReason;
};

class HostlessOpeningTest : public StructureConvertorTest, public ::testing::WithParamInterface<HostlessCase>
{
};

// The opening is converted twice before its host exists, and each attempt adds an entry without
// raising a warning. The host that follows is the only structure created: an opening that was
// passed over is not taken up again.
TEST_P(HostlessOpeningTest, IsLoggedNotMadeAndHasItsTypeResolvedFirst)
{
    // Its host comes later, as in a document whose opening precedes it.
    EXPECT_EQ(Convert(GetParam().What, Element(GetParam().Opening)), nullptr);
    EXPECT_EQ(Convert(GetParam().What, Element(GetParam().Opening)), nullptr);
    ASSERT_NE(Convert(GetParam().What == Kind::WallHole ? Kind::Wall : Kind::Slab,
                      Element(GetParam().What == Kind::WallHole ? WallParameters() : SlabParameters(), 7001)),
              nullptr);

    EXPECT_EQ(Created().size(), 1u);
    EXPECT_TRUE(WarningMessages().empty());
    const auto& entries = Log().GetUnimportedInstances();
    ASSERT_EQ(entries.size(), 2u);
    for (const kv::UnimportedInstance& entry : entries)
    {
        // Name, identifier and detail hold the placeholder 无, so an entry does not tell which
        // opening it was about. Comparing the five texts as one list prints them together on
        // failure.
        EXPECT_EQ((std::vector<std::wstring>{entry.Kind, entry.Name, entry.Identifier, entry.Reason, entry.Detail}),
                  (std::vector<std::wstring>{GetParam().LogKind, L"无", L"无", GetParam().LogReason, L"无"}));
        EXPECT_EQ(entry.ReasonType, kv::UnImportReason::HostMissing);
    }
    const std::wstring familyName = GetParam().What == Kind::WallHole ? L"矩形洞口" : L"板洞";
    // The family exists although no opening was made, so the family step runs before the search
    // for the host.
    EXPECT_NE(Family(familyName), nullptr);
}

// The slab opening refers to 7001 here and not to 8001, because the test gives that one id to
// either kind of host.
INSTANTIATE_TEST_SUITE_P(
    Openings, HostlessOpeningTest,
    ::testing::Values(HostlessCase{"WallHole", Kind::WallHole, WallHoleParameters(7001), L"墙洞", L"墙洞主体不存在"},
                      HostlessCase{"SlabHole", Kind::SlabHole, SlabHoleParameters(7001), L"板洞", L"板洞主体不存在"}),
    [](const auto& info) { return std::string(info.param.Name); });

// The second loop makes the slab fail, so it leaves no host record. For the opening this is the
// same as a host that was never converted: one log entry and no element.
TEST_F(StructureConvertorTest, AnOpeningWhoseHostFailedIsLogged)
{
    Parameters slab = SlabParameters();
    slab[L"43231323"] = L"Polygon([(0,0),(6000,0),(6000,6000),(0,6000)],[(1,1),(2,1),(2,2)])";
    EXPECT_EQ(Convert(Kind::Slab, Element(slab, 8001)), nullptr);
    EXPECT_EQ(Convert(Kind::SlabHole, Element(SlabHoleParameters(8001))), nullptr);
    EXPECT_EQ(Log().GetUnimportedInstances().size(), 1u);
}

// The text "slab-8001" does not start with a number and is read as 0, and its digits are not
// searched for. A record under 0 is planted to make this visible: the opening is made in that
// host.
TEST_F(StructureConvertorTest, AHostIdThatIsNoNumberIsLookedUpAsZero)
{
    vorn::IInstance* slab = Convert(Kind::Slab, Element(SlabParameters(), 8001));
    ASSERT_NE(slab, nullptr);
    const ElementId host = slab->GetOwnerElement()->GetElementId();
    kv::KvCollabrationDocConvertorMapDatas::GetInstance().SetParentElementIds(ElementId::Create(0), host);
    Parameters opening = SlabHoleParameters(8001);
    opening[L"43312519"] = L"slab-8001";
    ASSERT_NE(Convert(Kind::SlabHole, Element(opening)), nullptr);
    EXPECT_EQ(Created().back().PlateHole->HostElementId, host);
}

// A second loop makes a slab fail, but not an opening in one. The outline is passed on with both
// loops, and the host decides.
TEST_F(StructureConvertorTest, ASlabOpeningWithTwoLoopsStillReachesTheHost)
{
    ASSERT_NE(Convert(Kind::Slab, Element(SlabParameters(), 8001)), nullptr);
    Parameters opening = SlabHoleParameters(8001);
    opening[L"43231323"] =
        L"Polygon([(1000,1000),(3000,1000),(3000,3000),(1000,3000)],[(1500,1500),(2000,1500),(2000,2000)])";
    EXPECT_NE(Convert(Kind::SlabHole, Element(opening)), nullptr);
    EXPECT_EQ(Created().back().PlateHole->Outline->GetLoopCount(), 2);
}

// A wall opening does not need its placement. Without one the origin keeps the value of a
// default-constructed vector, and the opening is made without complaint.
TEST_F(StructureConvertorTest, AWallOpeningWithoutPlacementIsMadeAtTheDefaultOrigin)
{
    ASSERT_NE(Convert(Kind::Wall, Element(WallParameters(), 7001)), nullptr);
    Parameters opening = WallHoleParameters(7001);
    opening.erase(L"43231311");
    ASSERT_NE(Convert(Kind::WallHole, Element(opening)), nullptr);
    EXPECT_EQ(Created().back().WallHole->Origin, vorn::Vector3d());
}

// Both walls have the collaboration id 7001, the second in a document of its own. The record is
// keyed by that id alone, so the later wall replaces the earlier one, and openings converted from
// then on go to the later.
TEST_F(StructureConvertorTest, TheLaterOfTwoHostsWithOneIdWins)
{
    vorn::IInstance* first = Convert(Kind::Wall, Element(WallParameters(), 7001));
    vorn::IDocument* secondDataset = vorn::sim::Model::CreateDocument(L"第二个数据集");
    std::vector<ParameterSpec> specs;
    for (const auto& [code, value] : WallParameters())
        specs.push_back(ParameterSpec::ByCode(code, value));
    vorn::sim::ElementSpec spec;
    spec.Id = 7001;
    spec.Parameters = specs;
    vorn::IElement* again = vorn::sim::Model::AddElement(secondDataset, spec);
    // The library of the second document is passed explicitly, because a wall is read through the
    // library its converter is given and not through that of its element.
    vorn::IInstance* second =
        kv::KvCollabrationWallConvertor::Create(m_target, vorn::IParameterDefinitionLibrary::Get(secondDataset))
            ->ConvertFromCollabration(again);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetHoleParentElementId(ElementId::Create(7001)),
              second->GetOwnerElement()->GetElementId());
}

// Second is laid over the complete element. Values are the sizes expected on the shared type
// afterwards.
struct SameTypeCase
{
    const char* Name;
    Kind What;
    Parameters Second; // changes for the second element
    std::vector<std::pair<const vorn::IParameterDefinition*, double>> Values;
};

class SameTypeTest : public StructureConvertorTest, public ::testing::WithParamInterface<SameTypeCase>
{
};

// Both elements have the same type text and so share one type. The second writes its own sizes to
// it, and the check is made on the first element, whose sizes have therefore changed as well. The
// family step alone would leave an existing type as it was, so the write comes from the converter.
TEST_P(SameTypeTest, TwoElementsOfOneTypeLeaveTheSizesOfTheLast)
{
    if (GetParam().What == Kind::WallHole)
    {
        ASSERT_NE(Convert(Kind::Wall, Element(WallParameters(), 7001)), nullptr);
    }
    Parameters second = CompleteParameters(GetParam().What);
    for (const auto& [code, value] : GetParam().Second)
        second[code] = value;
    vorn::IInstance* a = Convert(GetParam().What, Element(CompleteParameters(GetParam().What)));
    vorn::IInstance* b = Convert(GetParam().What, Element(second));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (const auto& [definition, value] : GetParam().Values)
        EXPECT_EQ(TypeValue(a, definition), value);
}

// The slab's thickness goes from 120 to 150, and the opening from 1000 by 2100 to 1200 by 2400,
// while the type name still says 120 or 1000x2100.
INSTANTIATE_TEST_SUITE_P(
    Elements, SameTypeTest,
    ::testing::Values(SameTypeCase{"Slabs",
                                   Kind::Slab,
                                   {{L"43231717", 150.0}},
                                   {{vorn::GetParamDef_FloorCoreThicknessBuiltInParameter(), 150.0}}},
                      SameTypeCase{"WallOpenings",
                                   Kind::WallHole,
                                   {{L"4323192102", 1200.0}, {L"4323192101", 2400.0}},
                                   {{vorn::GetParamDef_RectSectionWidthBuiltInParameter(), 1200.0},
                                    {vorn::GetParamDef_RectSectionHeightBuiltInParameter(), 2400.0}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The host makes a second element, but not as an instance, so the created list grows to 2 while
// the converter returns null. The host record and the thickness are written after that check, so
// 8003 has no record and the type the slabs share keeps 120 instead of 150.
TEST_F(StructureConvertorTest, ASlabThatIsNoInstanceHasNoHostRecordAndLeavesItsTypeAlone)
{
    vorn::IInstance* first = Convert(Kind::Slab, Element(SlabParameters()));
    ASSERT_NE(first, nullptr);
    Parameters thicker = SlabParameters();
    thicker[L"43231717"] = 150.0;
    kv::sim::Structures::SetNextNotInstance(true);
    EXPECT_EQ(Convert(Kind::Slab, Element(thicker, 8003)), nullptr);
    EXPECT_EQ(Created().size(), 2u);
    EXPECT_EQ(kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetHoleParentElementId(ElementId::Create(8003)),
              ElementId::InvalidID);
    EXPECT_EQ(TypeValue(first, vorn::GetParamDef_FloorCoreThicknessBuiltInParameter()), 120.0);
}

// Service names the creation service that refuses. An empty one means the service creates
// something that is not an instance.
struct HostRefusalCase
{
    const char* Name;
    Kind What;
    std::string Service;
    Messages Warnings;
};

class HostRefusalTest : public StructureConvertorTest, public ::testing::WithParamInterface<HostRefusalCase>
{
};

// Both hosts are converted before the failure is arranged, because refusing the wall service
// earlier would already stop the host. Clearing the records afterwards keeps the list to the
// conversion under test.
TEST_P(HostRefusalTest, ARefusedOrForeignResultIsNoElement)
{
    ASSERT_NE(Convert(Kind::Wall, Element(WallParameters(), 7001)), nullptr);
    ASSERT_NE(Convert(Kind::Slab, Element(SlabParameters(), 8001)), nullptr);
    vorn::sim::Host::ClearRecords();
    if (GetParam().Service.empty())
    {
        kv::sim::Structures::SetNextNotInstance(true);
    }
    else
    {
        ASSERT_TRUE(kv::sim::Structures::SetRefuseAll(GetParam().Service, true));
    }
    EXPECT_EQ(Convert(GetParam().What, Element(CompleteParameters(GetParam().What))), nullptr);
    EXPECT_EQ(WarningMessages(), GetParam().Warnings);
}

// A refusal is usually reported twice, by the creating step and by its caller. When the result is
// merely not an instance, the first of these is satisfied and just the caller warns. The slab
// opening differs: it warns once when refused and not at all for a foreign result.
INSTANTIATE_TEST_SUITE_P(
    Results, HostRefusalTest,
    ::testing::Values(
        HostRefusalCase{"BeamRefused", Kind::Beam, "beam", {L"pBasicBeam为空", L"pBeam为空"}},
        HostRefusalCase{"BeamNotInstance", Kind::Beam, "", {L"pBeam为空"}},
        HostRefusalCase{"ColumnRefused", Kind::Column, "vertical-column", {L"pVerticalColumn为空", L"pColumn为空"}},
        HostRefusalCase{"ColumnNotInstance", Kind::Column, "", {L"pColumn为空"}},
        HostRefusalCase{"WallRefused", Kind::Wall, "wall", {L"pInstance为空", L"创建墙实例失败"}},
        HostRefusalCase{"WallNotInstance", Kind::Wall, "", {L"创建墙实例失败"}},
        HostRefusalCase{"SlabNotInstance", Kind::Slab, "", {L"创建板实例失败"}},
        HostRefusalCase{"WallHoleRefused", Kind::WallHole, "wall-hole", {L"pInstance为空", L"pWallHole为空"}},
        HostRefusalCase{"WallHoleNotInstance", Kind::WallHole, "", {L"pWallHole为空"}},
        HostRefusalCase{"SlabHoleRefused", Kind::SlabHole, "plate-hole", {L"pSlabHole为空"}},
        HostRefusalCase{"SlabHoleNotInstance", Kind::SlabHole, "", {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// A null element is caught at the entry of the six converters with the same text, before a more
// specific warning can arise.
TEST_F(StructureConvertorTest, ANullElementIsWarnedByEveryConverter)
{
    for (Kind kind : {Kind::Beam, Kind::Column, Kind::Wall, Kind::Slab, Kind::WallHole, Kind::SlabHole})
        EXPECT_EQ(Convert(kind, nullptr), nullptr);
    EXPECT_EQ(WarningMessages(), Messages(6, L"pCollabrationElement为空"));
}

// ElementsOwn is true for the converters that still succeed when they are handed a library without
// the codes.
struct LibraryCase
{
    const char* Name;
    Kind What;
    bool ElementsOwn; // the library of the element's document, else the one given
};

class LibraryTest : public StructureConvertorTest, public ::testing::WithParamInterface<LibraryCase>
{
};

// The hosts are converted with the proper library, so the openings do not fail for lack of one.
// The element under test is then converted with a library that knows none of its codes. Beam, slab
// and slab opening read through the library of the element's own document and succeed. Column,
// wall and wall opening use the one they were given, find no parameters and return null.
TEST_P(LibraryTest, TheConverterReadsThroughTheLibraryItBinds)
{
    ASSERT_NE(Convert(Kind::Wall, Element(WallParameters(), 7001)), nullptr);
    ASSERT_NE(Convert(Kind::Slab, Element(SlabParameters(), 8001)), nullptr);
    // A library that knows none of the codes.
    vorn::IDocument* other = vorn::sim::Model::CreateDocument(L"其它文档");
    vorn::IInstance* made = Convert(GetParam().What, Element(CompleteParameters(GetParam().What)),
                                    vorn::IParameterDefinitionLibrary::Get(other));
    EXPECT_EQ(made != nullptr, GetParam().ElementsOwn);
}

INSTANTIATE_TEST_SUITE_P(Converters, LibraryTest,
                         ::testing::Values(LibraryCase{"Beam", Kind::Beam, true},
                                           LibraryCase{"Slab", Kind::Slab, true},
                                           LibraryCase{"SlabHole", Kind::SlabHole, true},
                                           LibraryCase{"Column", Kind::Column, false},
                                           LibraryCase{"Wall", Kind::Wall, false},
                                           LibraryCase{"WallHole", Kind::WallHole, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Dropping the transaction removes the wall and its family together. No change is found outside
// the transaction, so a caller can undo a conversion as a whole.
TEST_F(StructureConvertorTest, EverythingIsUndoneWithTheTransaction)
{
    ASSERT_NE(Convert(Kind::Wall, Element(WallParameters(), 7001)), nullptr);
    m_transaction.reset();
    EXPECT_TRUE(Created().empty());
    EXPECT_EQ(Family(L"基本剪力墙"), nullptr);
    EXPECT_TRUE(vorn::sim::Model::UntransactedChanges().empty());
}

} // namespace
