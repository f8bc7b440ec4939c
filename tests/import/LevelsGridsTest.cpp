/*
 * Tests how the import turns a project's space tree into levels and its axis curves into grids,
 * along with the utilities that read the tree and make levels. Small functions build the JSON of
 * the tree, Project() stores it in project P1 and logs in, and a test then calls ConvertLevels or
 * ConverGrid. Results come from the simulated host's records, from the warnings, and from shared
 * tables that lead from a floor's key to its level. Scripted comparison answers are used up in
 * processing order, highest floor first, so they must be queued in that order.
 */
#include <functional>

#include <gtest/gtest.h>

#include "ImportFixture.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "KvCollabrationImport.h"
#include "KvCollabrationUtil.h"
#include "kv/sim/LevelsAndGrids.h"
#include "vorn/BuiltInCategories.h"
#include "vorn/Geometry.h"
#include "vorn/Transaction.h"

namespace {

using kv::sim::LevelsAndGrids;
using vorn::ElementId;

// The innermost layer, kind 3. The elevation stays a JSON string, so a test can also pass text
// that is no number. The import multiplies it by 1000: "3.0" becomes 3000.
std::string Floor(const std::string& key, const std::string& name, const std::string& elevation)
{
    return R"({"kind": 3, "id": ")" + key + R"(", "name": ")" + name + R"(", "elevation": ")" + elevation + R"("})";
}

// `floors` is the inside of a JSON array: the caller joins several floors with commas and may put
// null among them. A `kind` other than 2 makes a region that is out of place at its depth.
std::string Region(const std::string& floors, int kind = 2)
{
    return R"({"kind": )" + std::to_string(kind) + R"(, "id": "r", "name": "区", "children": [)" + floors + "]}";
}

std::string Building(const std::string& regions, int kind = 1)
{
    return R"({"kind": )" + std::to_string(kind) + R"(, "id": "b", "name": "楼", "children": [)" + regions + "]}";
}

// The outermost layer. The kinds run 0, 1, 2, 3 from site to floor, and from the second layer down
// an item is checked against the depth at which it stands.
std::string Site(const std::string& buildings)
{
    return R"({"kind": 0, "id": "s", "name": "场地", "children": [)" + buildings + "]}";
}

// Gives each test a target document with one level type and one building, which new levels are
// expected to carry, and a transaction on that document.
class LevelsGridsTest : public kvtest::ImportFixture
{
protected:
    void SetUp() override
    {
        ImportFixture::SetUp();
        m_levelType = LevelsAndGrids::AddLevelType(m_target, L"标高")->GetElementId();
        m_building = LevelsAndGrids::AddBuilding(m_target, L"主楼")->GetElementId();
        m_import.SetMyDocument(m_target);
        m_import.SetProjectId(L"P1");
        m_import.SetProgressDialogCallback([this](int percent) {
            m_reports.push_back(percent);
            return false; // ignored by the grid step
        });
        m_transaction = vorn::IUserTransaction::Create(m_target, L"协同转换", true);
    }

    void TearDown() override
    {
        // Members are destroyed only after TearDown has returned, so without this reset the
        // transaction would outlive the base fixture's clean-up.
        m_transaction.reset();
        ImportFixture::TearDown();
    }

    // The project "P1" with this space configuration and axis grid (JSON
    // texts; empty: none).
    void Project(const std::string& spaces, const std::string& axisGrid = "")
    {
        // An empty argument leaves its key out of the project altogether instead of giving an
        // empty list; the tests for a missing space configuration or axis grid rely on that.
        std::string project = R"({"id": "P1", "name": "工程")";
        if (!spaces.empty())
            project += R"(, "spaces": [)" + spaces + "]";
        if (!axisGrid.empty())
            project += R"(, "axisGrid": {"curves": [)" + axisGrid + "]}";
        project += "}";
        // Two separate lists are needed: the first describes the project, the second ties the user
        // to it.
        kvtest::UseAccount(L"u", L"pw", "[" + project + "]", R"([{"project": "P1"}])");
        ASSERT_TRUE(kvtest::LogInDirectly(L"u", L"pw"));
    }

