/*
 * Checks the simulated collaboration platform against one JSON store: which projects a user sees
 * or may open, and what their items, packages, spaces, axes and dataset records answer. The
 * fixture loads the store with a password added to each account, and a test logs a user in before
 * it queries through the manager or through ICollaborationProject::Load. Session and store are
 * static platform state, so both decide what a query returns, and a later login replaces the
 * earlier one. Objects already handed out keep reading the store they came from, which the last
 * two tests check across reloads and a reset. Null entries in the store come back as nulls in the
 * same place, so most lists are compared as text with a marker for null.
 */
#include <atomic>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QString>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "wyd/CollaborationProject.h"
#include "wyd/IUserSession.h"
#include "wyd/sim/Platform.h"

namespace {

using Json = nlohmann::ordered_json;
using wyd::sim::Platform;
using ProjectPtr = std::shared_ptr<wyd::ICollaborationProject>;

constexpr int kIterations = 1000;

// Goes through QString to get UTF-8 whatever the width of wchar_t, so the result can be compared
// with the narrow literals in the tables.
std::string Narrow(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }

// Projects in store order: P-DUP (重复一), P-CLOSED, P-DUP (重复二), P-BARE,
// P-OTHER. zhangsan lists P-CLOSED closed; lisi has it both closed and open.
const char* const kStore = R"json({
  "statuses": [ { "text": "编辑中", "value": 1 }, { "text": "已提交", "value": 2 }, { "text": "作废", "value": 9 } ],
  "accounts": [
    { "user": "zhangsan", "projects": [ { "project": "P-DUP" }, { "project": "P-CLOSED", "open": false }, null,
                                         { "project": "P-BARE" }, { "project": "P-DUP" } ] },
    { "user": "lisi", "projects": [ { "project": "P-OTHER" }, { "project": "P-CLOSED", "open": false },
                                     { "project": "P-CLOSED", "open": true } ] },
    { "user": "wangwu" }
  ],
  "projects": [
    { "id": "P-DUP", "name": "重复一",
      "items": [
        { "id": "ITEM-A", "datasets": [
          { "id": "ds-a", "name": "一层柱", "version": -9007199254740993, "creator": "张三", "created": "2024-03-01",
            "status": "已提交", "modifier": "李四", "modified": "2024-03-05" },
          null,
          { "id": "ds-b", "status": "编辑中" } ] },
        null,
        { "id": "ITEM-S", "datasets": [ { "id": "ds-c", "status": "已归档" }, { "id": "ds-e", "status": "已提交 " } ] },
        { "id": "ITEM-A", "datasets": [ { "id": "ds-b", "status": "作废" } ] } ],
      "packages": [
        { "property": { "id": "PK-1", "name": "结构一层", "responsible": "张三", "date": "2024年3月5日" },
          "units": [ { "name": "柱", "datasets": ["ds-a", "ds-unit", "ds-a"] }, null, { "datasets": [] }, { "datasets": ["ds-b"] } ] },
        null,
        { "property": null, "units": [ null ] },
        { "property": { "id": "PK-1", "name": "同号包" } } ],
      "spaces": [
        { "kind": 0, "id": "site", "name": "场地", "children": [
          { "kind": 1, "id": "b1", "name": "1号楼", "children": [
            { "kind": 2, "id": "r1", "children": [
              { "kind": 3, "id": "F1", "name": "1F", "elevation": "3.0" },
              null,
              { "kind": 3, "id": "F2", "name": "2F", "elevation": "abc", "children": [ { "kind": 3, "id": "deep" } ] } ] } ] },
          null,
          { "kind": 7, "name": "错层", "elevation": "-0.5" } ] },
        null ],
      "axisGrid": { "curves": [
        { "kind": 1, "name": "1", "start": [0, 0.5], "end": [-1e3, 24000] },
        { "kind": 2, "name": "A", "start": [1, 2], "end": [12000, 0], "third": [6000, 1500.25] },
        { "kind": 3, "name": "X" },
        null,
        { "kind": 1, "name": "无形", "shape": "none" },
        { "kind": 2, "name": "直弧", "shape": "line", "start": [5, 6], "end": [7, 8] },
        { "kind": 1, "name": "弧线", "shape": "arc", "start": [9, 10], "end": [11, 12], "third": [13, 14] },
        { "kind": 255, "name": "怪", "shape": "line", "start": [-1, -2], "end": [-3, -4] } ] } },
    { "id": "P-CLOSED", "name": "无权限",
      "items": [ { "id": "ITEM-C", "datasets": [ { "id": "ds-closed", "status": "已提交" } ] } ],
      "packages": [ { "property": { "id": "PK-C" }, "units": [ { "datasets": ["ds-closed-unit"] } ] } ],
      "spaces": [], "axisGrid": { "curves": [] } },
    { "id": "P-DUP", "name": "重复二",
      "items": [ { "id": "ITEM-A", "datasets": [ { "id": "ds-d" } ] } ],
      "packages": [ { "property": { "id": "PK-2" }, "units": [ { "datasets": ["ds-dup-unit"] } ] } ] },
    { "id": "P-BARE", "name": "空项目" },
    { "id": "P-OTHER", "name": "别人的",
      "items": [ { "id": "ITEM-O", "datasets": [ { "id": "ds-c", "status": "已提交" }, { "id": "ds-other" } ] } ] }
  ],
  "datasets": [
    { "id": "ds-a", "name": "甲" }, { "id": "ds-b", "name": "乙" }, { "id": "ds-c" }, { "id": "ds-d" },
    { "id": "ds-e" }, { "id": "ds-unit", "name": "只在单元" }, { "id": "ds-closed" }, { "id": "ds-closed-unit" },
    { "id": "ds-dup-unit" }, { "id": "ds-other" }, { "id": "ds-unused", "name": "无人引用" }
  ]
})json";

