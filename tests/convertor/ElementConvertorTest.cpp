/*
 * Exercises the steps of the collaboration element converter base one at a time, away from the six
 * concrete converters. A test usually writes parameters to an element of the collaboration
 * document, binds a converter to it, calls one step, and compares both the result and the exact
 * list of warnings raised. The family tests add an open transaction on the target document,
 * because their steps create families and types there. The registry tests look instead at the
 * process-wide map of family document creators, which the converter's constructor fills. That map
 * outlives a test, so what a test adds has to be taken out again.
 */
#include <limits>

#include <gtest/gtest.h>

#include "Convertor/KvCollabrationElementConvertor.h"
#include "Convertor/KvCollabrationFamilyTables.h"
#include "ConvertorFixture.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "kv/KvBuiltInStructureFamilies.h"
#include "kv/sim/FamilyDocuments.h"
#include "vorn/Family.h"
#include "vorn/Parameter.h"
#include "vorn/Transaction.h"

namespace {

using kvtest::Number;
using kvtest::Text;
using vorn::ElementId;
using Messages = std::vector<std::wstring>;

// The base with its steps open to the test; converts nothing.
class TestConvertor : public kv::KvCollabrationElementConvertor
{
public:
    using KvCollabrationElementConvertor::KvCollabrationElementConvertor;
    vorn::IInstance* ConvertFromCollabration(vorn::IElement*) override { return nullptr; }
    // Binds with the second argument of BindElement fixed at true, so the tests of this file that
    // bind an element do it the same way.
    void Bind(vorn::IElement* element) { BindElement(element, true); }
};

// Holds one element and one converter at a time. The parameterized suites below derive from it
// together with WithParamInterface, so they share its way of binding.
class ElementConvertorTest : public kvtest::ConvertorFixture
{
protected:
    // Builds the element first, then a converter that writes to the target and reads through the
    // collaboration document's library, then binds the two. A second call replaces m_convertor, so
    // a reference returned by an earlier call dangles from then on. Tests that need two converters
    // in a row finish with the first before asking for the second.
    TestConvertor& BoundTo(const std::vector<vorn::sim::ParameterSpec>& parameters)
    {
        m_element = AddCollabElement(parameters);
        m_convertor = std::make_unique<TestConvertor>(m_target, vorn::IParameterDefinitionLibrary::Get(m_collab));
        m_convertor->Bind(m_element);
        return *m_convertor;
    }

