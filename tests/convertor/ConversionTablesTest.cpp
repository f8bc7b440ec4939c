/*
 * Pins down how the kv conversion tables and text helpers treat ordinary, malformed and repeated
 * input. Most tests reach one shared tables object through Tables(), so marks and records outlive
 * the test that wrote them; tests therefore use their own keys or clear a map first. Number and
 * grade texts run as parameter lists, while the project name test logs in first.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "CollabFixture.h"
#include "Convertor/KvCollabrationFamilyTables.h"
#include "Convertor/KvCollabrationStringUtils.h"
#include "ConvertorFixture.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "KvCollabrationTextLess.h"
#include "vorn/StringUtil.h"
#include "wyd/CollaborationProject.h"
#include "wyd/sim/Platform.h"

namespace {

using kv::KvCollabrationDocConvertorMapDatas;
using vorn::ElementId;

KvCollabrationDocConvertorMapDatas& Tables() { return KvCollabrationDocConvertorMapDatas::GetInstance(); }

// Both parsers read the same text, yet the expected values can differ: L"1e3" is 1000.0 as a
// double but 1 as an integer, whose reading stops at the e.
struct NumberCase
{
    const wchar_t* Text;
    double Double;
    int64_t Int64;
};

class NumberTextTest : public ::testing::TestWithParam<NumberCase>
{
};

TEST_P(NumberTextTest, ReadsTheLeadingNumberOfTheTrimmedTextWhateverTheProcessLocale)
{
    // Stays in force for both calls below and restores the old locale on leaving the test. A
    // parser that obeyed it would stop at the point in 3.5 and give 3.0.
    kvtest::DecimalCommaLocale comma;
    EXPECT_EQ(kv::StringToDouble(GetParam().Text), GetParam().Double);
    EXPECT_EQ(kv::StringToInt64(GetParam().Text), GetParam().Int64);
}

// Out-of-range values clamp: 1e400 gives the largest double and -99999999999999999999 the lowest
// int64_t, while 1e-400 drops to zero. A bare exponent spoils the double, so 1e gives 0.0, whereas
// 1e5e still gives 1e5.
INSTANTIATE_TEST_SUITE_P(
    Texts, NumberTextTest,
    ::testing::Values(NumberCase{L" 3.5 ", 3.5, 3}, NumberCase{L"1e3", 1000.0, 1}, NumberCase{L"12abc", 12.0, 12},
                      NumberCase{L"abc", 0.0, 0}, NumberCase{L"", 0.0, 0}, NumberCase{L"   ", 0.0, 0},
                      NumberCase{L"  42", 42.0, 42}, NumberCase{L"-7", -7.0, -7}, NumberCase{L"4.9", 4.9, 4},
                      NumberCase{L"x1", 0.0, 0}, NumberCase{L"+200.5", 200.5, 200}, NumberCase{L"\t-0.25\n", -0.25, 0},
                      NumberCase{L"9223372036854775807", 9223372036854775807.0, INT64_C(9223372036854775807)},
                      NumberCase{L"700000", 700000.0, 700000}, NumberCase{L"+-5", 0.0, 0}, NumberCase{L"inf", 0.0, 0},
                      NumberCase{L"0x1A", 0.0, 0}, NumberCase{L"1e", 0.0, 1}, NumberCase{L"1e5e", 1e5, 1},
                      NumberCase{L"1e-400", 0.0, 1}, NumberCase{L".5", 0.5, 0},
                      NumberCase{L"1e400", std::numeric_limits<double>::max(), 1},
                      NumberCase{L"-99999999999999999999", -1e20, std::numeric_limits<int64_t>::lowest()}));

TEST(PlacementOriginTest, AMinusZeroStaysNegativeInWideAndNarrowText)
{
    const vorn::Vector3d wide = kv::ScanPlacementOrigin(std::wstring(L"Origin{X=-0 Y=0 Z=-0.0}"));
    const vorn::Vector3d narrow = kv::ScanPlacementOrigin(std::string("Origin{X=-0 Y=0 Z=-0.0}"));
    for (const vorn::Vector3d& point : {wide, narrow})
    {
        // signbit is needed because -0.0 == 0.0 holds, so an equality check would pass even with
        // the sign lost.
        EXPECT_TRUE(std::signbit(point.X()));
        EXPECT_FALSE(std::signbit(point.Y()));
        EXPECT_TRUE(std::signbit(point.Z()));
    }
}

struct GradeCase
{
    const wchar_t* Code;
    kv::ConcreteStrengthGradeType Grade;
};

class GradeTableTest : public ::testing::TestWithParam<GradeCase>
{
};

TEST_P(GradeTableTest, OnlyExactCodesMatch)
{
    EXPECT_EQ(Tables().GetConcreteGradeByCollabrationString(GetParam().Code), GetParam().Grade);
}

// An unmatched code falls back to C30: the empty text, a trailing space, a missing digit and
// 18508500, one step past C80. C30 alone therefore does not tell a match from a miss.
INSTANTIATE_TEST_SUITE_P(Codes, GradeTableTest,
                         ::testing::Values(GradeCase{L"18501500", kv::CSG_C15}, GradeCase{L"18502000", kv::CSG_C20},
                                           GradeCase{L"18505500", kv::CSG_C55}, GradeCase{L"18508000", kv::CSG_C80},
                                           GradeCase{L"18503000", kv::CSG_C30}, GradeCase{L"", kv::CSG_C30},
                                           GradeCase{L"18501500 ", kv::CSG_C30}, GradeCase{L"1850150", kv::CSG_C30},
                                           GradeCase{L"18508500", kv::CSG_C30}));

TEST(GradeTableTest, EveryStepOf500IsTheNextGrade)
{
    // Also ties the enum's numbers to the codes: grade 1 gives 18501500, which is CSG_C15 above,
    // and grade 14 gives 18508000, CSG_C80.
    for (int grade = 1; grade <= 14; ++grade)
    {
        const std::wstring code = std::to_wstring(18501000 + 500 * grade);
        EXPECT_EQ(Tables().GetConcreteGradeByCollabrationString(code), grade);
    }
}

TEST(LevelMapTest, EmptyOrUnknownKeysGiveMinusOneAndTheLastMarkWins)
{
    Tables().MarkCollabrationLevelToCurLevel(L"", ElementId::Create(5));
    EXPECT_EQ(Tables().GetElementIdByCollabrationLevel(L""), ElementId::Create(-1));
    // A missing level is id -1, which is not InvalidID, so a caller that compares the result with
    // InvalidID would miss it.
    EXPECT_NE(Tables().GetElementIdByCollabrationLevel(L"never"), ElementId::InvalidID);
    EXPECT_EQ(Tables().GetElementIdByCollabrationLevel(L"never"), ElementId::Create(-1));

    Tables().MarkCollabrationLevelToCurLevel(L"F1", ElementId::Create(10));
    Tables().MarkCollabrationLevelToCurLevel(L"F1", ElementId::Create(11));
    EXPECT_EQ(Tables().GetElementIdByCollabrationLevel(L"F1"), ElementId::Create(11));
}

TEST(HostElementMapTest, UnrecordedIdsGiveInvalidIdAndClearingKeepsTheLevels)
{
    Tables().MarkCollabrationLevelToCurLevel(L"F2", ElementId::Create(20));
    // Needs a parent map without id 7, and the size check further down needs it empty at the
    // start.
    EXPECT_EQ(Tables().GetHoleParentElementId(ElementId::Create(7)), ElementId::InvalidID);
    Tables().SetParentElementIds(ElementId::Create(7), ElementId::Create(100));
    Tables().SetParentElementIds(ElementId::Create(7), ElementId::Create(101));
    Tables().SetParentElementIds(ElementId::Create(-3), ElementId::Create(102));
    EXPECT_EQ(Tables().GetHoleParentElementId(ElementId::Create(7)), ElementId::Create(101));
    // Three calls leave two entries, as id 7 was set twice; the map is ordered by id, so -3 comes
    // first.
    EXPECT_EQ(Tables().GetParentElementIds().size(), 2u);
    EXPECT_EQ(Tables().GetParentElementIds().begin()->first, ElementId::Create(-3));

    // The getter hands out the live map, so clearing it empties the table itself; level marks are
    // kept apart and survive.
    Tables().GetParentElementIds().clear();
    EXPECT_EQ(Tables().GetHoleParentElementId(ElementId::Create(7)), ElementId::InvalidID);
    EXPECT_EQ(Tables().GetElementIdByCollabrationLevel(L"F2"), ElementId::Create(20));
}

TEST(DatasetRecordMapTest, TheLastRecordForAnIdWins)
{
    Tables().ClearDatasetInfoMap();
    auto first = std::make_shared<wyd::DatasetInfo>();
    first->Id = "数据集-1";
    first->Name = L"first";
    auto second = std::make_shared<wyd::DatasetInfo>(*first);
    second->Name = L"second";
    Tables().AddDatasetInfoToMap(first);
    Tables().AddDatasetInfoToMap(second);
    ASSERT_EQ(Tables().GetDatasetInfoMap().size(), 1u);
    // Id is narrow text and the lookup key wide, so a non-ASCII id also checks the conversion
    // between them. The ASSERT guards the dereference below.
    ASSERT_NE(Tables().FindDatasetInfo(L"数据集-1"), nullptr);
    EXPECT_EQ(Tables().FindDatasetInfo(L"数据集-1")->Name, L"second");
    EXPECT_EQ(Tables().FindDatasetInfo(L"数据集-2"), nullptr);
    Tables().ClearDatasetInfoMap();
    EXPECT_EQ(Tables().FindDatasetInfo(L"数据集-1"), nullptr);
}

class ProjectNameTest : public kvtest::CollabFixture
{
};

TEST_F(ProjectNameTest, AProjectThatCannotBeLoadedKeepsTheEarlierName)
{
    // P2 is listed but marked as not open, and nope is not listed at all, so two ways of failing
    // to load are covered.
    kvtest::UseAccount(L"zhao.liu", L"pw", R"([{"id":"P1","name":"一号楼"},{"id":"P2","name":"二号楼"}])",
                       R"([{"project":"P1"},{"project":"P2","open":false}])");
    ASSERT_TRUE(kvtest::LogInDirectly(L"zhao.liu", L"pw"));
    Tables().SetProjectName(L"P1");
    EXPECT_EQ(Tables().GetProjectName(), L"一号楼");
    Tables().SetProjectName(L"P2");
    Tables().SetProjectName(L"nope");
    EXPECT_EQ(Tables().GetProjectName(), L"一号楼");
    const auto warnings = vorn::sim::Host::DebugWarnings();
    // One warning for each failed name and none for P1. The ASSERT ends the test before
    // warnings[0] could be read from an empty list.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_EQ(warnings[0].Message, L"pProject为空");
    EXPECT_EQ(warnings[0].Function, "kv::KvCollabrationDocConvertorMapDatas::SetProjectName");
}

TEST(TextOrderTest, TheTablesOrderTheirKeysAsTheStandardLessDoes)
{
    // Prefixes, one unit apart, code units on both sides of 0x8000 and of
    // 0x10000, the empty text.
    const std::wstring texts[] = {L"",        L"F",        L"F1",        L"F10",         L"F2",
                                  L"f1",      L"18503000", L"185030001", L"18503001",    L"剪力墙",
                                  L"剪力墙_", L"砌体墙",   L"\u7fff",    L"\U0001F600x", L"\U0010FFFF"};
    // Every pair is tried both ways round and each text against itself, so equal texts must give
    // false. F10 sorts before F2, because 1 is less than 2 at the second unit.
    const kv::TextLess less;
    for (const std::wstring& a : texts)
        for (const std::wstring& b : texts)
            EXPECT_EQ(less(a, b), std::less<std::wstring>()(a, b))
                << vorn::StringUtil::ToString(a) << " < " << vorn::StringUtil::ToString(b);
}

TEST(FamilyNameMapTest, HoldsTheEighteenNamesAsWritten)
{
    const auto& map = kv::FamilyNameMap;
    EXPECT_EQ(map.size(), 18u);
    // at() throws for a missing key, which fails the test; count() serves for the name that must
    // be absent.
    EXPECT_EQ(map.at(L"矩形梁"), L"现浇混凝土矩形梁");
    EXPECT_EQ(map.at(L"混凝土T型柱"), L"T型柱");
    EXPECT_EQ(map.at(L"混凝土Z型柱"), L"Z型柱");
    EXPECT_EQ(map.at(L"人防门框墙"), L"基本其他墙");
    EXPECT_EQ(map.at(L"挡土墙"), L"基本其他墙");
    EXPECT_EQ(map.count(L"异形柱"), 0u);
}

} // namespace