// The fixture store with a password for every account.
std::string StoreText(const char* text = kStore)
{
    // The store text carries no passwords, so each account gets an entry here for the one password
    // LogIn uses. The entry is JSON text itself and is parsed before it is inserted; as a plain
    // string it would be stored as quoted text and not as its own structure.
    Json store = Json::parse(text);
    for (Json& account : store["accounts"])
        account["password"] = Json::parse(Platform::MakePasswordEntry(L"pw", kIterations));
    return store.dump();
}

// "<null>" for a null entry, else the project's name.
std::vector<std::string> Names(const std::vector<ProjectPtr>& projects)
{
    // Nulls keep their place, so a missing or additional null entry shows up as a difference in
    // the compared list.
    std::vector<std::string> names;
    for (const ProjectPtr& p : projects)
        names.push_back(p ? Narrow(p->GetName()) : "<null>");
    return names;
}

// Lets a refused load be compared as text with an expected name, without dereferencing a null
// pointer. No project in the store has the marker as its name.
std::string NameOf(const ProjectPtr& p) { return p ? Narrow(p->GetName()) : "<null>"; }

// One line per item, depth by indentation: "kind|id|name|elevation".
void Dump(const std::vector<std::shared_ptr<wyd::ISpaceItem>>& items, const std::string& indent, std::string& out)
{
    // Walks the tree depth first, a parent before its children, and adds two spaces per level.
    // Order, nesting and null entries can then all be checked with one string comparison.
    for (const auto& item : items) {
        if (!item) {
            out += indent + "<null>\n";
            continue;
        }
        // A field that is empty leaves its column empty, so room r1 without name and elevation
        // reads "2|r1||".
        out += indent + std::to_string(item->GetType()) + "|" + Narrow(item->GetId()) + "|" + Narrow(item->GetName()) +
               "|" + Narrow(item->GetElevation()) + "\n";
        Dump(item->GetChildren(), indent + "  ", out);
    }
}

// A null configuration and one without items both give an empty string, so a test that must tell
// them apart has to check the pointer itself.
std::string DumpConfig(const std::shared_ptr<wyd::ISpaceConfig>& config)
{
    std::string out;
    if (config)
        Dump(config->GetSpaceItems(), "", out);
    return out;
}

// Starts each test with the store loaded and nobody logged in; a test that needs a user calls
// LogIn itself.
class WydProjectTest : public ::testing::Test
{
protected:
    // The reset comes first, so the store is loaded into a clean platform. A failed ASSERT in
    // SetUp keeps the test body from running, so tests can use m_manager without checking it.
    void SetUp() override
    {
        Platform::Reset();
        std::string error;
        ASSERT_TRUE(Platform::LoadStoreText(StoreText(), "projects.json", error)) << error;
        m_manager = wyd::ICollaborationProjectManager::Get();
        ASSERT_TRUE(m_manager);
    }

    void TearDown() override { Platform::Reset(); }

    // Needs the store loaded, since the accounts come from it. A failed ASSERT leaves only this
    // function, so the calling test goes on without the login and fails at its own checks.
    static void LogIn(const std::wstring& user)
    {
        wyd::LoginMessage message;
        ASSERT_TRUE(wyd::IUserSession::Get()->Login(user, L"pw", message)) << Narrow(message.Message);
    }

    // Not owned. It stays usable after Platform::Reset and while the manager switch is off.
    wyd::ICollaborationProjectManager* m_manager = nullptr;
};