    // Leads from a floor's key to the level recorded for it. InvalidID is what the tests expect
    // for a floor that ended without a level.
    static ElementId LevelOf(const std::wstring& key)
    {
        return kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetElementIdByCollabrationLevel(key);
    }

    // Lists the grids in the document's order, including those a test placed there before the
    // import.
    std::vector<std::wstring> GridNames() const
    {
        std::vector<std::wstring> names;
        for (const auto& grid : LevelsAndGrids::Grids(m_target))
            names.push_back(grid.Name);
        return names;
    }

    kv::KvCollabrationImport m_import;
    std::vector<int> m_reports;
    ElementId m_levelType;
    ElementId m_building;
    vorn::OwnerPtr<vorn::IUserTransaction> m_transaction;
};

TEST_F(LevelsGridsTest, FloorsBecomeLevelsHighestFirstEachWithAPlanView)
{
    Project(Site(
        Building(Region(Floor("K-A", "A", "3.0") + "," + Floor("K-B", "B", "-0.5") + "," + Floor("K-C", "C", "3.0")))));
    for (int i = 0; i < 3; ++i)
        LevelsAndGrids::ScriptCompareLevel(2); // new levels
    EXPECT_TRUE(m_import.ConvertLevels());

    const auto calls = LevelsAndGrids::CompareLevelCalls();
    ASSERT_EQ(calls.size(), 3u);
    // A and C share the elevation 3.0 and keep their order from the project, while B at -0.5 comes
    // last. A change to the sorting has to keep equal floors in order.
    EXPECT_EQ((std::vector<std::wstring>{calls[0].NameIn, calls[1].NameIn, calls[2].NameIn}),
              (std::vector<std::wstring>{L"A", L"C", L"B"}));
    EXPECT_EQ((std::vector<double>{calls[0].Elevation, calls[1].Elevation, calls[2].Elevation}),
              (std::vector<double>{3000.0, 3000.0, -500.0}));

    const auto levels = LevelsAndGrids::Levels(m_target);
    ASSERT_EQ(levels.size(), 3u);
    for (const auto& level : levels)
    {
        // The level line runs 20000 to either side of the origin along X, at the level's own
        // height.
        EXPECT_EQ(level.Start, vorn::Vector3d(-20000.0, 0, level.Elevation));
        EXPECT_EQ(level.End, vorn::Vector3d(20000.0, 0, level.Elevation));
        EXPECT_EQ(level.Direction, vorn::Vector3d::UnitY);
        EXPECT_EQ(level.LevelType, m_levelType);
        EXPECT_EQ(level.Building, m_building);
    }
    EXPECT_EQ(LevelsAndGrids::PlanViews(m_target).size(), 3u);
    // B was made last and so stands third in the list; its key must lead to that very element.
    EXPECT_EQ(LevelOf(L"K-B"), LevelsAndGrids::Levels(m_target)[2].Element);
    EXPECT_TRUE(WarningMessages().empty());
}

TEST_F(LevelsGridsTest, AnElevationThatIsNoNumberIsZero)
{
    // The text "abc" is read as 0 and the floor still gets its level. No comparison answer is
    // scripted here, and the host's default leads to a new level as well.
    Project(Site(Building(Region(Floor("K-X", "X", "abc")))));
    m_import.ConvertLevels();
    EXPECT_EQ(LevelsAndGrids::Levels(m_target).at(0).Elevation, 0.0);
}

TEST_F(LevelsGridsTest, WrongKindsAndNullItemsAreWarnedWithWhatIsBelowThem)
{
    // The first region holds one good floor, a null and an item of kind 2 where a floor belongs.
    // After it come a null and a region of kind 3, whose floor K-3 is lost with it.
    const std::string building =
        Building(Region(Floor("K-2", "2", "2") + R"(,null,{"kind": 2, "id": "x"})") + ",null," +
                 Region(Floor("K-3", "3", "3"), 3));
    // A region stands where a building belongs, so its floor K-1 is dropped without a warning of
    // its own. The last null is a neighbour of the site, not a child.
    Project(Site(Region(Floor("K-1", "1", "1"), 2) + ",null," + building) + ",null");
    m_import.ConvertLevels();
    // The warnings follow a depth-first walk in the order of the text: the misplaced region, the
    // null beside it, then the inside of the building, and at the end the null next to the site.
    EXPECT_EQ(WarningMessages(),
              (std::vector<std::wstring>{L"第二级应该是Building类型", L"buildingItem为空", L"floorItem为空",
                                         L"第四级应该是floor类型", L"regionItem为空", L"第三级应该是region类型",
                                         L"siteItem为空"}));
    ASSERT_EQ(LevelsAndGrids::Levels(m_target).size(), 1u);
    EXPECT_EQ(LevelsAndGrids::Levels(m_target)[0].Name, L"2");

    // The same tree is read again through the utility, so the warnings of the first reading have
    // to go before the second list is compared.
    vorn::sim::Host::ClearRecords();
    EXPECT_EQ(kv::KvCollabrationUtil::GetAllRvoLevels(L"P1").size(), 1u);
    // The utility words its null warnings differently from ConvertLevels, but the three texts
    // about wrong kinds are the same.
    EXPECT_EQ(WarningMessages(),
              (std::vector<std::wstring>{L"第二级应该是Building类型", L"buildingItem指针为空", L"floorItem指针为空",
                                         L"第四级应该是floor类型", L"regionItem指针为空", L"第三级应该是region类型",
                                         L"siteItem指针为空"}));
}

TEST_F(LevelsGridsTest, WithoutASpaceConfigurationNothingIsMade)
{
    Project("");
    // A project without spaces counts as done, not as failed: the call returns true and leaves one
    // warning.
    EXPECT_TRUE(m_import.ConvertLevels());
    EXPECT_EQ(WarningMessages(), std::vector<std::wstring>{L"pSpaceConfig为空"});
    EXPECT_TRUE(LevelsAndGrids::Levels(m_target).empty());
}

TEST_F(LevelsGridsTest, ANameInUseElsewhereGetsASuffixAndMovesItsLevel)
{
    // The level already bears the suffixed name. Once the floor F1 has become F1_1, this level is
    // found and moved from 100 to 3.6 * 1000 = 3600, and no second one is made.
    LevelsAndGrids::AddLevel(m_target, L"F1_1", 100.0, m_levelType, m_building);
    Project(Site(Building(Region(Floor("K-1", "F1", "3.6") + "," + Floor("K-2", "F2", "7.2")))));
    LevelsAndGrids::ScriptCompareLevel(1); // F2, the higher one, comes first
    LevelsAndGrids::ScriptCompareLevel(1);
    m_import.ConvertLevels();

    const auto moved = LevelsAndGrids::ElevationChanges();
    ASSERT_EQ(moved.size(), 1u);
    EXPECT_EQ(moved[0].Name, L"F1_1");
    EXPECT_EQ(moved[0].To, 3600.0);
    const auto planViews = LevelsAndGrids::PlanViews(m_target);
    // F2_1 had no level yet, so it is made together with a plan view. The moved level gets no
    // view, which leaves one for two floors.
    ASSERT_EQ(planViews.size(), 1u);
    EXPECT_EQ(planViews[0].Name, L"F2_1");
    EXPECT_EQ(LevelOf(L"K-1"), moved[0].Element);
}

class LevelReuseTest : public LevelsGridsTest, public ::testing::WithParamInterface<int>
{
};

// With answers 0 and 3 the import looks for a level that already has the name. The document has
// none, and none is made in its place, so the key leads to InvalidID.
TEST_P(LevelReuseTest, AReusedNameWithoutLevelRecordsNoLevel)
{
    Project(Site(Building(Region(Floor("K-R", "R", "1")))));
    LevelsAndGrids::ScriptCompareLevel(GetParam());
    m_import.ConvertLevels();
    EXPECT_TRUE(LevelsAndGrids::Levels(m_target).empty());
    EXPECT_EQ(LevelOf(L"K-R"), ElementId::InvalidID);
}

INSTANTIATE_TEST_SUITE_P(Answers, LevelReuseTest, ::testing::Values(0, 3));

TEST_F(LevelsGridsTest, WithoutLevelTypesNoLevelIsMadeOrMoved)
{
    vorn::IDocument* bare = vorn::sim::Model::CreateDocument(L"空文档");
    // A level named F1 is put here so that a move would show up in ElevationChanges. The missing
    // level type ends the work on the floor before that point.
    LevelsAndGrids::AddLevel(bare, L"F1", 100.0);
    m_import.SetMyDocument(bare);
    Project(Site(Building(Region(Floor("K-1", "F1", "3.6")))));
    LevelsAndGrids::ScriptCompareLevel(2);
    m_import.ConvertLevels();
    EXPECT_EQ(WarningMessages(), std::vector<std::wstring>{L"一个LevelType也没有"});
    EXPECT_TRUE(LevelsAndGrids::ElevationChanges().empty());
    EXPECT_EQ(LevelOf(L"K-1"), ElementId::InvalidID);
}

TEST_F(LevelsGridsTest, TheNameTheComparisonLeavesIsTheOneUsed)
{
    // AddLevel returns the level, not its element, so the element id is reached through the owner
    // element.
    const ElementId existing = LevelsAndGrids::AddLevel(m_target, L"旧", 0.0, m_levelType, m_building)
                                   ->GetOwnerElement()
                                   ->GetElementId();
    Project(Site(Building(Region(Floor("K-1", "F1", "3.6") + "," + Floor("K-2", "F2", "0")))));
    // The comparison can change the name it is given: F1 becomes G, and answer 1 then adds the
    // suffix to the new name, giving G_1.
    LevelsAndGrids::ScriptCompareLevel(1, L"G"); // F1, the higher one, comes first
    // The second floor's name is changed to that of the existing level, and answer 0 reuses it, so
    // K-2 leads to the element added above.
    LevelsAndGrids::ScriptCompareLevel(0, L"旧");
    m_import.ConvertLevels();
    EXPECT_EQ(LevelsAndGrids::FindLevel(m_target, LevelOf(L"K-1"))->Name, L"G_1");
    EXPECT_EQ(LevelOf(L"K-2"), existing);
}

struct LevelFaultCase
{
    const char* Name;
    // Given the target document; the floor is "F1".
    std::function<void(vorn::IDocument*)> Arrange;
    std::vector<std::wstring> Warnings;
    // A count of 1 means that the level was made before the failing step and stays in the
    // document, although the floor's key does not lead to it.
    size_t Levels; // left in the document
};

class LevelFaultTest : public LevelsGridsTest, public ::testing::WithParamInterface<LevelFaultCase>
{
};

TEST_P(LevelFaultTest, TheFloorIsRecordedWithoutLevel)
{
    GetParam().Arrange(m_target);
    Project(Site(Building(Region(Floor("K-1", "F1", "3.6")))));
    LevelsAndGrids::ScriptCompareLevel(2);
    m_import.ConvertLevels();
    EXPECT_EQ(WarningMessages(), GetParam().Warnings);
    EXPECT_EQ(LevelsAndGrids::Levels(m_target).size(), GetParam().Levels);
    // The same outcome in each case: a failure at any of these stages leaves the key without a
    // level, even where one was made.
    EXPECT_EQ(LevelOf(L"K-1"), ElementId::InvalidID);
}

// Adds an element with nothing but its kind set. The kind decides how far the search for a level
// gets: a plain element already fails as a generic one, a generic element fails later for having
// no level.
vorn::IElement* AddElement(vorn::IDocument* document, vorn::sim::ElementKind kind)
{
    vorn::sim::ElementSpec spec;
    spec.Kind = kind;
    return vorn::sim::Model::AddElement(document, spec);
}

// The plan view and the owner element are asked for after the level is made, so those two cases
// leave one level behind. In the last three the name F1 is tied to an id without an element, to a
// plain element and to a generic element that is no level; each ends in a warning, and no new
// level replaces the wrong entry.
INSTANTIATE_TEST_SUITE_P(
    Faults, LevelFaultTest,
    ::testing::Values(
        LevelFaultCase{"PlanViewRefused", [](vorn::IDocument*) { LevelsAndGrids::SetRefuseAll("plan-view", true); },
                       {L"pPlanView为空"}, 1},
        LevelFaultCase{"LevelRefused", [](vorn::IDocument*) { LevelsAndGrids::SetRefuseAll("level", true); },
                       {L"pLevel为空"}, 0},
        LevelFaultCase{"NoOwnerElement", [](vorn::IDocument*) { LevelsAndGrids::SetLevelOwnerMissing(true); },
                       {L"pOwnerElement为空"}, 1},
        LevelFaultCase{"NameOfNoElement",
                       [](vorn::IDocument* document) {
                           LevelsAndGrids::SetLevelIdByName(document, L"F1", ElementId::Create(987654));
                       },
                       {L"pLevel为空"}, 0},
        LevelFaultCase{"NameOfAPlainElement",
                       [](vorn::IDocument* document) {
                           LevelsAndGrids::SetLevelIdByName(
                               document, L"F1", AddElement(document, vorn::sim::ElementKind::Plain)->GetElementId());
                       },
                       {L"pGenericElement为空"}, 0},
        LevelFaultCase{"NameOfAGenericElementThatIsNoLevel",
                       [](vorn::IDocument* document) {
                           LevelsAndGrids::SetLevelIdByName(
                               document, L"F1", AddElement(document, vorn::sim::ElementKind::Generic)->GetElementId());
                       },
                       {L"pLevel为空"}, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

struct BuildingCase
{
    const char* Name;
    bool NullEntryFirst; // else a document without buildings
    std::wstring Warning;
};

class NoBuildingTest : public LevelsGridsTest, public ::testing::WithParamInterface<BuildingCase>
{
};

// A missing building is warned about but does not stop the floor: the level is made with InvalidID
// as its building, and its key is recorded.
TEST_P(NoBuildingTest, TheLevelIsMadeWithoutBuilding)
{
    vorn::IDocument* document = m_target;
    if (GetParam().NullEntryFirst)
    {
        // The target does have a building, but now a null stands before it. The first entry alone
        // decides, so the building behind it is not used.
        LevelsAndGrids::SetNullEntryFirst(vorn::BuiltInCategoryUniIdentities::BICU_BUILDING, true);
    }
    else
    {
        document = vorn::sim::Model::CreateDocument(L"无楼文档");
        // The new document needs a level type, because without one no level would be made at all.
        LevelsAndGrids::AddLevelType(document, L"标高");
        m_import.SetMyDocument(document);
    }
    Project(Site(Building(Region(Floor("K-1", "F1", "3.6")))));
    m_import.ConvertLevels();
    EXPECT_EQ(WarningMessages(), std::vector<std::wstring>{GetParam().Warning});
    const auto levels = LevelsAndGrids::Levels(document);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(levels[0].Building, ElementId::InvalidID);
    EXPECT_EQ(LevelOf(L"K-1"), levels[0].Element);
}

INSTANTIATE_TEST_SUITE_P(Documents, NoBuildingTest,
                         ::testing::Values(BuildingCase{"NoBuilding", false, L"一个Building也没有"},
                                           BuildingCase{"NullFirst", true, L"pElement为空"}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LevelsGridsTest, TheUtilitiesWarnInTheirOwnWords)
{
    Project("");
    EXPECT_TRUE(kv::KvCollabrationUtil::GetAllRvoLevels(L"P1").empty());
    // RvoLevel is filled in the order key, elevation, name. The document is null here, so the call
    // warns and returns InvalidID.
    EXPECT_EQ(kv::KvCollabrationUtil::CreateLevel(nullptr, kv::RvoLevel{L"k", 0.0, L"n"}), ElementId::InvalidID);
    EXPECT_EQ(WarningMessages(), (std::vector<std::wstring>{L"pSpaceConfig指针为空", L"pDoc指针为空"}));
    EXPECT_EQ(kv::KvCollabrationUtil::GetDefaultBuildingId(m_target), m_building);
    // The elevation reaches the document as it is, 1500. The factor of 1000 applied to a project's
    // floors is not applied here, so a caller passes a converted value.
    const ElementId level = kv::KvCollabrationUtil::CreateLevel(m_target, kv::RvoLevel{L"k", 1500.0, L"L1"});
    EXPECT_EQ(LevelsAndGrids::FindLevel(m_target, level)->Elevation, 1500.0);
}

// Two straight axes of kind 1 and an arc of kind 2 with a third point. The text has no enclosing
// brackets, so a test can put further curves in front of it.
const std::string Axes = R"({"kind": 1, "name": "1", "start": [0, 0], "end": [0, 12000]},
    {"kind": 1, "name": "2", "start": [6000, 0], "end": [6000, 12000]},
    {"kind": 2, "name": "A", "start": [0, 0], "end": [6000, 0], "third": [3000, 1500]})";

TEST_F(LevelsGridsTest, AxesBecomeGridsNamedAsTheyAre)
{
    // The host's default extents reach 1000 beyond the lowest and highest level.
    LevelsAndGrids::AddLevel(m_target, L"L0", -500.0, m_levelType, m_building);
    LevelsAndGrids::AddLevel(m_target, L"L2", 7200.0, m_levelType, m_building);
    Project("", Axes);
    EXPECT_TRUE(m_import.ConverGrid());
    // One report of 10 for the whole step; the callback's answer of false does not stop it.
    EXPECT_EQ(m_reports, std::vector<int>{10});
    EXPECT_EQ(GridNames(), (std::vector<std::wstring>{L"1", L"2", L"A"}));
    const auto grids = LevelsAndGrids::Grids(m_target);
    EXPECT_EQ(grids[0].Curves, std::vector<std::wstring>{L"Line2d((0,0),(0,12000))"});
    // The arc is written as start, end and then the third point, in the order of the JSON keys.
    EXPECT_EQ(grids[2].Curves, std::vector<std::wstring>{L"Arc2d((0,0),(6000,0),(3000,1500))"});
    // The lowest level at -500 less 1000, and below it the highest at 7200 plus 1000.
    EXPECT_EQ(grids[0].VerticalExtents.GetMin(), -1500.0);
    EXPECT_EQ(grids[0].VerticalExtents.GetMax(), 8200.0);
    EXPECT_TRUE(grids[0].StartBubbleVisible);
    EXPECT_TRUE(grids[0].EndBubbleVisible);
    EXPECT_EQ(grids[0].LabelStyle, 0);
}

TEST_F(LevelsGridsTest, OneNameTakenSuffixesEveryGrid)
{
    // The name 1 alone is in use, yet 2 and A get the suffix as well: it is settled once for the
    // whole set of axes, not axis by axis.
    LevelsAndGrids::AddGrid(m_target, L"1");
    Project("", Axes);
    m_import.ConverGrid();
    EXPECT_EQ(GridNames(), (std::vector<std::wstring>{L"1", L"1_1", L"2_1", L"A_1"}));
}

TEST_F(LevelsGridsTest, AGridTheHostRefusesIsLeftOutAndTheNextMade)
{
    // The import passes the empty name on and the host refuses it. The step still returns true and
    // goes on to the second axis.
    Project("", R"({"kind": 1, "name": "", "start": [0, 0], "end": [0, 12000]},
        {"kind": 1, "name": "2", "start": [6000, 0], "end": [6000, 12000]})");
    EXPECT_TRUE(m_import.ConverGrid());
    EXPECT_EQ(GridNames(), std::vector<std::wstring>{L"2"});
    ASSERT_EQ(LevelsAndGrids::Refusals().size(), 1u);
    EXPECT_EQ(LevelsAndGrids::Refusals()[0].Reason, "empty name");
}

TEST_F(LevelsGridsTest, TheProjectsAxisNamesAreNotComparedWithOneAnother)
{
    // Both keep the untaken name, so the host takes only the first.
    Project("", R"({"kind": 1, "name": "1", "start": [0, 0], "end": [0, 12000]},
        {"kind": 1, "name": "1", "start": [6000, 0], "end": [6000, 12000]})");
    m_import.ConverGrid();
    EXPECT_EQ(GridNames(), std::vector<std::wstring>{L"1"});
    ASSERT_EQ(LevelsAndGrids::Refusals().size(), 1u);
    EXPECT_EQ(LevelsAndGrids::Refusals()[0].Reason, "name taken by a grid of the document");
}

struct GateCase
{
    std::vector<std::wstring> Codes;
    // Stands for the return value as well as for whether a report and grids are expected.
    bool Runs;
};

class GridGateTest : public LevelsGridsTest, public ::testing::WithParamInterface<GateCase>
{
};

TEST_P(GridGateTest, OnlyASelectionWithoutTheAxisGridLeavesTheStepOut)
{
    Project("", Axes);
    m_import.SetCategoryCodes(GetParam().Codes);
    EXPECT_EQ(m_import.ConverGrid(), GetParam().Runs);
    EXPECT_EQ(m_reports.empty(), !GetParam().Runs);
    EXPECT_EQ(GridNames().size(), GetParam().Runs ? 3u : 0u);
}

// An empty selection means no restriction, so the step runs. A selection with entries has to
// contain 33333333, whatever else it holds.
INSTANTIATE_TEST_SUITE_P(Selections, GridGateTest,
                         ::testing::Values(GateCase{{L"31211000", L"31211900"}, false}, GateCase{{}, true},
                                           GateCase{{L"31211000", L"33333333"}, true}));

TEST_F(LevelsGridsTest, OddCurvesAreWarnedAndTheRestMade)
{
    // Three odd entries stand before the good axes and leave four warnings, so one entry can be
    // reported at more than one stage.
    Project("", R"(null, {"kind": 3, "name": "X"}, {"kind": 1, "name": "L", "shape": "none"}, )" + Axes);
    EXPECT_TRUE(m_import.ConverGrid());
    EXPECT_EQ(WarningMessages(),
              (std::vector<std::wstring>{L"curve为空", L"opCurve为空", L"pAxisLine为空", L"opCurve为空"}));
    EXPECT_EQ(GridNames(), (std::vector<std::wstring>{L"1", L"2", L"A"}));
}

TEST_F(LevelsGridsTest, AProjectWithoutAxisGridMakesNoGrid)
{
    Project("");
    // Having no axis grid is a success, and progress is still reported. A project that cannot be
    // found makes the step return false.
    EXPECT_TRUE(m_import.ConverGrid());
    EXPECT_EQ(m_reports, std::vector<int>{10});
    EXPECT_TRUE(GridNames().empty());
    m_import.SetProjectId(L"P-unknown");
    EXPECT_FALSE(m_import.ConverGrid());
    EXPECT_EQ(WarningMessages(), std::vector<std::wstring>{L"opProject为空"});
}

} // namespace