    // Not owned here: it points at the element the latest BoundTo added to the collaboration
    // document.
    vorn::IElement* m_element = nullptr;
    // Released by the next BoundTo or with the fixture object, which GoogleTest destroys after
    // TearDown has run.
    std::unique_ptr<TestConvertor> m_convertor;
};

// Construction alone gives a converter no parameters to search. A lookup before binding returns
// null and raises one warning, so a caller that skips the binding step is told rather than
// crashing.
TEST_F(ElementConvertorTest, StepsBeforeBindingFindNothing)
{
    TestConvertor convertor(m_target, vorn::IParameterDefinitionLibrary::Get(m_collab));
    EXPECT_EQ(convertor.GetParameterByStandCode(L"43111117"), nullptr);
    EXPECT_EQ(WarningMessages(), Messages{L"m_pParams为空"});
}

// Separates three outcomes. A floor key with a recorded level gives that level's id, a key without
// one (F9) gives -1, and a code the element lacks gives InvalidID. These are silent, which is why
// the warnings are checked as empty before the null element, the one case that warns, is tried.
TEST_F(ElementConvertorTest, LevelLookupTellsAMissingParameterFromAnUnknownFloor)
{
    const ElementId level = AddLevel(L"F1", L"1F");
    auto& convertor = BoundTo({Text(L"4323231501", L"F1"), Text(L"4323231901", L"F9")});
    EXPECT_EQ(convertor.GetAssociatedLevelId(m_element, L"4323231501"), level);
    EXPECT_EQ(convertor.GetAssociatedLevelId(m_element, L"4323231901"), ElementId::Create(-1));
    EXPECT_EQ(convertor.GetAssociatedLevelId(m_element, L"43311511"), ElementId::InvalidID);
    EXPECT_TRUE(WarningMessages().empty());
    EXPECT_EQ(convertor.GetAssociatedLevelId(nullptr, L"4323231501"), ElementId::InvalidID);
    EXPECT_EQ(WarningMessages(), Messages{L"pCollabrationElement为空"});
}

// One grade code and what the caller's grade must be afterwards, when it was C60 beforehand.
struct GradeCase
{
    const char* Name;
    std::optional<std::wstring> Code; // nullopt: no grade parameter
    kv::ConcreteStrengthGradeType Expected;
    Messages Warnings;
};

class ConcreteGradeTest : public ElementConvertorTest, public ::testing::WithParamInterface<GradeCase>
{
};

// The caller's grade starts at C60, which is neither the fallback C30 nor the result of a code in
// the cases. A result of C60 therefore means the step left the variable alone, and C30 means it
// wrote the fallback.
TEST_P(ConcreteGradeTest, GradeIsReplacedOnlyWhenTheElementNamesOne)
{
    std::vector<vorn::sim::ParameterSpec> parameters;
    // An absent parameter and one with an empty text are different inputs: the first raises a
    // warning, the second does not, though both keep the caller's grade.
    if (GetParam().Code)
        parameters.push_back(Text(L"18500000", *GetParam().Code));
    auto& convertor = BoundTo(parameters);
    kv::ConcreteStrengthGradeType grade = kv::CSG_C60;
    convertor.GetConcreteType(grade);
    EXPECT_EQ(grade, GetParam().Expected);
    EXPECT_EQ(WarningMessages(), GetParam().Warnings);
}

// A code outside the table, 18509000, overwrites C60 with C30 without a warning. The lambda at the
// end turns Name into the test's suffix, so names must be unique within the table and made of
// letters, digits or underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(
    Grades, ConcreteGradeTest,
    ::testing::Values(GradeCase{"C20", L"18502000", kv::CSG_C20, {}}, GradeCase{"C80", L"18508000", kv::CSG_C80, {}},
                      GradeCase{"OutsideTheTable", L"18509000", kv::CSG_C30, {}},
                      GradeCase{"EmptyKeepsTheCallers", L"", kv::CSG_C60, {}},
                      GradeCase{"MissingKeepsTheCallers", std::nullopt, kv::CSG_C60, {L"concreteTypeParam为空"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The step appends and does not clear. The point (1,2,3) already in the list stays at index 0, and
// the two ends of the line follow as points 1 and 2 with a Z of 0, since the text is
// two-dimensional.
TEST_F(ElementConvertorTest, PositionCurveAppendsTheEndsOfALine)
{
    auto& convertor = BoundTo({Text(L"43231321", L"Line2d((0,0),(6000,0))")});
    std::vector<vorn::Vector3d> points = {vorn::Vector3d(1, 2, 3)};
    ASSERT_TRUE(convertor.GetPositionCurve(points));
    ASSERT_EQ(points.size(), 3u);
    EXPECT_EQ(points[1], vorn::Vector3d(0, 0, 0));
    EXPECT_EQ(points[2], vorn::Vector3d(6000, 0, 0));
}

// Of the three points in the arc's text only the first two come back. The third, (3000,1500), is
// dropped without a warning, so a curved element is placed along the straight line from (0,0) to
// (6000,0).
TEST_F(ElementConvertorTest, AnArcGivesItsChord)
{
    auto& convertor = BoundTo({Text(L"43231321", L"Arc2d((0,0),(6000,0),(3000,1500))")});
    std::vector<vorn::Vector3d> points;
    ASSERT_TRUE(convertor.GetPositionCurve(points));
    EXPECT_EQ(points, (std::vector<vorn::Vector3d>{{0, 0, 0}, {6000, 0, 0}}));
}

// Carries a whole parameter specification rather than a text, because the NotValid case needs the
// flag that marks a parameter as present but not valid.
struct CurveFailureCase
{
    const char* Name;
    std::optional<vorn::sim::ParameterSpec> Parameter;
    Messages Warnings;
};

class PositionCurveFailureTest : public ElementConvertorTest, public ::testing::WithParamInterface<CurveFailureCase>
{
};

// On failure the step returns false and adds nothing, so a caller's earlier points survive. The
// list starts with one point to make that visible: a step that cleared it or added half a line
// would change the count.
TEST_P(PositionCurveFailureTest, NoCurveLeavesThePointsAlone)
{
    std::vector<vorn::sim::ParameterSpec> parameters;
    if (GetParam().Parameter)
        parameters.push_back(*GetParam().Parameter);
    auto& convertor = BoundTo(parameters);
    std::vector<vorn::Vector3d> points = {vorn::Vector3d(1, 2, 3)};
    EXPECT_FALSE(convertor.GetPositionCurve(points));
    EXPECT_EQ(points.size(), 1u);
    EXPECT_EQ(WarningMessages(), GetParam().Warnings);
}

// Two kinds of failure are told apart by the warnings. A missing or invalid parameter is silent,
// as if the element had no curve. A valid parameter whose text gives no curve, be it a point, a
// cut-off line, plain numbers or nothing, raises the same single warning.
INSTANTIATE_TEST_SUITE_P(
    Texts, PositionCurveFailureTest,
    ::testing::Values(CurveFailureCase{"Missing", std::nullopt, {}},
                      CurveFailureCase{
                          "NotValid", vorn::sim::ParameterSpec::ByCode(L"43231321", L"Line2d((0,0),(1,0))", false), {}},
                      CurveFailureCase{"APoint", Text(L"43231321", L"Point3d((1,2,3))"), {L"wallCurve为空"}},
                      CurveFailureCase{"Malformed", Text(L"43231321", L"Line2d((0,0),(6000,"), {L"wallCurve为空"}},
                      CurveFailureCase{"NotGeometry", Text(L"43231321", L"0,0 6000,0"), {L"wallCurve为空"}},
                      CurveFailureCase{"Empty", Text(L"43231321", L""), {L"wallCurve为空"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Negated in the case table for the text "-inf", which is read as a value and not refused.
const double kInfinity = std::numeric_limits<double>::infinity();

// A placement text and the origin it must give. The member Text hides the helper of that name only
// inside this struct, so the test body can still call the helper.
struct PlacementCase
{
    const char* Name;
    std::wstring Text;
    vorn::Vector3d Expected;
};

class PositionPointTest : public ElementConvertorTest, public ::testing::WithParamInterface<PlacementCase>
{
};

// The point starts at (9,9,9) so that a coordinate the step leaves unwritten would show. The
// German locale is set after the element is built and lasts to the end of the body, so the reading
// runs under a decimal comma and must still take "200.5" as 200.5. The result is true even for a
// text of another shape, since it reports that a valid placement parameter exists, not that its
// text could be read.
TEST_P(PositionPointTest, TheOriginIsReadWhateverTheProcessLocaleAndAnyPresentPlacementCounts)
{
    auto& convertor = BoundTo({Text(L"43231311", GetParam().Text)});
    vorn::Vector3d point(9, 9, 9);
    kvtest::DecimalCommaLocale comma;
    EXPECT_TRUE(convertor.GetPositionPoint(point));
    EXPECT_EQ(point, GetParam().Expected);
}

// Coordinates are read in order, and those after the point where reading stops are 0: "Origin{X=7
// Y=" gives (7,0,0). A full-width digit after X=4 stops it too, giving (4,0,0), whereas "1e"
// counts as 1 and Y and Z are still read. The value 9007199254740993 is 2^53 + 1, which a double
// cannot hold, so 9007199254740992 is expected. The axes do not change the origin, as Unit and
// Rotated show. The long texts repeat these forms at greater length, where the result must not
// differ.
INSTANTIATE_TEST_SUITE_P(
    Placements, PositionPointTest,
    ::testing::Values(PlacementCase{"Unit",
                                    L"Origin{X=100 Y=200.5 Z=-300},X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},Z{X=0 Y=0 Z=1}",
                                    {100, 200.5, -300}},
                      PlacementCase{"Rotated",
                                    L"Origin{X=100 Y=200.5 Z=-300},X{X=0 Y=1 Z=0},Y{X=-1 Y=0 Z=0},Z{X=0 Y=0 Z=1}",
                                    {100, 200.5, -300}},
                      PlacementCase{"OriginOnly", L"Origin{X=1.5e3 Y=-2 Z=0}", {1500, -2, 0}},
                      PlacementCase{"CutShort", L"Origin{X=7 Y=", {7, 0, 0}},
                      PlacementCase{"OtherShape", L"(1,2,3)", {0, 0, 0}},
                      // Forms a plain reading refuses, read as a scan reads them.
                      PlacementCase{"HexAndSpaces", L"Origin{X=0x10 Y= +2 Z=\t.5}", {16, 2, 0.5}},
                      PlacementCase{"NoSpaces", L"Origin{X=1Y=2Z=3}", {1, 2, 3}},
                      PlacementCase{"ExponentWithoutDigits", L"Origin{X=1e Y=2 Z=3}", {1, 2, 3}},
                      PlacementCase{"NotAscii", L"Origin{X=4 Y=5 Z=6},轴{X=1}", {4, 5, 6}},
                      PlacementCase{"NotAsciiInANumber", L"Origin{X=4\xFF15 Y=5 Z=6}", {4, 0, 0}},
                      PlacementCase{"InfiniteOrigin", L"Origin{X=-inf Y=1 Z=2}", {-kInfinity, 1, 2}},
                      PlacementCase{"WholeNumbers",
                                    L"Origin{X=-0 Y=999999999999999 Z=9007199254740993}",
                                    {-0.0, 999999999999999.0, 9007199254740992.0}},
                      PlacementCase{"NoClosingBrace", L"Origin{X=4 Y=5 Z=-6", {4, 5, -6}},
                      // Longer than a usual placement, read alike.
                      PlacementCase{"LongNumbers",
                                    L"Origin{X=000000000000000000000000000000000000000000000000000000000000001.25 "
                                    L"Y=-0000000000000000000000000000000000000000000000000000000000000000000002 "
                                    L"Z=3.00000000000000000000000000000000000000000000000000000000000000000000},"
                                    L"X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},Z{X=0 Y=0 Z=1}",
                                    {1.25, -2, 3}},
                      PlacementCase{"LongAndScanned",
                                    L"Origin{X=0x10 Y= +2 Z=\t.5},X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},Z{X=0 Y=0 Z=1},"
                                    L"X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},Z{X=0 Y=0 Z=1},X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},"
                                    L"Z{X=0 Y=0 Z=1},X{X=1 Y=0 Z=0}",
                                    {16, 2, 0.5}},
                      PlacementCase{"LongNotAscii",
                                    L"Origin{X=4 Y=5 Z=6},X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},Z{X=0 Y=0 Z=1},"
                                    L"X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},Z{X=0 Y=0 Z=1},X{X=1 Y=0 Z=0},Y{X=0 Y=1 Z=0},"
                                    L"Z{X=0 Y=0 Z=1},X{X=1 Y=0 Z=0},轴{X=1}",
                                    {4, 5, 6}}),
    [](const auto& info) { return std::string(info.param.Name); });

// An invalid parameter counts as no placement even though its text is well formed. The step
// returns false and leaves the caller's point as it was, unlike the OtherShape case above, which
// returns true and writes zeros.
TEST_F(ElementConvertorTest, NoPlacementIsFalse)
{
    auto& convertor = BoundTo({vorn::sim::ParameterSpec::ByCode(L"43231311", L"Origin{X=1 Y=2 Z=3}", false)});
    vorn::Vector3d point(9, 9, 9);
    EXPECT_FALSE(convertor.GetPositionPoint(point));
    EXPECT_EQ(point, vorn::Vector3d(9, 9, 9));
}

// The family steps, on a beam-like element.
class FamilyStepTest : public ElementConvertorTest
{
protected:
    // The base runs first because it provides m_target. The transaction is opened on that document
    // before a test body starts, since the family steps change it. A fatal failure here keeps the
    // body from running.
    void SetUp() override
    {
        ElementConvertorTest::SetUp();
        m_transaction = vorn::IUserTransaction::Create(m_target, L"转换", true);
        ASSERT_NE(m_transaction, nullptr);
    }

    // Commits and releases the transaction before the base takes the documents down. The null
    // check serves the test that drops the transaction itself, and also a SetUp that failed to
    // open one.
    void TearDown() override
    {
        if (m_transaction)
            m_transaction->Commit();
        m_transaction.reset();
        ElementConvertorTest::TearDown();
    }

    // The category, family, type and storey an ordinary beam carries. The storey must stay last:
    // StoreyMissesAreTold changes it through back() and removes it through pop_back().
    static std::vector<vorn::sim::ParameterSpec> Beam(const std::wstring& family = L"矩形梁",
                                                      const std::wstring& type = L"300x600")
    {
        return {Text(L"43111117", L"31211900"), Text(L"43111131", family), Text(L"43111133", type),
                Text(L"43311511", L"F1")};
    }

    // The sizes as the family step takes them, keyed by the parameter's uid and written as text.
    // std::to_wstring gives six decimals, so 300 is passed as "300.000000" and has to come back as
    // 300.0.
    static kv::TypeParameterMap Sizes(double width, double height)
    {
        return {{vorn::GetParamDef_RectSectionWidthBuiltInParameter()->GetUid(), std::to_wstring(width)},
                {vorn::GetParamDef_RectSectionHeightBuiltInParameter()->GetUid(), std::to_wstring(height)}};
    }

    // Reads a size through the family type's own parameters. The uid is first translated to an id
    // by the target document's library, because the type is asked by id. A function that returns a
    // value cannot use ASSERT, so a miss is recorded with EXPECT and -1.0 is returned instead of
    // following a null pointer. The family itself must not be null.
    double TypeValue(vorn::IFamily* family, const std::wstring& typeName, const vorn::IParameterDefinition* definition)
    {
        vorn::IFamilyType* type = family->GetFamilyTypeByName(typeName);
        EXPECT_NE(type, nullptr);
        const int id =
            vorn::IParameterDefinitionLibrary::Get(m_target)->GetParameterDefinitionIdByUid(definition->GetUid());
        vorn::IParameter* parameter = type ? type->GetParameterById(id) : nullptr;
        EXPECT_NE(parameter, nullptr);
        return parameter ? parameter->GetValueAsDouble() : -1.0;
    }

    // True while the three ids still hold -1, the value they have before a family step has set
    // them.
    static bool IsPreset(const kv::CommonParameterIds& ids)
    {
        return ids.FamilyId == ElementId::Create(-1) && ids.InstanceTypeId == ElementId::Create(-1) &&
               ids.StoreyId == ElementId::Create(-1);
    }

    // Destroying it without a commit discards the changes made under it, which
    // NothingSurvivesAnUncommittedTransaction relies on.
    vorn::OwnerPtr<vorn::IUserTransaction> m_transaction;
};

// The whole family step on an empty target. The name 矩形梁 maps to 现浇混凝土矩形梁, which the target lacks,
// so the beam creator writes a family document that is loaded. A type is then added with the sizes
// 300 and 600, and the three ids are filled in.
TEST_F(FamilyStepTest, MapsTheFamilyCreatesItFromItsDocumentAndNamesTheType)
{
    const ElementId level = AddLevel(L"F1", L"1F");
    auto& convertor = BoundTo(Beam());
    kv::CommonParameterIds ids;
    convertor.GetCommonParameters(ids, Sizes(300, 600));

    vorn::IFamily* family = vorn::IFamily::GetFamilyByName(m_target, L"现浇混凝土矩形梁");
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(ids.FamilyId, family->GetElementId());
    // The type name keeps the collaboration family's name, not the mapped one, followed by the
    // type and the fixture's project, joined by underscores.
    const std::wstring typeName = L"矩形梁_300x600_示例工程";
    vorn::IElement* instanceType = family->GetInstanceTypeByName(typeName);
    ASSERT_NE(instanceType, nullptr);
    EXPECT_EQ(ids.InstanceTypeId, instanceType->GetElementId());
    EXPECT_EQ(ids.StoreyId, level);
    EXPECT_EQ(TypeValue(family, typeName, vorn::GetParamDef_RectSectionWidthBuiltInParameter()), 300.0);
    EXPECT_EQ(TypeValue(family, typeName, vorn::GetParamDef_RectSectionHeightBuiltInParameter()), 600.0);
    // The streamed text is evaluated only when the expectation fails, so front() is not reached
    // while the list is empty.
    EXPECT_TRUE(WarningMessages().empty()) << vorn::sim::Utf8(WarningMessages().front());
    ASSERT_EQ(kv::sim::FamilyDocuments::Written().size(), 1u);
    EXPECT_EQ(kv::sim::FamilyDocuments::Written()[0].Kind, "beam");
}

// Host and Family differ when the family name is mapped, while Expected is built from Family.
struct TypeNameCase
{
    const char* Name;
    std::wstring Family;
    std::wstring Type;
    std::wstring Host;     // the family the type goes into
    std::wstring Expected; // with the fixture's project
};

// GoogleTest finds this by the argument's type, so it must stay in the same namespace as the
// struct. Without it a failing case would be printed as raw bytes.
void PrintTo(const TypeNameCase& c, std::ostream* out) { *out << c.Name; }

class TypeNameTest : public FamilyStepTest, public ::testing::WithParamInterface<TypeNameCase>
{
};

// The name has to be present twice, as an instance type, whose id is handed back, and as a family
// type, which holds the sizes.
TEST_P(TypeNameTest, TheTypeIsNamedByTheCollaborationFamilyTheTypeAndTheProject)
{
    auto& convertor = BoundTo(Beam(GetParam().Family, GetParam().Type));
    kv::CommonParameterIds ids;
    convertor.GetCommonParameters(ids, Sizes(300, 600));
    vorn::IFamily* family = vorn::IFamily::GetFamilyByName(m_target, GetParam().Host);
    ASSERT_NE(family, nullptr);
    vorn::IElement* instanceType = family->GetInstanceTypeByName(GetParam().Expected);
    ASSERT_NE(instanceType, nullptr);
    EXPECT_EQ(ids.InstanceTypeId, instanceType->GetElementId());
    EXPECT_NE(family->GetFamilyTypeByName(GetParam().Expected), nullptr);
}

// An empty type still gets both underscores, giving 矩形梁__示例工程. The name 梁 is not mapped, so it is
// the host family as well. The type of forty characters shows that a long name is not shortened.
INSTANTIATE_TEST_SUITE_P(
    Names, TypeNameTest,
    ::testing::Values(TypeNameCase{"Mapped", L"矩形梁", L"300x600", L"现浇混凝土矩形梁", L"矩形梁_300x600_示例工程"},
                      TypeNameCase{"EmptyType", L"矩形梁", L"", L"现浇混凝土矩形梁", L"矩形梁__示例工程"},
                      TypeNameCase{"OneCharacterEach", L"梁", L"A", L"梁", L"梁_A_示例工程"},
                      TypeNameCase{"LongType", L"T型梁", std::wstring(40, L'x'), L"现浇混凝土T型梁",
                                   L"T型梁_" + std::wstring(40, L'x') + L"_示例工程"}));

// A family name the map does not know is no error: it becomes the name of the host family, and the
// type is made in it as usual.
TEST_F(FamilyStepTest, ANameOutsideTheMapIsUsedAsItIs)
{
    auto& convertor = BoundTo(Beam(L"异形梁"));
    kv::CommonParameterIds ids;
    convertor.GetCommonParameters(ids, Sizes(200, 400));
    ASSERT_NE(vorn::IFamily::GetFamilyByName(m_target, L"异形梁"), nullptr);
    EXPECT_NE(ids.InstanceTypeId, ElementId::Create(-1));
}

struct CreatorCase
{
    const char* Name;
    const wchar_t* Category;
    const char* Kind; // of the family document written
};

// Derives from the plain fixture without a transaction, since a creator is called directly and
// nothing is loaded into the target.
class FamilyCreatorTest : public ElementConvertorTest, public ::testing::WithParamInterface<CreatorCase>
{
};

// The local converter looks unused, but its constructor registers the creators that
// GetFamilyCreator looks up. The result is checked as non-empty because an empty one is how a
// creator reports failure.
TEST_P(FamilyCreatorTest, EachCategoryWritesTheFamilyDocumentOfItsKind)
{
    TestConvertor convertor(m_target, vorn::IParameterDefinitionLibrary::Get(m_collab));
    const kv::FamilyDocumentCreator creator = kv::GetFamilyCreator(GetParam().Category);
    ASSERT_TRUE(creator);
    EXPECT_FALSE(creator(L"族").empty());
    ASSERT_EQ(kv::sim::FamilyDocuments::Written().size(), 1u);
    EXPECT_EQ(kv::sim::FamilyDocuments::Written()[0].Kind, GetParam().Kind);
}

// The kinds follow the host's terms and not the case names: a slab writes "floor" and a slab
// opening "plate-hole".
INSTANTIATE_TEST_SUITE_P(Categories, FamilyCreatorTest,
                         ::testing::Values(CreatorCase{"Column", L"31211000", "column"},
                                           CreatorCase{"Wall", L"31211300", "wall"},
                                           CreatorCase{"Beam", L"31211900", "beam"},
                                           CreatorCase{"Slab", L"31212200", "floor"},
                                           CreatorCase{"WallOpening", L"31212810", "wall-hole"},
                                           CreatorCase{"SlabOpening", L"31212820", "plate-hole"}),
                         [](const auto& info) { return std::string(info.param.Name); });

using CreatorFunction = std::wstring (*)(const std::wstring&);

// A plain function, so the registry can hold it as a function pointer. Its fixed answer lets the
// test recognise an entry that was left untouched.
std::wstring StubCreator(const std::wstring&) { return L"stub"; }

// A starting state for the registry. Arrange is called without a check, so each case needs a
// callable, even an empty one.
struct RegistrationCase
{
    const char* Name;
    // Changes the registry before a converter is made.
    std::function<void()> Arrange;
};

void PrintTo(const RegistrationCase& c, std::ostream* out) { *out << c.Name; }

class ReRegistrationTest : public ElementConvertorTest, public ::testing::WithParamInterface<RegistrationCase>
{
protected:
    // Undoes the additions, because the registry is shared by the tests that follow. Erasing an
    // absent key does nothing, so this fits the cases that added none. The six standard codes need
    // no care here, as the next converter registers them again.
    void TearDown() override
    {
        // Codes of no category: whatever a case added goes again.
        for (const wchar_t* code : {L"0", L"31211500", L"99"})
            kv::FamilyCreatorRegistry.erase(code);
        ElementConvertorTest::TearDown();
    }
};

// Whatever Arrange did, constructing a converter must put the six creators back and leave foreign
// codes alone.
TEST_P(ReRegistrationTest, EveryConverterRegistersTheSixCreatorsAgainAndLeavesOtherCodes)
{
    GetParam().Arrange();
    TestConvertor convertor(m_target, vorn::IParameterDefinitionLibrary::Get(m_collab));
    using Families = kv::KvBuiltInStructureFamilies;
    const std::pair<const wchar_t*, CreatorFunction> expected[] = {
        {L"31211000", &Families::CreateBuildInRectangleColumnFamilyDocument},
        {L"31211300", &Families::CreateBuiltInWallFamilyDocument},
        {L"31211900", &Families::CreateBuiltInRectBeamFamilyDocument},
        {L"31212200", &Families::CreateBuiltInFloorFamilyDocument},
        {L"31212810", &Families::CreateBuiltInRectWallHoleFamilyDocument},
        {L"31212820", &Families::CreateBuiltInPlateHoleFamilyDocument},
    };
    for (const auto& [code, creator] : expected)
    {
        const auto it = kv::FamilyCreatorRegistry.find(std::wstring(code));
        ASSERT_NE(it, kv::FamilyCreatorRegistry.end()) << code;
        // std::function::target gives null when the held callable is not exactly this function
        // pointer type. A leftover closure is therefore caught by the null check, and a leftover
        // plain function by the comparison after it.
        const CreatorFunction* held = it->second.target<CreatorFunction>();
        ASSERT_NE(held, nullptr) << code;
        EXPECT_EQ(*held, creator) << code;
    }
    // Counts the foreign codes that are present and calls each to see that it is still the stub.
    // With three of them the registry must hold 6 + 3 = 9 entries, and with none exactly 6, so an
    // unexpected code fails the size check.
    std::size_t others = 0;
    for (const auto& [code, creator] : kv::FamilyCreatorRegistry)
        if (code == L"0" || code == L"31211500" || code == L"99")
        {
            ++others;
            EXPECT_EQ(creator(L"族"), L"stub") << code;
        }
    EXPECT_EQ(kv::FamilyCreatorRegistry.size(), 6u + others);
}

// The cases cover an untouched registry, an empty one, entries replaced or missing, and foreign
// codes next to the standard ones.
INSTANTIATE_TEST_SUITE_P(
    Registries, ReRegistrationTest,
    ::testing::Values(RegistrationCase{"AsLeftByTheLastConverter", [] {}},
                      RegistrationCase{"Empty", [] { kv::FamilyCreatorRegistry.clear(); }},
                      RegistrationCase{"OneCodeReplaced", [] { kv::RegisterFamilyCreator(L"31212200", &StubCreator); }},
                      RegistrationCase{"OneCodeHeldByAClosure",
                                       [] {
                                           // A closure has a type of its own, so it tests
                                           // replacement where the held callable is not a function
                                           // pointer.
                                           kv::RegisterFamilyCreator(
                                               L"31211300", [](const std::wstring&) { return std::wstring(L"stub"); });
                                       }},
                      RegistrationCase{"OneCodeMissing", [] { kv::FamilyCreatorRegistry.erase(L"31211900"); }},
                      RegistrationCase{"FirstAndLastMissing",
                                       [] {
                                           // These two are the lowest and the highest of the six
                                           // codes in string order, so the gaps lie at both ends.
                                           kv::FamilyCreatorRegistry.erase(L"31211000");
                                           kv::FamilyCreatorRegistry.erase(L"31212820");
                                       }},
                      RegistrationCase{"OtherCodesBetweenAndAround",
                                       [] {
                                           // In string order "0" comes before the six codes,
                                           // "31211500" falls between wall and beam, and "99"
                                           // comes after them.
                                           kv::RegisterFamilyCreator(L"0", &StubCreator);
                                           kv::RegisterFamilyCreator(L"31211500", &StubCreator);
                                           kv::RegisterFamilyCreator(L"99", &StubCreator);
                                       }}),
    [](const auto& info) { return std::string(info.param.Name); });

// The wall type code and the family it must lead to, written without the translation marker.
struct WallRuleCase
{
    const char* Name;
    std::wstring WallType;
    std::wstring Family;
};

class WallRuleTest : public FamilyStepTest, public ::testing::WithParamInterface<WallRuleCase>
{
};

// The element calls itself 砌体墙 in every case, yet the wall type code decides the family. The
// marker shows that the chosen name goes through translation: with "@" set, the family has to be
// found as "@" plus the name.
TEST_P(WallRuleTest, TheWallTypeChoosesTheTranslatedFamily)
{
    vorn::sim::Host::SetTranslationMarker(L"@");
    auto& convertor =
        BoundTo({Text(L"43111117", L"31211300"), Text(L"43111131", L"砌体墙"), Text(L"43511315", GetParam().WallType),
                 Text(L"43111133", L"200"), Text(L"43311511", L"F1")});
    kv::CommonParameterIds ids;
    convertor.GetCommonParameters(ids, {{vorn::GetParamDef_CoreThicknessBuiltInParameter()->GetUid(), L"200"}});
    EXPECT_NE(vorn::IFamily::GetFamilyByName(m_target, L"@" + GetParam().Family), nullptr);
    EXPECT_EQ(vorn::IFamily::GetFamilyByName(m_target, L"基本砌体墙"), nullptr);
}

// Code 4351131501 gives the shear wall family. The masonry code and an empty text both give 基本其它墙,
// so an empty wall type is accepted, whereas a missing one stops the step.
INSTANTIATE_TEST_SUITE_P(Walls, WallRuleTest,
                         ::testing::Values(WallRuleCase{"Shear", L"4351131501", L"基本剪力墙"},
                                           WallRuleCase{"Masonry", L"4351131503", L"基本其它墙"},
                                           WallRuleCase{"Empty", L"", L"基本其它墙"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The parameters must carry the step as far as the failure the case is about, or an earlier stop
// would raise another warning. Arrange may be left null.
struct StopCase
{
    const char* Name;
    std::vector<vorn::sim::ParameterSpec> Parameters;
    std::function<void()> Arrange;
    Messages Warnings;
};

class FamilyStepStopTest : public FamilyStepTest, public ::testing::WithParamInterface<StopCase>
{
};

// A stop before the family exists must leave the three ids at their preset value, so a caller
// cannot mistake a partial result for a usable one. Exactly one warning names the reason.
TEST_P(FamilyStepStopTest, AFailureBeforeTheFamilyLeavesEveryIdPreset)
{
    // Calling an empty std::function throws, hence the check. The failure is arranged before the
    // step runs, as it takes effect on the next creation or load.
    if (GetParam().Arrange)
        GetParam().Arrange();
    auto& convertor = BoundTo(GetParam().Parameters);
    kv::CommonParameterIds ids;
    convertor.GetCommonParameters(ids, Sizes(300, 600));
    EXPECT_TRUE(IsPreset(ids));
    EXPECT_EQ(WarningMessages(), GetParam().Warnings);
}

// The cases go through the stops in turn: category, family name, wall type, creator, family
// document, loading. For a document that does not load, the warning is the host's own message and
// not a text of the converter.
INSTANTIATE_TEST_SUITE_P(
    Stops, FamilyStepStopTest,
    ::testing::Values(
        StopCase{"NoCategory", {Text(L"43111131", L"矩形梁")}, nullptr, {L"opCategoryParam为空"}},
        StopCase{"NoFamilyName", {Text(L"43111117", L"31211900")}, nullptr, {L"familyParam为空"}},
        StopCase{"WallWithoutWallType",
                 {Text(L"43111117", L"31211300"), Text(L"43111131", L"剪力墙"), Text(L"43111133", L"200")},
                 nullptr,
                 {L"wallTypeParam为空"}},
        StopCase{"NoCreatorForTheCategory",
                 {Text(L"43111117", L"33333333"), Text(L"43111131", L"轴网"), Text(L"43111133", L"A")},
                 nullptr,
                 {L"族创建函数为空"}},
        StopCase{"CreatorWritesNothing",
                 {Text(L"43111117", L"31211900"), Text(L"43111131", L"矩形梁"), Text(L"43111133", L"300x600")},
                 [] { kv::sim::FamilyDocuments::SetCreatorsFail(true); },
                 {L"无法创建对应的族文档"}},
        StopCase{"FamilyDocumentDoesNotLoad",
                 {Text(L"43111117", L"31211900"), Text(L"43111131", L"矩形梁"), Text(L"43111133", L"300x600")},
                 [] { vorn::sim::Model::FailNextFamilyLoad(L"族文件已损坏"); },
                 {L"族文件已损坏"}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Both beams have the type text 300x600 and so the same type name, although the second asks for
// 350 by 700. The type is found by name and handed back unchanged, so the width stays 300. No
// second family document is written either.
TEST_F(FamilyStepTest, AnExistingTypeIsReusedWithoutRewritingIt)
{
    kv::CommonParameterIds first;
    BoundTo(Beam()).GetCommonParameters(first, Sizes(300, 600));
    kv::CommonParameterIds second;
    BoundTo(Beam()).GetCommonParameters(second, Sizes(350, 700));

    vorn::IFamily* family = vorn::IFamily::GetFamilyByName(m_target, L"现浇混凝土矩形梁");
    ASSERT_NE(family, nullptr);
    EXPECT_EQ(family->GetFamilyTypes().size(), 2u); // the template and the one made
    EXPECT_EQ(TypeValue(family, L"矩形梁_300x600_示例工程", vorn::GetParamDef_RectSectionWidthBuiltInParameter()),
              300.0);
    EXPECT_EQ(second.InstanceTypeId, family->GetInstanceTypeByName(L"矩形梁_300x600_示例工程")->GetElementId());
    EXPECT_EQ(kv::sim::FamilyDocuments::Written().size(), 1u);
}

// The family is already in the target but has no type to serve as a template. The step has set the
// family id by then and stops before the type and the storey, so those two stay at -1.
TEST_F(FamilyStepTest, AFamilyWithoutTypesSetsOnlyTheFamilyId)
{
    vorn::IFamily* family = vorn::sim::Model::AddFamily(m_target, vorn::sim::FamilySpec{L"现浇混凝土矩形梁", {}});
    kv::CommonParameterIds ids;
    BoundTo(Beam()).GetCommonParameters(ids, Sizes(300, 600));
    EXPECT_EQ(ids.FamilyId, family->GetElementId());
    EXPECT_EQ(ids.InstanceTypeId, ElementId::Create(-1));
    EXPECT_EQ(ids.StoreyId, ElementId::Create(-1));
    EXPECT_EQ(WarningMessages(), (Messages{L"familyTypes为空", L"familyTypeName为空"}));
}

// The only type of this family has a width but no height. Since the sizes ask for both, no type is
// added at all, rather than one with the height left out, and the count stays at 1.
TEST_F(FamilyStepTest, ATemplateLackingAMappedParameterAddsNoType)
{
    vorn::IFamily* family = vorn::sim::Model::AddFamily(
        m_target,
        vorn::sim::FamilySpec{L"现浇混凝土矩形梁",
                              {{L"默认",
                                {vorn::sim::ParameterSpec::ByUid(
                                    vorn::GetParamDef_RectSectionWidthBuiltInParameter()->GetUid(), 100.0)}}}});
    kv::CommonParameterIds ids;
    BoundTo(Beam()).GetCommonParameters(ids, Sizes(300, 600));
    EXPECT_EQ(WarningMessages(), (Messages{L"构造族中缺少类型参数", L"familyTypeName为空"}));
    EXPECT_EQ(family->GetFamilyTypes().size(), 1u);
    EXPECT_EQ(ids.InstanceTypeId, ElementId::Create(-1));
}

// Both ways to miss a storey leave its id at -1, but only the absent parameter warns. The type is
// still resolved, so a storey miss does not undo the work before it.
TEST_F(FamilyStepTest, StoreyMissesAreTold)
{
    // The level map lives as long as the process: a key no test records.
    auto parameters = Beam();
    parameters.back() = Text(L"43311511", L"F-never-imported");
    kv::CommonParameterIds unknownFloor;
    BoundTo(parameters).GetCommonParameters(unknownFloor, Sizes(300, 600));
    EXPECT_EQ(unknownFloor.StoreyId, ElementId::Create(-1));
    EXPECT_TRUE(WarningMessages().empty());

    parameters.pop_back(); // no storey
    kv::CommonParameterIds noStorey;
    BoundTo(parameters).GetCommonParameters(noStorey, Sizes(300, 600));
    EXPECT_NE(noStorey.InstanceTypeId, ElementId::Create(-1));
    EXPECT_EQ(noStorey.StoreyId, ElementId::Create(-1));
    EXPECT_EQ(WarningMessages(), Messages{L"storeyParam为空"});
}

// A type parameter is set through an element, so the test first places an instance of the new type
// in the target. The 450 is then read back from the family type by name, which shows the write
// reached the type and not just the instance.
TEST_F(FamilyStepTest, TypeParametersReachTheTypeOfAnElement)
{
    kv::CommonParameterIds ids;
    auto& convertor = BoundTo(Beam());
    convertor.GetCommonParameters(ids, Sizes(300, 600));
    vorn::sim::ElementSpec beam;
    beam.Kind = vorn::sim::ElementKind::Instance;
    beam.TypeId = ids.InstanceTypeId;
    vorn::IElement* instance = vorn::sim::Model::AddElement(m_target, beam);

    convertor.SetTypeParameters(instance, vorn::GetParamDef_RectSectionWidthBuiltInParameter()->GetUid(), 450.0);
    vorn::IFamily* family = vorn::IFamily::GetFamilyByName(m_target, L"现浇混凝土矩形梁");
    EXPECT_EQ(TypeValue(family, L"矩形梁_300x600_示例工程", vorn::GetParamDef_RectSectionWidthBuiltInParameter()),
              450.0);

    // A beam type has no core thickness, so this raises a warning and changes nothing. The null
    // element after it raises a warning of its own.
    convertor.SetTypeParameters(instance, vorn::GetParamDef_CoreThicknessBuiltInParameter()->GetUid(), 200.0);
    convertor.SetTypeParameters(nullptr, vorn::GetParamDef_CoreThicknessBuiltInParameter()->GetUid(), 200.0);
    EXPECT_EQ(WarningMessages(), (Messages{L"opParam为空", L"element为空"}));
}

// Dropping the transaction without a commit takes the loaded family away again. The last check
// shows that none of the step's changes were made outside a transaction. TearDown then finds the
// pointer null and skips the commit.
TEST_F(FamilyStepTest, NothingSurvivesAnUncommittedTransaction)
{
    kv::CommonParameterIds ids;
    BoundTo(Beam()).GetCommonParameters(ids, Sizes(300, 600));
    m_transaction.reset();
    EXPECT_EQ(vorn::IFamily::GetFamilyByName(m_target, L"现浇混凝土矩形梁"), nullptr);
    EXPECT_TRUE(vorn::sim::Model::UntransactedChanges().empty());
}

} // namespace