// Each account entry expands to every project with its id, in store order, whether the entry is
// open or not. For zhangsan, P-DUP gives two, P-CLOSED one, null one, P-BARE one and the second
// P-DUP two again, seven in all.
TEST_F(WydProjectTest, TheListFollowsTheAccountWithNullsAndEveryProjectOfAnId)
{
    struct Case
    {
        std::wstring User;
        std::vector<std::string> Names;
        std::vector<std::wstring> Ids;
    };
    const Case cases[] = {
        {L"zhangsan",
         {"重复一", "重复二", "无权限", "<null>", "空项目", "重复一", "重复二"},
         {L"P-DUP", L"P-DUP", L"P-CLOSED", L"", L"P-BARE", L"P-DUP", L"P-DUP"}},
        {L"lisi", {"别人的", "无权限", "无权限"}, {L"P-OTHER", L"P-CLOSED", L"P-CLOSED"}},
        {L"wangwu", {}, {}},
    };
    for (const Case& c : cases) {
        LogIn(c.User);
        const auto projects = m_manager->GetAllProjects();
        EXPECT_EQ(Names(projects), c.Names) << Narrow(c.User);
        std::vector<std::wstring> ids;
        // A null project stands as an empty id, so both lists line up entry by entry.
        for (const ProjectPtr& p : projects)
            ids.push_back(p ? p->GetId() : L"");
        EXPECT_EQ(ids, c.Ids) << Narrow(c.User);
    }
}

// Loading asks for more than listing: the id must match exactly, including case and trailing
// spaces, and at least one of the account's entries for it must be open. Where two projects share
// the id, the first in the store is returned.
TEST_F(WydProjectTest, LoadGivesTheFirstProjectOfAnIdOnlyWithAnOpenEntry)
{
    struct Case
    {
        std::wstring User;
        std::wstring Id;
        const char* Name; // null: refused
    };
    const Case cases[] = {
        {L"zhangsan", L"P-DUP", "重复一"},
        {L"zhangsan", L"P-BARE", "空项目"},
        {L"zhangsan", L"P-CLOSED", nullptr}, // listed, not open
        {L"zhangsan", L"P-OTHER", nullptr},  // not listed
        {L"zhangsan", L"P-NONE", nullptr},
        {L"zhangsan", L"p-dup", nullptr},
        {L"zhangsan", L"P-DUP ", nullptr},
        {L"zhangsan", L"", nullptr},
        {L"lisi", L"P-CLOSED", "无权限"}, // one open entry is enough
        {L"lisi", L"P-OTHER", "别人的"},
        {L"lisi", L"P-DUP", nullptr},
        {L"wangwu", L"P-DUP", nullptr},
    };
    for (const Case& c : cases) {
        LogIn(c.User);
        const ProjectPtr project = wyd::ICollaborationProject::Load(c.Id);
        // A case without a name expects the null marker, which is what NameOf gives for a refused
        // load.
        EXPECT_EQ(NameOf(project), c.Name ? c.Name : "<null>") << Narrow(c.User) << " / " << Narrow(c.Id);
        if (project) {
            EXPECT_EQ(project->GetId(), c.Id);
        }
    }
}

TEST_F(WydProjectTest, NobodyLoggedInSeesNoProjectButStatusesStillAnswer)
{
    // Run after each way of losing access. The project queries must come back empty, while the
    // last two checks show that the store itself is still loaded, so the emptiness comes from the
    // session and not from a missing store.
    const auto expectNothing = [this](const char* when) {
        EXPECT_TRUE(m_manager->GetAllProjects().empty()) << when;
        EXPECT_FALSE(wyd::ICollaborationProject::Load(L"P-DUP")) << when;
        EXPECT_FALSE(wyd::ICollaborationProject::Load(L"P-BARE")) << when;
        EXPECT_TRUE(m_manager->GetDatasetInfos(L"ITEM-A").empty()) << when;
        EXPECT_FALSE(m_manager->GetProjectByDatasetId("ds-a")) << when;
        // The record and status table are the platform's, not the user's.
        EXPECT_EQ(m_manager->GetDatasetInfo("ds-a").Id, "ds-a") << when;
        EXPECT_EQ(m_manager->GetDatasetStatus(L"已提交"), 2) << when;
    };
    expectNothing("before any login");

    LogIn(L"zhangsan");
    // Proves that access was there a moment ago, so the next round really sees it end.
    ASSERT_TRUE(wyd::ICollaborationProject::Load(L"P-DUP"));
    Platform::EndSession();
    expectNothing("after the session ended");

    // Logged in again first, to show that a refused login also takes away a session that was
    // already running.
    LogIn(L"zhangsan");
    wyd::LoginMessage message;
    EXPECT_FALSE(wyd::IUserSession::Get()->Login(L"zhangsan", L"wrong", message));
    expectNothing("after a refused login");

    // The session outlives a reload whose store lacks the account.
    LogIn(L"zhangsan");
    Json store = Json::parse(StoreText());
    // Account 0 is zhangsan, the user who is logged in. The session stays, as the IsLoggedIn check
    // shows, but with no account behind it there is no project list to follow.
    store["accounts"].erase(0);
    std::string error;
    ASSERT_TRUE(Platform::LoadStoreText(store.dump(), "without-zhangsan.json", error)) << error;
    ASSERT_TRUE(wyd::IUserSession::Get()->IsLoggedIn());
    expectNothing("after the account went away");
}

TEST_F(WydProjectTest, WithoutAStoreEveryQueryMisses)
{
    // Drops the store that SetUp loaded. The manager fetched before must still answer: empty
    // lists, null projects, an empty record and -1 as the status value.
    Platform::Reset();
    EXPECT_TRUE(m_manager->GetAllProjects().empty());
    EXPECT_FALSE(wyd::ICollaborationProject::Load(L"P-DUP"));
    EXPECT_TRUE(m_manager->GetDatasetInfos(L"ITEM-A").empty());
    EXPECT_EQ(m_manager->GetDatasetInfo("ds-a").Id, "");
    EXPECT_EQ(m_manager->GetDatasetStatus(L"已提交"), -1);
    EXPECT_FALSE(m_manager->GetProjectByDatasetId("ds-a"));
}

TEST_F(WydProjectTest, TheManagerSwitchHidesOnlyTheManager)
{
    LogIn(L"zhangsan");
    Platform::SetProjectManagerAvailable(false);
    EXPECT_EQ(wyd::ICollaborationProjectManager::Get(), nullptr);
    // Loading by id does not go through the manager and so works while the manager is hidden.
    EXPECT_TRUE(wyd::ICollaborationProject::Load(L"P-DUP"));
    Platform::SetProjectManagerAvailable(true);
    EXPECT_EQ(wyd::ICollaborationProjectManager::Get(), m_manager);
    // Switched off once more so that the last check shows Reset turning it back on, with the same
    // manager object as before.
    Platform::SetProjectManagerAvailable(false);
    Platform::Reset();
    EXPECT_EQ(wyd::ICollaborationProjectManager::Get(), m_manager);
}

TEST_F(WydProjectTest, ItemsAndPackagesComeInStoreOrderWithTheirNulls)
{
    LogIn(L"zhangsan");
    const ProjectPtr project = wyd::ICollaborationProject::Load(L"P-DUP");
    ASSERT_TRUE(project);

    std::vector<std::wstring> itemIds;
    // The null item keeps its place, and ITEM-A appears twice because items sharing an id are not
    // merged.
    for (const auto& item : project->GetProjectItems())
        itemIds.push_back(item ? item->GetId() : L"<null>");
    EXPECT_EQ(itemIds, (std::vector<std::wstring>{L"ITEM-A", L"<null>", L"ITEM-S", L"ITEM-A"}));

    // The list is replaced, not appended to.
    std::vector<std::shared_ptr<wyd::IArchivePackage>> packages(2);
    project->GetArchivePackages(packages);
    ASSERT_EQ(packages.size(), 4u);
    ASSERT_TRUE(packages[0]);
    EXPECT_FALSE(packages[1]);
    ASSERT_TRUE(packages[2]);
    ASSERT_TRUE(packages[3]);

    const auto property = packages[0]->GetProperty();
    ASSERT_TRUE(property);
    EXPECT_EQ(property->GetId(), L"PK-1");
    EXPECT_EQ(property->GetName(), L"结构一层");
    EXPECT_EQ(property->GetResponsiblePerson(), L"张三");
    EXPECT_EQ(property->GetDate(), L"2024年3月5日");
    // This package exists but its property is null, unlike the entry before it, which is a null
    // package.
    EXPECT_FALSE(packages[2]->GetProperty());
    ASSERT_TRUE(packages[3]->GetProperty());
    EXPECT_EQ(packages[3]->GetProperty()->GetId(), L"PK-1"); // two packages share an id
    EXPECT_EQ(packages[3]->GetProperty()->GetName(), L"同号包");
    EXPECT_EQ(packages[3]->GetProperty()->GetDate(), L"");

    // "<null>" marks a null unit; each unit lists "id=name" entries.
    const auto unitsText = [](const std::shared_ptr<wyd::IArchivePackage>& package) {
        // Turns each unit into one text. A null unit and a unit without datasets stay apart: the
        // first gives the marker, the second an empty string.
        std::vector<std::string> units;
        for (const auto& unit : package->GetArchiveUnits()) {
            if (!unit) {
                units.push_back("<null>");
                continue;
            }
            // Starts with an entry that is not in the store; if GetDatasets appended, that entry
            // would show up in the text.
            std::vector<wyd::ArchiveUnitDataset> datasets{{L"stale", L"stale"}};
            unit->GetDatasets(datasets);
            std::string text;
            for (const auto& d : datasets)
                text += Narrow(d.DatasetId) + "=" + Narrow(d.Name) + ";";
            units.push_back(text);
        }
        return units;
    };
    // A dataset listed twice in a unit is served twice. The names come from the store's top-level
    // dataset table, so ds-a is 甲 here and not 一层柱 as in its item record.
    EXPECT_EQ(unitsText(packages[0]),
              (std::vector<std::string>{"ds-a=甲;ds-unit=只在单元;ds-a=甲;", "<null>", "", "ds-b=乙;"}));
    EXPECT_EQ(unitsText(packages[2]), (std::vector<std::string>{"<null>"}));
    // The store gives this package no units at all, which reads as an empty list.
    EXPECT_TRUE(unitsText(packages[3]).empty());
}

TEST_F(WydProjectTest, AProjectWithoutContentsAnswersEmptyAndNull)
{
    LogIn(L"zhangsan");
    const ProjectPtr bare = wyd::ICollaborationProject::Load(L"P-BARE");
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->GetProjectItems().empty());
    // Holds one null entry beforehand, so the empty result shows that the list is cleared even
    // when the project has no packages.
    std::vector<std::shared_ptr<wyd::IArchivePackage>> packages(1);
    bare->GetArchivePackages(packages);
    EXPECT_TRUE(packages.empty());
    // Spaces and axes missing from the store are null for each version asked, negative ones
    // included.
    for (const int version : {-1, 0, 3}) {
        EXPECT_FALSE(bare->GetSpaceConfig(version)) << version;
        EXPECT_EQ(bare->GetAxisGrid(version), nullptr) << version;
    }

    // An empty configuration and an empty grid are there, only empty.
    LogIn(L"lisi");
    const ProjectPtr empty = wyd::ICollaborationProject::Load(L"P-CLOSED");
    ASSERT_TRUE(empty);
    const auto config = empty->GetSpaceConfig(-1);
    ASSERT_TRUE(config);
    EXPECT_TRUE(config->GetSpaceItems().empty());
    // The store has an empty curve list for this project, which differs from having no grid: the
    // caller gets an object with nothing in it.
    ASSERT_NE(empty->GetAxisGrid(-1), nullptr);
    EXPECT_TRUE(empty->GetAxisGrid(-1)->GetAxisCurves().empty());
}

TEST_F(WydProjectTest, TheSpaceTreeIsServedAsStoredWhateverTheVersion)
{
    LogIn(L"zhangsan");
    const ProjectPtr project = wyd::ICollaborationProject::Load(L"P-DUP");
    ASSERT_TRUE(project);
    // Served without checking or converting: kind 7 passes through, the elevation abc stays text,
    // and a storey may hold another one. Nulls appear at the depth where the store has them.
    const std::string expected = "0|site|场地|\n"
                                 "  1|b1|1号楼|\n"
                                 "    2|r1||\n"
                                 "      3|F1|1F|3.0\n"
                                 "      <null>\n"
                                 "      3|F2|2F|abc\n"
                                 "        3|deep||\n"
                                 "  <null>\n"
                                 "  7||错层|-0.5\n"
                                 "<null>\n";
    // The version is accepted but does not choose anything; each value gives the same tree.
    for (const int version : {-1, 0, 42})
        EXPECT_EQ(DumpConfig(project->GetSpaceConfig(version)), expected) << version;
}

TEST_F(WydProjectTest, ACurveReportsItsKindAndCastsByItsShape)
{
    LogIn(L"zhangsan");
    const ProjectPtr project = wyd::ICollaborationProject::Load(L"P-DUP");
    ASSERT_TRUE(project);
    wyd::IAxisGrid* grid = project->GetAxisGrid(-1);
    ASSERT_NE(grid, nullptr);
    // The version makes no difference here either, and the same grid object is returned.
    EXPECT_EQ(project->GetAxisGrid(0), grid);

    struct Case
    {
        const char* Name; // null: a null entry
        int Kind;
        bool IsLine;
        bool IsArc;
        // Empty for a curve that is neither a line nor an arc.
        std::vector<double> Points; // start, end[, third]
    };
    // Kind and shape are separate. Without a shape in the store, kind 1 is a line, kind 2 an arc
    // and kind 3 neither; a given shape overrides that while the kind is still reported as stored.
    // So kind 2 with shape line casts to a line but not to an arc, and kind 1 with shape arc casts
    // to both.
    const Case cases[] = {
        {"1", 1, true, false, {0, 0.5, -1e3, 24000}},
        {"A", 2, true, true, {1, 2, 12000, 0, 6000, 1500.25}},
        {"X", 3, false, false, {}},
        {nullptr, 0, false, false, {}},
        {"无形", 1, false, false, {}},
        {"直弧", 2, true, false, {5, 6, 7, 8}},
        {"弧线", 1, true, true, {9, 10, 11, 12, 13, 14}},
        {"怪", 255, true, false, {-1, -2, -3, -4}},
    };
    const std::vector<wyd::IAxisCurve*> curves = grid->GetAxisCurves();
    // Stops the test on a different count, since the loop indexes cases by the position of the
    // curve.
    ASSERT_EQ(curves.size(), std::size(cases));
    EXPECT_EQ(grid->GetAxisCurves(), curves); // the same objects every time
    for (std::size_t i = 0; i < curves.size(); ++i) {
        const Case& c = cases[i];
        wyd::IAxisCurve* curve = curves[i];
        SCOPED_TRACE(i);
        if (!c.Name) {
            EXPECT_EQ(curve, nullptr);
            continue;
        }
        ASSERT_NE(curve, nullptr);
        EXPECT_EQ(Narrow(curve->GetName()), c.Name);
        EXPECT_EQ(curve->GetCurveType(), c.Kind);
        // The two casts are tried on their own because an arc must answer to both interfaces.
        const auto* line = dynamic_cast<const wyd::IAxisLine*>(curve);
        const auto* arc = dynamic_cast<const wyd::IAxisArc*>(curve);
        EXPECT_EQ(line != nullptr, c.IsLine);
        EXPECT_EQ(arc != nullptr, c.IsArc);
        std::vector<double> points;
        // Each pointer leads to an x and a y. Asking for the start again must give the same
        // address, so callers may hold on to it.
        if (line) {
            const double* start = line->GetStartPoint();
            const double* end = line->GetEndPoint();
            points = {start[0], start[1], end[0], end[1]};
            EXPECT_EQ(line->GetStartPoint(), start);
        }
        // An arc is also a line, so the points already hold start and end, and the third point
        // goes behind them to make six numbers.
        if (arc) {
            const double* third = arc->GetThirdPoint();
            points.insert(points.end(), {third[0], third[1]});
        }
        EXPECT_EQ(points, c.Points);
    }
}

// The projects are searched in the order of the user's list and the first item with the id
// supplies all the records; later items with the same id add nothing. Being listed is enough, so
// the item of a closed project answers too.
TEST_F(WydProjectTest, DatasetInfosAreTheFirstItemsRecordsAmongTheListedProjects)
{
    struct Case
    {
        std::wstring User;
        std::wstring ItemId;
        std::vector<std::string> Ids; // "<null>" for a null record
    };
    const Case cases[] = {
        {L"zhangsan", L"ITEM-A", {"ds-a", "<null>", "ds-b"}}, // not the later ITEM-A of either P-DUP
        {L"zhangsan", L"ITEM-S", {"ds-c", "ds-e"}},
        {L"zhangsan", L"ITEM-C", {"ds-closed"}}, // listed though closed
        {L"zhangsan", L"ITEM-O", {}},            // not listed
        {L"zhangsan", L"item-a", {}},
        {L"zhangsan", L"", {}},
        {L"lisi", L"ITEM-O", {"ds-c", "ds-other"}},
        {L"lisi", L"ITEM-A", {}},
        {L"wangwu", L"ITEM-A", {}},
    };
    for (const Case& c : cases) {
        LogIn(c.User);
        std::vector<std::string> ids;
        // A null record stays in the list, so callers must check each entry before reading it.
        for (const auto& info : m_manager->GetDatasetInfos(c.ItemId))
            ids.push_back(info ? info->Id : "<null>");
        EXPECT_EQ(ids, c.Ids) << Narrow(c.User) << " / " << Narrow(c.ItemId);
    }
}

TEST_F(WydProjectTest, ARecordCarriesEveryFieldAndIsTheCallersCopy)
{
    LogIn(L"zhangsan");
    const auto infos = m_manager->GetDatasetInfos(L"ITEM-A");
    ASSERT_EQ(infos.size(), 3u);
    ASSERT_TRUE(infos[0]);
    // Refers into infos, so the later change to infos[0] shows through it as well; the comparisons
    // with it are therefore done before that change.
    const wyd::DatasetInfo& a = *infos[0];
    EXPECT_EQ(a.Id, "ds-a");
    EXPECT_EQ(a.Name, L"一层柱");
    // The magnitude is 2^53 + 1, which a double cannot hold. A version passed through a double
    // would come back ending in 992, so this shows that it stays an integer throughout.
    EXPECT_EQ(a.Version, -9007199254740993LL);
    EXPECT_EQ(a.Creator, L"张三");
    EXPECT_EQ(a.Created, L"2024-03-01");
    EXPECT_EQ(a.Status, L"已提交");
    EXPECT_EQ(a.Modifier, L"李四");
    EXPECT_EQ(a.Modified, L"2024-03-05");

    const wyd::DatasetInfo single = m_manager->GetDatasetInfo("ds-a");
    EXPECT_EQ(single.Name, a.Name);
    EXPECT_EQ(single.Version, a.Version);
    EXPECT_EQ(single.Modified, a.Modified);

    // The record belongs to the caller and can be changed. Both queries are then asked again to
    // show that the change did not reach the store or a shared record.
    infos[0]->Status = L"changed";
    EXPECT_EQ(m_manager->GetDatasetInfos(L"ITEM-A")[0]->Status, L"已提交");
    EXPECT_EQ(m_manager->GetDatasetInfo("ds-a").Status, L"已提交");
}

// The add-in's status test: the record's status text through the table.
TEST_F(WydProjectTest, TheStatusOfADatasetComesFromItsFirstRecordThroughTheTable)
{
    LogIn(L"zhangsan");
    struct Case
    {
        std::string DatasetId;
        std::string RecordId; // empty: an empty record
        std::wstring Status;
        int32_t Value;
    };
    // The record is the first one with the id in store order over all projects, whatever the user
    // may see. Its status text is then looked up exactly in the store's status table, and -1 means
    // no match. An id held by no item gives an empty record, even if a unit or the dataset table
    // names it.
    const Case cases[] = {
        {"ds-a", "ds-a", L"已提交", 2},
        {"ds-b", "ds-b", L"编辑中", 1},      // not the later record "作废"
        {"ds-c", "ds-c", L"已归档", -1},     // not the later "已提交" of P-OTHER; not in this table
        {"ds-e", "ds-e", L"已提交 ", -1},    // texts compare exactly
        {"ds-d", "ds-d", L"", -1},           // no status given
        {"ds-other", "ds-other", L"", -1},   // a project the user does not see
        {"ds-unit", "", L"", -1},            // named by a unit only
        {"ds-unused", "", L"", -1},
        {"no-such", "", L"", -1},
        {"DS-A", "", L"", -1},
    };
    for (const Case& c : cases) {
        const wyd::DatasetInfo info = m_manager->GetDatasetInfo(c.DatasetId);
        EXPECT_EQ(info.Id, c.RecordId) << c.DatasetId;
        EXPECT_EQ(info.Status, c.Status) << c.DatasetId;
        EXPECT_EQ(wyd::ICollaborationProjectManager::Get()->GetDatasetStatus(info.Status), c.Value) << c.DatasetId;
        // Without a record the remaining fields have their empty values too, and no name is filled
        // in from the dataset table.
        if (c.RecordId.empty()) {
            EXPECT_EQ(info.Name, L"") << c.DatasetId;
            EXPECT_EQ(info.Version, 0) << c.DatasetId;
        }
    }
    EXPECT_EQ(m_manager->GetDatasetStatus(L"作废"), 9);
    EXPECT_EQ(m_manager->GetDatasetStatus(L"未提交"), -1); // the table replaces the fixed one
}

// Both items and archive units count as holding a dataset, but only projects the user has open are
// considered. For ds-c, zhangsan gets the first P-DUP, while lisi, who has no entry for it, gets
// P-OTHER.
TEST_F(WydProjectTest, TheProjectOfADatasetIsTheFirstOneTheUserMayOpenThatHoldsIt)
{
    struct Case
    {
        std::wstring User;
        std::string DatasetId;
        const char* Name; // null: none
    };
    const Case cases[] = {
        {L"zhangsan", "ds-a", "重复一"},
        {L"zhangsan", "ds-unit", "重复一"},    // in a unit only
        {L"zhangsan", "ds-d", "重复二"},       // the holder, not the first project of its id
        {L"zhangsan", "ds-dup-unit", "重复二"},
        {L"zhangsan", "ds-c", "重复一"},
        {L"zhangsan", "ds-closed", nullptr},   // listed but closed
        {L"zhangsan", "ds-closed-unit", nullptr},
        {L"zhangsan", "ds-other", nullptr},    // not listed
        {L"zhangsan", "ds-unused", nullptr},
        {L"zhangsan", "no-such", nullptr},
        {L"zhangsan", "", nullptr},
        {L"lisi", "ds-closed-unit", "无权限"},
        {L"lisi", "ds-c", "别人的"},           // P-DUP holds it first, but lisi may not open it
        {L"lisi", "ds-a", nullptr},
        {L"wangwu", "ds-a", nullptr},
    };
    for (const Case& c : cases) {
        LogIn(c.User);
        EXPECT_EQ(NameOf(m_manager->GetProjectByDatasetId(c.DatasetId)), c.Name ? c.Name : "<null>")
            << Narrow(c.User) << " / " << c.DatasetId;
    }
}

// Everything handed out before a reload and a reset still reads the old store.
TEST_F(WydProjectTest, ObjectsHandedOutOutliveAReloadAndAReset)
{
    LogIn(L"zhangsan");
    ProjectPtr project = wyd::ICollaborationProject::Load(L"P-DUP");
    ASSERT_TRUE(project);
    // From here one object of each sort is fetched, so that each can be read again once the store
    // it came from has been replaced.
    const auto listed = m_manager->GetAllProjects();
    const auto byDataset = m_manager->GetProjectByDatasetId("ds-d");
    const auto items = project->GetProjectItems();
    std::vector<std::shared_ptr<wyd::IArchivePackage>> packages;
    project->GetArchivePackages(packages);
    ASSERT_FALSE(packages.empty());
    const auto property = packages[0]->GetProperty();
    const auto units = packages[0]->GetArchiveUnits();
    const auto config = project->GetSpaceConfig(-1);
    const auto sites = config->GetSpaceItems();
    // Dumped while the old store is still loaded, to have a text the tree can be compared with
    // later.
    const std::string tree = DumpConfig(config);
    wyd::IAxisGrid* grid = project->GetAxisGrid(-1);
    const auto curves = grid->GetAxisCurves();
    const auto infos = m_manager->GetDatasetInfos(L"ITEM-A");
    // Covers the indexing further down: units[0], curves[1] and infos[0] are read there without
    // another check.
    ASSERT_TRUE(property && !units.empty() && units[0] && !sites.empty() && curves.size() > 1 && !infos.empty());
    const std::wstring& propertyName = property->GetName(); // a reference into the snapshot

    // Another store with the same ids and other contents, then nothing.
    Json other = Json::parse(StoreText());
    // Project 0 is the first P-DUP, the one held above. Its name is changed and its contents are
    // emptied or set to null, so anything read from the new store by mistake would differ.
    other["projects"][0]["name"] = "新名字";
    other["projects"][0]["items"] = Json::array();
    other["projects"][0]["packages"] = Json::array();
    other["projects"][0]["spaces"] = nullptr;
    other["projects"][0]["axisGrid"] = nullptr;
    std::string error;
    ASSERT_TRUE(Platform::LoadStoreText(other.dump(), "other.json", error)) << error;
    // A new load sees the new store, which shows that the reload took effect while the old objects
    // are still held.
    EXPECT_EQ(NameOf(wyd::ICollaborationProject::Load(L"P-DUP")), "新名字");
    Platform::Reset();

    EXPECT_EQ(NameOf(project), "重复一");
    EXPECT_EQ(Names(listed)[0], "重复一");
    EXPECT_EQ(NameOf(byDataset), "重复二");
    EXPECT_EQ(items[0]->GetId(), L"ITEM-A");
    // Read through the reference taken before the reload; it stays valid because property is still
    // held and keeps its text alive.
    EXPECT_EQ(propertyName, L"结构一层");
    EXPECT_EQ(property->GetResponsiblePerson(), L"张三");
    std::vector<wyd::ArchiveUnitDataset> datasets;
    units[0]->GetDatasets(datasets);
    ASSERT_EQ(datasets.size(), 3u);
    // The unit lists ds-a, ds-unit and ds-a, so index 1 is ds-unit, with its name from the old
    // dataset table.
    EXPECT_EQ(datasets[1].Name, L"只在单元");
    EXPECT_EQ(DumpConfig(config), tree);
    // Asking the old project for its configuration again also goes to the old store, although the
    // platform has none loaded by now.
    EXPECT_EQ(DumpConfig(project->GetSpaceConfig(-1)), tree);
    EXPECT_EQ(project->GetAxisGrid(-1), grid);
    EXPECT_EQ(curves[0]->GetName(), L"1");
    // Curve 1 is the one named A, whose third point is (6000, 1500.25). The cast shows that the
    // object itself is intact and not just its address.
    EXPECT_EQ(dynamic_cast<wyd::IAxisArc*>(curves[1])->GetThirdPoint()[1], 1500.25);
    EXPECT_EQ(infos[0]->Name, L"一层柱");
}

// The add-in queries from its worker thread while the user-interface thread
// may reload the store.
TEST_F(WydProjectTest, QueriesRaceWithReloadsSafely)
{
    // One login before the loader starts is enough, as the session lasts through reloads and both
    // texts contain this account.
    LogIn(L"zhangsan");
    Json renamed = Json::parse(StoreText());
    renamed["projects"][0]["name"] = "改名";
    // The two texts differ in one project name and in nothing the counts below depend on. Both are
    // built before the thread starts and are just read afterwards.
    const std::string texts[] = {StoreText(), renamed.dump()};

    std::atomic<bool> stop{false};
    // Switches between the two stores for at most 200 loads and ends sooner once the queries are
    // done. The error text is local to the thread, so it is not shared with the test.
    std::thread loader([&] {
        std::string error;
        for (int i = 0; i < 200 && !stop; ++i)
            Platform::LoadStoreText(texts[i % 2], "race.json", error);
    });
    for (int i = 0; i < 400; ++i) {
        const ProjectPtr project = wyd::ICollaborationProject::Load(L"P-DUP");
        ASSERT_TRUE(project);
        const std::string name = NameOf(project);
        // Either store may be current when the load runs, so both names are right; what must not
        // appear is a null, an empty or a mixed name.
        EXPECT_TRUE(name == "重复一" || name == "改名") << name;
        // Each query may meet a different store, which is why just the numbers common to both are
        // checked: seven listed projects, three records and eight curves.
        EXPECT_EQ(m_manager->GetAllProjects().size(), 7u);
        EXPECT_EQ(m_manager->GetDatasetInfos(L"ITEM-A").size(), 3u);
        EXPECT_TRUE(m_manager->GetProjectByDatasetId("ds-d"));
        EXPECT_EQ(project->GetAxisGrid(-1)->GetAxisCurves().size(), 8u);
    }
    stop = true;
    // Joined before the texts and the stop flag it uses go out of scope.
    loader.join();
}

} // namespace
