/*
 * Feeds JSON text and files to the store loader and checks both the model it builds and the place
 * it names when it refuses. One reference text carries the work: it is read back field by field,
 * broken at one place per row of a fault table, cut at every length and damaged at random bytes.
 * Smaller texts cover defaults, curve shapes, syntax, size bounds and the order in which faults
 * are named. A refused load must leave the current store in place, which is checked by comparing
 * pointers. The store belongs to the process, so tests reset it.
 */
#include <cctype>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <QDir>
#include <QString>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestHome.h"
#include "wyd/IApplication.h"
#include "wyd/sim/Platform.h"
#include "wyd/sim/Store.h"

namespace {

using Json = nlohmann::ordered_json;
using wyd::sim::AxisShape;
using wyd::sim::Platform;
using wyd::sim::Store;

// Every kind of field, with texts outside ASCII and numbers past 2^53.
const char* const kFullStore = R"json({
  "version": 1,
  "_comment": "notes are passed over",
  "blockingMessage": "平台维护中",
  "statuses": [ { "text": "编辑中", "value": 1 }, { "text": "已提交", "value": 2 }, { "text": "", "value": 7 } ],
  "accounts": [
    { "user": "zhangsan",
      "password": { "algorithm": "PBKDF2-HMAC-SHA256", "iterations": 1000,
                    "salt": "c2JsnDOngXMyZKg1d5YikY==", "hash": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=" },
      "projects": [ { "project": "P-001" }, { "project": "P-002", "open": false }, null ] },
    { "user": "李四",
      "password": { "algorithm": "PBKDF2-HMAC-SHA256", "iterations": 1,
                    "salt": "c2FsdHNhbHQ=", "hash": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=" } }
  ],
  "projects": [
    { "id": "P-001", "name": "教学楼",
      "items": [
        { "id": "ITEM-1", "datasets": [
          { "id": "ds-col", "name": "一层柱", "version": 9007199254740993, "creator": "张三", "created": "2024-03-01",
            "status": "已提交", "modifier": "李四", "modified": "2024-03-05" },
          null,
          { "id": "ds-wall", "version": -4 } ] },
        null ],
      "packages": [
        { "property": { "id": "PK-1", "name": "结构一层", "responsible": "张三", "date": "2024年3月5日" },
          "units": [ { "name": "柱", "datasets": ["ds-col"] }, null, { "datasets": ["ds-wall", "ds-col"] } ] },
        { "property": null },
        null ],
      "spaces": [
        { "kind": 0, "id": "site", "name": "场地", "children": [
          { "kind": 1, "id": "b1", "name": "1号楼", "children": [
            { "kind": 2, "id": "r1", "children": [
              { "kind": 3, "id": "F1", "name": "1F", "elevation": "3.0" },
              { "kind": 3, "id": "F2", "name": "2F", "elevation": "不是数字" },
              null ] } ] },
          { "kind": 7, "name": "错层" } ] } ],
      "axisGrid": { "curves": [
        { "kind": 1, "name": "1", "start": [0, 0.5], "end": [-1e3, 24000] },
        { "kind": 2, "name": "A", "start": [0, 0], "end": [12000, 0], "third": [6000, 1500.25] },
        { "kind": 3, "name": "X" },
        null,
        { "kind": 1, "name": "形", "shape": "none" } ] } },
    { "id": "P-002", "name": "无权限项目", "spaces": [], "axisGrid": null },
    { "id": "P-001", "name": "重复的项目" }
  ],
  "datasets": [
    { "id": "ds-col", "name": "一层柱", "elements": [
      { "id": 100, "type": true, "name": "矩形柱", "parameters": { "4323192102": 400, "4323192101": 400.5 } },
      { "id": -9007199254740993, "parameters": { "43111117": "31211000", "43311511": "F1", "43231715": 3600,
                                                 "43231323": "", "43111131": "混凝土-矩形柱" } } ] },
    { "id": "ds-wall" },
    { "id": "ds-unused", "elements": [] }
  ]
})json";

// A null pointer or a number gives a marker text, so a missing parameter fails the comparison
// instead of being dereferenced, and an empty text that is present stays distinct from one that is
// absent.
std::wstring Text(const wyd::sim::ParameterValue* value)
{
    return value && std::holds_alternative<wyd::sim::SharedText>(*value) ? *std::get<wyd::sim::SharedText>(*value)
                                                                          : L"<not text>";
}

double Number(const wyd::sim::ParameterValue* value)
{
    return value && std::holds_alternative<double>(*value) ? std::get<double>(*value) : -12345.0;
}

class WydStoreTest : public ::testing::Test
{
protected:
    void SetUp() override { Platform::Reset(); }
    void TearDown() override { Platform::Reset(); }

    // Returns whatever store is current after the call. A refused load is recorded by EXPECT but
    // does not stop the caller: the result is then the earlier store, or null after a Reset. Tests
    // that go on to read the result check it for null first.
    static std::shared_ptr<const Store> Load(const std::string& text, const std::string& name = "store.json")
    {
        std::string error;
        EXPECT_TRUE(Platform::LoadStoreText(text, name, error)) << error;
        return Platform::CurrentStore();
    }
};

// The indices follow the reference text. A null inside a list is kept as a null entry, so later
// entries hold their position: the dataset records are ds-col, null, ds-wall and all three count
// towards the size.
TEST_F(WydStoreTest, EveryFieldOfAFullStoreReachesTheModel)
{
    const auto store = Load(kFullStore, "full.json");
    ASSERT_TRUE(store);
    EXPECT_EQ(store->Name, "full.json");
    EXPECT_EQ(store->BlockingMessage, std::optional<std::wstring>(L"平台维护中"));

    ASSERT_EQ(store->Statuses.size(), 3u);
    EXPECT_EQ(store->StatusOf(L"已提交"), 2);
    EXPECT_EQ(store->StatusOf(L"编辑中"), 1);
    EXPECT_EQ(store->StatusOf(L""), 7);
    EXPECT_EQ(store->StatusOf(L"已归档"), -1); // the table replaces the fixed one

    ASSERT_EQ(store->Accounts.size(), 2u);
    const wyd::sim::Account& zhang = store->Accounts[0];
    EXPECT_EQ(zhang.UserName, L"zhangsan");
    EXPECT_EQ(zhang.Password.Iterations, 1000);
    // Salt and hash are stored decoded from Base64. The hash text has 44 characters with one pad,
    // so it gives 44 / 4 * 3 - 1 = 32 bytes.
    EXPECT_EQ(std::string(zhang.Password.Salt.begin(), zhang.Password.Salt.end()), "saltsaltsaltsalt");
    ASSERT_EQ(zhang.Password.Hash.size(), 32u);
    EXPECT_EQ(zhang.Password.Hash[31], 31);
    ASSERT_EQ(zhang.Projects.size(), 3u);
    EXPECT_EQ(zhang.Projects[0]->ProjectId, L"P-001");
    // The first entry has no open field, so access is granted unless the store says false.
    EXPECT_TRUE(zhang.Projects[0]->CanOpen);
    EXPECT_EQ(zhang.Projects[1]->ProjectId, L"P-002");
    EXPECT_FALSE(zhang.Projects[1]->CanOpen);
    EXPECT_EQ(zhang.Projects[2], nullptr);
    // Compared by address: the lookup must point into the store's own list, not at a copy.
    EXPECT_EQ(store->FindAccount(L"李四"), &store->Accounts[1]);
    EXPECT_TRUE(store->Accounts[1].Projects.empty());
    EXPECT_EQ(store->FindAccount(L"ZHANGSAN"), nullptr);

    ASSERT_EQ(store->Projects.size(), 3u);
    // Project ids may repeat, unlike accounts and datasets, whose repeats are refused. The later
    // P-001 stays in the list and the lookup stops at the first.
    EXPECT_EQ(store->FindProject(L"P-001")->Name, L"教学楼"); // first of equal ids
    EXPECT_EQ(store->Projects[2].Name, L"重复的项目");
    const wyd::sim::Project& p = store->Projects[0];

    ASSERT_EQ(p.Items.size(), 2u);
    EXPECT_EQ(p.Items[1], nullptr);
    EXPECT_EQ(p.Items[0]->Id, L"ITEM-1");
    ASSERT_EQ(p.Items[0]->Datasets.size(), 3u);
    EXPECT_EQ(p.Items[0]->Datasets[1], nullptr);
    const wyd::sim::DatasetRecord& record = *p.Items[0]->Datasets[0];
    EXPECT_EQ(record.Id, "ds-col");
    EXPECT_EQ(record.Name, L"一层柱");
    // 2^53 + 1, the first whole number a double cannot hold. Read through a double it would come
    // back as 9007199254740992.
    EXPECT_EQ(record.Version, 9007199254740993LL);
    EXPECT_EQ(record.Creator, L"张三");
    EXPECT_EQ(record.Created, L"2024-03-01");
    EXPECT_EQ(record.Status, L"已提交");
    EXPECT_EQ(record.Modifier, L"李四");
    EXPECT_EQ(record.Modified, L"2024-03-05");
    EXPECT_EQ(p.Items[0]->Datasets[2]->Version, -4);
    EXPECT_EQ(p.Items[0]->Datasets[2]->Status, L"");
    // Records live in the items of projects, apart from the datasets themselves. ds-unused is a
    // dataset that no item lists, so it has no record.
    EXPECT_EQ(store->FindDatasetRecord("ds-col"), &record);
    EXPECT_EQ(store->FindDatasetRecord("ds-unused"), nullptr);

    ASSERT_EQ(p.Packages.size(), 3u);
    EXPECT_EQ(p.Packages[2], nullptr);
    // A property may be null but not left out; the fault table has the case of its absence.
    EXPECT_EQ(p.Packages[1]->Property, nullptr);
    EXPECT_TRUE(p.Packages[1]->Units.empty());
    const wyd::sim::ArchivePackage& package = *p.Packages[0];
    EXPECT_EQ(package.Property->Id, L"PK-1");
    EXPECT_EQ(package.Property->Name, L"结构一层");
    EXPECT_EQ(package.Property->ResponsiblePerson, L"张三");
    EXPECT_EQ(package.Property->Date, L"2024年3月5日");
    ASSERT_EQ(package.Units.size(), 3u);
    EXPECT_EQ(package.Units[0]->Name, L"柱");
    EXPECT_EQ(package.Units[0]->Datasets, std::vector<std::string>{"ds-col"});
    EXPECT_EQ(package.Units[1], nullptr);
    EXPECT_EQ(package.Units[2]->Datasets, (std::vector<std::string>{"ds-wall", "ds-col"}));

    ASSERT_TRUE(p.Spaces);
    ASSERT_EQ(p.Spaces->Items.size(), 1u);
    const wyd::sim::SpaceItem& site = *p.Spaces->Items[0];
    EXPECT_EQ(site.Kind, 0);
    EXPECT_EQ(site.Name, L"场地");
    ASSERT_EQ(site.Children.size(), 2u);
    // Space kinds are not limited to the ones used above: 7 is stored as it stands, and the absent
    // id reads as empty.
    EXPECT_EQ(site.Children[1]->Kind, 7);
    EXPECT_EQ(site.Children[1]->Id, L"");
    const wyd::sim::SpaceItem& region = *site.Children[0]->Children[0];
    EXPECT_EQ(region.Kind, 2);
    EXPECT_EQ(region.Name, L"");
    ASSERT_EQ(region.Children.size(), 3u);
    EXPECT_EQ(region.Children[0]->Kind, 3);
    EXPECT_EQ(region.Children[0]->Id, L"F1");
    EXPECT_EQ(region.Children[0]->Name, L"1F");
    EXPECT_EQ(region.Children[0]->Elevation, L"3.0");
    // Elevations are kept as text without being parsed, so one that is no number still loads.
    EXPECT_EQ(region.Children[1]->Elevation, L"不是数字");
    EXPECT_EQ(region.Children[2], nullptr);

    ASSERT_TRUE(p.Grid);
    ASSERT_EQ(p.Grid->Curves.size(), 5u);
    const wyd::sim::AxisCurve& line = *p.Grid->Curves[0];
    EXPECT_EQ(line.Kind, 1);
    EXPECT_EQ(line.Shape, AxisShape::Line);
    EXPECT_EQ(line.Name, L"1");
    EXPECT_EQ(line.Start, (wyd::sim::Point2d{0, 0.5}));
    EXPECT_EQ(line.End, (wyd::sim::Point2d{-1000, 24000}));
    const wyd::sim::AxisCurve& arc = *p.Grid->Curves[1];
    EXPECT_EQ(arc.Shape, AxisShape::Arc);
    EXPECT_EQ(arc.End, (wyd::sim::Point2d{12000, 0}));
    EXPECT_EQ(arc.Third, (wyd::sim::Point2d{6000, 1500.25}));
    EXPECT_EQ(p.Grid->Curves[2]->Kind, 3);
    // With no shape field, kind 3 gives no shape, and so it needs no points. The last curve
    // reports kind 1 but asks for none, and the stated shape wins.
    EXPECT_EQ(p.Grid->Curves[2]->Shape, AxisShape::None);
    EXPECT_EQ(p.Grid->Curves[3], nullptr);
    EXPECT_EQ(p.Grid->Curves[4]->Kind, 1);
    EXPECT_EQ(p.Grid->Curves[4]->Shape, AxisShape::None);
    EXPECT_EQ(p.Grid->Curves[4]->Name, L"形");

    const wyd::sim::Project& other = store->Projects[1];
    // An empty list gives a Spaces object without items, while an absent field gives a null
    // pointer. A null axisGrid gives no grid.
    ASSERT_TRUE(other.Spaces);
    EXPECT_TRUE(other.Spaces->Items.empty());
    EXPECT_EQ(other.Grid, nullptr);
    EXPECT_EQ(store->Projects[2].Spaces, nullptr);

    ASSERT_EQ(store->Datasets.size(), 3u);
    const wyd::sim::Dataset* columns = store->FindDataset("ds-col");
    ASSERT_TRUE(columns);
    EXPECT_EQ(columns->Name, L"一层柱");
    ASSERT_EQ(columns->Elements.size(), 2u);
    const wyd::sim::Element& type = columns->Elements[0];
    EXPECT_EQ(type.Id, 100);
    EXPECT_TRUE(type.IsType);
    EXPECT_EQ(type.Name, L"矩形柱");
    EXPECT_EQ(Number(type.Find(L"4323192101")), 400.5);
    const wyd::sim::Element& column = columns->Elements[1];
    EXPECT_EQ(column.Id, -9007199254740993LL);
    EXPECT_FALSE(column.IsType);
    ASSERT_EQ(column.Parameters.size(), 5u);
    EXPECT_EQ(*column.Parameters[0].Code, L"43111117"); // file order kept
    EXPECT_EQ(*column.Parameters[4].Code, L"43111131");
    // A quoted value stays text even when it is made of digits; only unquoted numbers become
    // doubles, as 3600 does below.
    EXPECT_EQ(Text(column.Find(L"43111117")), L"31211000");
    EXPECT_EQ(Text(column.Find(L"43231323")), L"");
    EXPECT_EQ(Text(column.Find(L"43111131")), L"混凝土-矩形柱");
    EXPECT_EQ(Number(column.Find(L"43231715")), 3600.0);
    EXPECT_EQ(column.Find(L"99999999"), nullptr);
    EXPECT_TRUE(store->FindDataset("ds-wall")->Elements.empty());
}

TEST_F(WydStoreTest, AbsentFieldsTakeTheirDefaults)
{
    const auto empty = Load("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->BlockingMessage);
    EXPECT_TRUE(empty->Accounts.empty() && empty->Projects.empty() && empty->Datasets.empty());
    // With no statuses field a fixed table of four texts applies, and a text outside it gives -1.
    const std::vector<std::pair<std::wstring, int>> fixed = {
        {L"未提交", 0}, {L"编辑中", 1}, {L"已提交", 2}, {L"已归档", 3}, {L"", -1}, {L"submitted", -1}};
    for (const auto& [text, value] : fixed)
        EXPECT_EQ(empty->StatusOf(text), value) << QString::fromStdWString(text).toStdString();

    // Objects here carry little more than their required fields, so what is read below are the
    // defaults: 0 for a version, false for the type flag, empty for texts and lists.
    const auto minimal = Load(R"({"statuses": [], "blockingMessage": "",
        "accounts": [{"user": "u", "password": {"algorithm": "PBKDF2-HMAC-SHA256", "iterations": 1,
                      "salt": "c2FsdHNhbHQ=", "hash": "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="}}],
        "projects": [{"id": "P", "items": [{"id": "I", "datasets": [{"id": "d"}]}],
                      "packages": [{"property": {"id": "K"}, "units": [{}]}],
                      "spaces": [{"kind": 3}], "axisGrid": {}}],
        "datasets": [{"id": "d", "elements": [{"id": 1}]}]})");
    ASSERT_TRUE(minimal);
    EXPECT_EQ(minimal->BlockingMessage, std::optional<std::wstring>(L""));
    // An empty list is still a table, and it replaces the fixed one with nothing. So 已提交, which
    // gives 2 in the fixed table, now gives -1.
    EXPECT_EQ(minimal->StatusOf(L"已提交"), -1);
    EXPECT_TRUE(minimal->Accounts[0].Projects.empty());
    const wyd::sim::Project& p = minimal->Projects[0];
    EXPECT_EQ(p.Name, L"");
    const wyd::sim::DatasetRecord& r = *p.Items[0]->Datasets[0];
    EXPECT_EQ(r.Version, 0);
    EXPECT_TRUE(r.Name.empty() && r.Creator.empty() && r.Created.empty() && r.Status.empty() && r.Modifier.empty() &&
                r.Modified.empty());
    const wyd::sim::PackageProperty& k = *p.Packages[0]->Property;
    EXPECT_TRUE(k.Name.empty() && k.ResponsiblePerson.empty() && k.Date.empty());
    EXPECT_EQ(p.Packages[0]->Units[0]->Name, L"");
    EXPECT_TRUE(p.Packages[0]->Units[0]->Datasets.empty());
    const wyd::sim::SpaceItem& floor = *p.Spaces->Items[0];
    EXPECT_TRUE(floor.Id.empty() && floor.Name.empty() && floor.Elevation.empty() && floor.Children.empty());
    ASSERT_TRUE(p.Grid);
    EXPECT_TRUE(p.Grid->Curves.empty());
    const wyd::sim::Element& e = minimal->Datasets[0].Elements[0];
    EXPECT_FALSE(e.IsType);
    EXPECT_TRUE(e.Name.empty() && e.Parameters.empty());
}

// Without a shape field the kind decides: 1 is a line, 2 an arc, while 0 and 255 give no shape. A
// shape field overrides that and leaves the kind as reported, so kind 3 with shape line gives Kind
// 3 and AxisShape::Line.
TEST_F(WydStoreTest, ACurveIsTheObjectOfItsShapeWhateverKindItReports)
{
    struct Case
    {
        const char* Curve;
        int Kind;
        AxisShape Shape;
    };
    const Case cases[] = {
        {R"({"kind": 1, "start": [0, 0], "end": [1, 1]})", 1, AxisShape::Line},
        {R"({"kind": 2, "start": [0, 0], "end": [1, 1], "third": [2, 2]})", 2, AxisShape::Arc},
        {R"({"kind": 0})", 0, AxisShape::None},
        {R"({"kind": 255})", 255, AxisShape::None},
        {R"({"kind": 3, "shape": "line", "start": [0, 0], "end": [1, 1]})", 3, AxisShape::Line},
        {R"({"kind": 1, "shape": "arc", "start": [0, 0], "end": [1, 1], "third": [2, 2]})", 1, AxisShape::Arc},
        {R"({"kind": 2, "shape": "none"})", 2, AxisShape::None},
    };
    for (const Case& c : cases) {
        const auto store = Load(std::string(R"({"projects": [{"id": "P", "axisGrid": {"curves": [)") + c.Curve + "]}}]}");
        ASSERT_TRUE(store) << c.Curve;
        const wyd::sim::AxisCurve& curve = *store->Projects[0].Grid->Curves[0];
        EXPECT_EQ(curve.Kind, c.Kind) << c.Curve;
        EXPECT_EQ(curve.Shape, c.Shape) << c.Curve;
    }
}

// A valid store that a mutation then breaks at one place.
Json BaseStore()
{
    // Parsed anew on each call, so one row's damage cannot reach another. ordered_json keeps the
    // fields in file order when dumped.
    return Json::parse(kFullStore);
}

struct Fault
{
    // Becomes the test's name with every character but letters and digits turned into _, so names
    // must still differ after that.
    const char* Name;
    // Edits the parsed store in place. Json's operator[] adds a key that is not there, so a
    // misspelt field in a row creates a new one instead of changing the old.
    std::function<void(Json&)> Break;
    // A path in JSON Pointer form, or "top level" for the root. A wrong value is named by its own
    // path, a missing field by the object that lacks it: erasing the user of account 0 gives
    // /accounts/0, while an empty user in account 1 gives /accounts/1/user.
    const char* Place;
};

// Built once on first use, so it does not depend on the order in which globals are initialised.
// The rows name places in the reference text by index; moving or inserting entries there means
// changing the paths here. A row has to break one thing only, as a refusal names a single place.
const std::vector<Fault>& Faults()
{
    // Some rows sit just past a limit: 4294967296 is 2^32 and 9223372036854775808 is 2^63, one
    // more than a signed 64-bit number holds. The short salt decodes to 4 bytes, where the
    // reference store loads with 8; the short hash has 16 in place of 32. In a path, / is written
    // ~1 and ~ is written ~0, so the field a/b~c appears as a~1b~0c.
    static const std::vector<Fault> faults = {
        {"top level is a list", [](Json& j) { j = Json::array(); }, "top level"},
        {"unknown top-level field", [](Json& j) { j["acounts"] = Json::array(); }, "/acounts"},
        {"unknown field with escaped name", [](Json& j) { j["projects"][0]["a/b~c"] = 1; }, "/projects/0/a~1b~0c"},
        {"version 2", [](Json& j) { j["version"] = 2; }, "/version"},
        {"blocking message a number", [](Json& j) { j["blockingMessage"] = 5; }, "/blockingMessage"},
        {"statuses not a list", [](Json& j) { j["statuses"] = Json::object(); }, "/statuses"},
        {"status text twice", [](Json& j) { j["statuses"][1]["text"] = "编辑中"; }, "/statuses/1/text"},
        {"status value with a fraction", [](Json& j) { j["statuses"][0]["value"] = 2.5; }, "/statuses/0/value"},
        {"status value past 32 bits", [](Json& j) { j["statuses"][0]["value"] = 4294967296LL; }, "/statuses/0/value"},
        {"status without value", [](Json& j) { j["statuses"][2].erase("value"); }, "/statuses/2"},
        {"account without user", [](Json& j) { j["accounts"][0].erase("user"); }, "/accounts/0"},
        {"account user empty", [](Json& j) { j["accounts"][1]["user"] = ""; }, "/accounts/1/user"},
        {"account given twice", [](Json& j) { j["accounts"][1]["user"] = "zhangsan"; }, "/accounts/1/user"},
        {"account is null", [](Json& j) { j["accounts"][1] = nullptr; }, "/accounts/1"},
        {"account without password", [](Json& j) { j["accounts"][0].erase("password"); }, "/accounts/0"},
        {"password algorithm", [](Json& j) { j["accounts"][0]["password"]["algorithm"] = "MD5"; },
         "/accounts/0/password/algorithm"},
        {"password iterations zero", [](Json& j) { j["accounts"][0]["password"]["iterations"] = 0; },
         "/accounts/0/password/iterations"},
        {"password iterations too many", [](Json& j) { j["accounts"][1]["password"]["iterations"] = 10000001; },
         "/accounts/1/password/iterations"},
        {"salt not Base64", [](Json& j) { j["accounts"][0]["password"]["salt"] = "c2Fs*HNhbHQ="; },
         "/accounts/0/password/salt"},
        {"salt with a space", [](Json& j) { j["accounts"][0]["password"]["salt"] = "c2Fs dHNh bHQ="; },
         "/accounts/0/password/salt"},
        {"salt too short", [](Json& j) { j["accounts"][0]["password"]["salt"] = "c2FsdA=="; },
         "/accounts/0/password/salt"},
        {"hash of 16 bytes", [](Json& j) { j["accounts"][0]["password"]["hash"] = "c2JsnDOngXMyZKg1d5YikY=="; },
         "/accounts/0/password/hash"},
        {"hash is empty", [](Json& j) { j["accounts"][0]["password"]["hash"] = ""; }, "/accounts/0/password/hash"},
        {"a clear password", [](Json& j) { j["accounts"][0]["password"]["password"] = "secret"; },
         "/accounts/0/password/password"},
        {"account names a missing project", [](Json& j) { j["accounts"][0]["projects"][0]["project"] = "P-404"; },
         "/accounts/0/projects/0/project"},
        {"access flag not boolean", [](Json& j) { j["accounts"][0]["projects"][1]["open"] = "no"; },
         "/accounts/0/projects/1/open"},
        {"project id empty", [](Json& j) { j["projects"][0]["id"] = ""; }, "/projects/0/id"},
        {"project id a number", [](Json& j) { j["projects"][1]["id"] = 2; }, "/projects/1/id"},
        {"project id with a control character", [](Json& j) { j["projects"][2]["id"] = "P\x01"; }, "/projects/2/id"},
        {"project id too long", [](Json& j) { j["projects"][2]["id"] = std::string(257, 'p'); }, "/projects/2/id"},
        {"project is null", [](Json& j) { j["projects"][1] = nullptr; }, "/projects/1"},
        {"item without id", [](Json& j) { j["projects"][0]["items"][0].erase("id"); }, "/projects/0/items/0"},
        {"record of a missing dataset", [](Json& j) { j["projects"][0]["items"][0]["datasets"][0]["id"] = "ds-404"; },
         "/projects/0/items/0/datasets/0/id"},
        {"record version with a fraction", [](Json& j) { j["projects"][0]["items"][0]["datasets"][2]["version"] = 1.5; },
         "/projects/0/items/0/datasets/2/version"},
        {"record version past 63 bits",
         [](Json& j) { j["projects"][0]["items"][0]["datasets"][2]["version"] = 9223372036854775808ULL; },
         "/projects/0/items/0/datasets/2/version"},
        {"record status a number", [](Json& j) { j["projects"][0]["items"][0]["datasets"][0]["status"] = 2; },
         "/projects/0/items/0/datasets/0/status"},
        {"package without property", [](Json& j) { j["projects"][0]["packages"][1].erase("property"); },
         "/projects/0/packages/1"},
        {"property without id", [](Json& j) { j["projects"][0]["packages"][0]["property"].erase("id"); },
         "/projects/0/packages/0/property"},
        {"property date a number", [](Json& j) { j["projects"][0]["packages"][0]["property"]["date"] = 20240305; },
         "/projects/0/packages/0/property/date"},
        {"unit names a missing dataset", [](Json& j) { j["projects"][0]["packages"][0]["units"][2]["datasets"][1] = "ds-9"; },
         "/projects/0/packages/0/units/2/datasets/1"},
        {"unit dataset null", [](Json& j) { j["projects"][0]["packages"][0]["units"][0]["datasets"][0] = nullptr; },
         "/projects/0/packages/0/units/0/datasets/0"},
        {"units not a list", [](Json& j) { j["projects"][0]["packages"][0]["units"] = "柱"; },
         "/projects/0/packages/0/units"},
        {"space item without kind", [](Json& j) { j["projects"][0]["spaces"][0]["children"][0].erase("kind"); },
         "/projects/0/spaces/0/children/0"},
        {"elevation a number",
         [](Json& j) { j["projects"][0]["spaces"][0]["children"][0]["children"][0]["children"][1]["elevation"] = 3.6; },
         "/projects/0/spaces/0/children/0/children/0/children/1/elevation"},
        {"children an object", [](Json& j) { j["projects"][0]["spaces"][0]["children"][1]["children"] = Json::object(); },
         "/projects/0/spaces/0/children/1/children"},
        {"spaces an object", [](Json& j) { j["projects"][1]["spaces"] = Json::object(); }, "/projects/1/spaces"},
        {"axis grid a list", [](Json& j) { j["projects"][1]["axisGrid"] = Json::array(); }, "/projects/1/axisGrid"},
        {"curve kind 256", [](Json& j) { j["projects"][0]["axisGrid"]["curves"][0]["kind"] = 256; },
         "/projects/0/axisGrid/curves/0/kind"},
        {"curve kind negative", [](Json& j) { j["projects"][0]["axisGrid"]["curves"][2]["kind"] = -1; },
         "/projects/0/axisGrid/curves/2/kind"},
        {"line without end", [](Json& j) { j["projects"][0]["axisGrid"]["curves"][0].erase("end"); },
         "/projects/0/axisGrid/curves/0"},
        {"arc without third point", [](Json& j) { j["projects"][0]["axisGrid"]["curves"][1].erase("third"); },
         "/projects/0/axisGrid/curves/1"},
        {"line with a third point", [](Json& j) { j["projects"][0]["axisGrid"]["curves"][0]["third"] = {1, 2}; },
         "/projects/0/axisGrid/curves/0/third"},
        {"unknown kind with a point", [](Json& j) { j["projects"][0]["axisGrid"]["curves"][2]["start"] = {1, 2}; },
         "/projects/0/axisGrid/curves/2/start"},
        {"point of three numbers", [](Json& j) { j["projects"][0]["axisGrid"]["curves"][1]["start"] = {1, 2, 3}; },
         "/projects/0/axisGrid/curves/1/start"},
        {"point coordinate text", [](Json& j) { j["projects"][0]["axisGrid"]["curves"][1]["end"][1] = "0"; },
         "/projects/0/axisGrid/curves/1/end/1"},
        {"unknown shape", [](Json& j) { j["projects"][0]["axisGrid"]["curves"][4]["shape"] = "circle"; },
         "/projects/0/axisGrid/curves/4/shape"},
        {"dataset given twice", [](Json& j) { j["datasets"][2]["id"] = "ds-col"; }, "/datasets/2/id"},
        {"dataset without id", [](Json& j) { j["datasets"][1].erase("id"); }, "/datasets/1"},
        {"element without id", [](Json& j) { j["datasets"][0]["elements"][0].erase("id"); }, "/datasets/0/elements/0"},
        {"element id given twice", [](Json& j) { j["datasets"][0]["elements"][1]["id"] = 100; },
         "/datasets/0/elements/1/id"},
        {"element id text", [](Json& j) { j["datasets"][0]["elements"][1]["id"] = "101"; }, "/datasets/0/elements/1/id"},
        {"element type text", [](Json& j) { j["datasets"][0]["elements"][0]["type"] = "yes"; },
         "/datasets/0/elements/0/type"},
        {"element is null", [](Json& j) { j["datasets"][0]["elements"][1] = nullptr; }, "/datasets/0/elements/1"},
        {"parameter code not digits", [](Json& j) { j["datasets"][0]["elements"][1]["parameters"]["4311111x"] = "a"; },
         "/datasets/0/elements/1/parameters/4311111x"},
        {"parameter code empty", [](Json& j) { j["datasets"][0]["elements"][1]["parameters"][""] = "a"; },
         "/datasets/0/elements/1/parameters/"},
        {"parameter value true", [](Json& j) { j["datasets"][0]["elements"][1]["parameters"]["43111117"] = true; },
         "/datasets/0/elements/1/parameters/43111117"},
        {"parameter value null", [](Json& j) { j["datasets"][0]["elements"][0]["parameters"]["4323192102"] = nullptr; },
         "/datasets/0/elements/0/parameters/4323192102"},
        {"parameters a list", [](Json& j) { j["datasets"][0]["elements"][0]["parameters"] = Json::array(); },
         "/datasets/0/elements/0/parameters"},
    };
    return faults;
}

class WydStoreFaultTest : public ::testing::TestWithParam<Fault>
{
};

// Loads a small old store, breaks a copy of the reference with the row's mutation and offers that.
// The refusal has to name the place, give a reason, and leave both the store and the blocking
// message of the old one.
TEST_P(WydStoreFaultTest, IsRefusedAtItsPlaceAndThePreviousStoreStays)
{
    Platform::Reset();
    std::string error;
    ASSERT_TRUE(Platform::LoadStoreText(R"({"blockingMessage": "旧的"})", "old.json", error)) << error;
    const auto before = Platform::CurrentStore();

    Json broken = BaseStore();
    GetParam().Break(broken);
    ASSERT_FALSE(Platform::LoadStoreText(broken.dump(), "bad.json", error));
    // The closing colon makes the match exact: /accounts/1 alone would also match an error at
    // /accounts/1/user.
    const std::string prefix = std::string("bad.json: ") + GetParam().Place + ": ";
    EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
    EXPECT_GT(error.size(), prefix.size()) << "no reason given";
    // The pointer in before still owns the old store, so a new one cannot sit at the same address
    // and equal pointers mean the same store.
    EXPECT_EQ(Platform::CurrentStore(), before);
    std::wstring message;
    wyd::IApplication::Get()->GetBlockingMessage(message);
    EXPECT_EQ(message, L"旧的");
    Platform::Reset();
}

INSTANTIATE_TEST_SUITE_P(Faults, WydStoreFaultTest, ::testing::ValuesIn(Faults()),
                         [](const ::testing::TestParamInfo<Fault>& info) {
                             // GoogleTest takes only letters, digits and underscores here, so
                             // "version 2" becomes version_2. The cast keeps isalnum's argument in
                             // its range, as a plain char may be negative.
                             std::string name;
                             for (const char c : std::string(info.param.Name))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

// Guards the fault table: if the reference failed to load, or did not survive parse and dump, a
// row's refusal would say nothing about its mutation.
TEST_F(WydStoreTest, TheBaseOfTheFaultTableIsValid)
{
    EXPECT_TRUE(Load(BaseStore().dump()));
}

// Faults that only the text can carry: syntax, keys given twice, bounds.
TEST_F(WydStoreTest, FaultsInTheTextAreRefusedAtTheirPlace)
{
    struct Case
    {
        const char* Name;
        std::string Text;
        std::string Expected; // what the error starts with after "t.json: "
    };
    // 65 nested lists, one over the bound of 64. The outermost list is the top level with an empty
    // path, so the 65th is reached through 64 steps of /0. The depth is refused before the wrong
    // type of the top level is.
    const std::string deep = std::string(65, '[') + std::string(65, ']');
    std::string deepPlace;
    for (int i = 0; i < 64; ++i)
        deepPlace += "/0";
    // 1 MiB plus one character. The store is otherwise valid, so only the length can be at fault.
    const std::string longText = "{\"blockingMessage\": \"" + std::string(1024 * 1024 + 1, 'x') + "\"}";
    // Every value counts, containers too: the object is the first, the list the second, and item i
    // is number i + 3. With a bound of 10 the eleventh value would be item 8, hence the
    // kMaxStoreValues - 2 below. The leading underscore marks a field that is passed over, yet its
    // values still count.
    std::string manyValues = "{\"_many\": [0";
    for (std::size_t i = 0; i < wyd::sim::kMaxStoreValues; ++i)
        manyValues += ",0";
    manyValues += "]}";
    const Case cases[] = {
        {"empty text", "", "line 1, column 1 (byte 0): "},
        {"missing value", "{\n  \"version\": 1,\n  \"accounts\": [,]\n}", "line 3, column 16 (byte 33): "},
        {"trailing comma", "{\"projects\": [],\n}", "line 2, column 1 (byte 17): "},
        {"text after the store", "{} {}", "line 1, column 4 (byte 3): "},
        {"invalid UTF-8", "{\"blockingMessage\": \"\xff\"}", "line 1, column 22 (byte 21): "},
        {"lone surrogate", "{\"blockingMessage\": \"\\ud800\"}", "line 1, column "},
        {"number overflow", "{\"version\": 1e400}", "line 1, column "},
        {"key given twice", "{\"projects\": [], \"projects\": []}", "/projects: field given twice"},
        {"parameter code given twice",
         R"({"datasets": [{"id": "d", "elements": [{"id": 1, "parameters": {"43111117": "a", "43111117": "b"}}]}]})",
         "/datasets/0/elements/0/parameters/43111117: field given twice"},
        {"nested too deep", deep, deepPlace + ": nested deeper than 64 levels"},
        {"text too long", longText, "/blockingMessage: text longer than"},
        {"field name too long", "{\"projects\": [{\"_" + std::string(1024 * 1024, 'k') + "\": 1}]}",
         "/projects/0: field name longer than"},
        {"too many values", manyValues,
         "/_many/" + std::to_string(wyd::sim::kMaxStoreValues - 2) + ": more than " +
             std::to_string(wyd::sim::kMaxStoreValues) + " values"},
        {"larger than the bound", "{}" + std::string(wyd::sim::kMaxStoreBytes, ' '), "larger than"},
        {"a NUL byte after the store", std::string("{}\n\0{\"accounts\": 5", 18),
         "line 2, column 1 (byte 3): unexpected NUL byte"},
    };
    for (const Case& c : cases) {
        Platform::Reset();
        ASSERT_TRUE(Load("{}", "old.json"));
        const auto before = Platform::CurrentStore();
        std::string error;
        EXPECT_FALSE(Platform::LoadStoreText(c.Text, "t.json", error)) << c.Name;
        EXPECT_EQ(error.rfind("t.json: " + c.Expected, 0), 0u) << c.Name << ": " << error.substr(0, 300);
        EXPECT_EQ(Platform::CurrentStore(), before) << c.Name;
    }
}

// Elements are read while the text is parsed; a fault in one must still be
// named only after every fault that comes before it in reading order.
TEST_F(WydStoreTest, AnElementFaultIsNamedInReadingOrder)
{
    struct Case
    {
        const char* Name;
        std::string Text;
        std::string Expected; // what the error starts with after "t.json: "
    };
    // Two faults in one list: the id of the second element is text and the third repeats id 1. The
    // earlier one must be named, which the case of the first of its faults checks.
    const std::string badElement = R"({"id": "d", "elements": [{"id": 1}, {"id": "x"}, {"id": 1}]})";
    // The order that comes out: whatever stops the parse or repeats a key comes first, then faults
    // in the other top-level fields, even when written after datasets. Inside the list, a
    // dataset's own id is checked before its elements, also when the id follows them in the text,
    // and an earlier dataset's fault before a later one's. Only elements under the top-level
    // datasets are taken: the nested ones in _d are passed over with their field, so the 5 in them
    // is not reported.
    const Case cases[] = {
        {"syntax fault after it", "{\"datasets\": [" + badElement + "], \"projects\": [,]}", "line 1, column "},
        {"key given twice after it", "{\"datasets\": [" + badElement + "], \"version\": 1, \"version\": 1}",
         "/version: field given twice"},
        {"NUL byte after it", "{\"datasets\": [" + badElement + "]}" + std::string(1, '\0'), "line 1, column "},
        {"unknown top-level field after it", "{\"datasets\": [" + badElement + "], \"zz\": 1}", "/zz: unknown field"},
        {"wrong version after it", "{\"datasets\": [" + badElement + "], \"version\": 2}",
         "/version: unsupported version"},
        {"statuses after it", "{\"datasets\": [" + badElement + "], \"statuses\": 5}", "/statuses: expected a list"},
        {"fault of its dataset after it", R"({"datasets": [{"elements": [{"id": "x"}], "id": 5}]})",
         "/datasets/0/id: expected an id"},
        {"earlier dataset given twice",
         "{\"datasets\": [{\"id\": \"d\"}, {\"id\": \"d\", \"elements\": [{\"id\": \"x\"}]}]}",
         "/datasets/1/id: dataset \"d\" given twice"},
        {"the first of its faults", "{\"datasets\": [" + badElement + "]}", "/datasets/0/elements/1/id: expected a whole number"},
        {"a fault of a later dataset", "{\"datasets\": [{\"id\": \"e\", \"elements\": [{\"id\": 1}, {\"id\": 1}]}, " +
                                           badElement + "]}",
         "/datasets/0/elements/1/id: element id 1 given twice (first at /datasets/0/elements/0)"},
        {"elements not a list", R"({"datasets": [{"id": "d", "elements": {"id": 1}}]})",
         "/datasets/0/elements: expected a list"},
        {"elements outside /datasets", R"({"_d": {"datasets": [{"id": "d", "elements": [5]}]}, "datasets": 5})",
         "/datasets: expected a list"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_FALSE(Platform::LoadStoreText(c.Text, "t.json", error)) << c.Name;
        EXPECT_EQ(error.rfind("t.json: " + c.Expected, 0), 0u) << c.Name << ": " << error;
    }

    // Elements taken while parsing land in their own dataset, in file order.
    const auto store = Load(R"({"datasets": [{"id": "a", "elements": [{"id": 2}, {"id": 1}]}, {"id": "b"},
                                             {"elements": [{"id": 2, "parameters": {"7": "t"}}], "id": "c"}]})");
    ASSERT_TRUE(store);
    ASSERT_EQ(store->Datasets.size(), 3u);
    ASSERT_EQ(store->Datasets[0].Elements.size(), 2u);
    EXPECT_EQ(store->Datasets[0].Elements[0].Id, 2);
    EXPECT_EQ(store->Datasets[0].Elements[1].Id, 1);
    EXPECT_TRUE(store->Datasets[1].Elements.empty());
    // Here the elements come before the id in the text, so they are read before their dataset's id
    // is known. The id 2 also occurs in dataset a: ids must be unique within one dataset only.
    ASSERT_EQ(store->Datasets[2].Elements.size(), 1u);
    ASSERT_EQ(store->Datasets[2].Elements[0].Parameters.size(), 1u);
    EXPECT_EQ(*store->Datasets[2].Elements[0].Parameters[0].Code, L"7");
}

TEST_F(WydStoreTest, ALoadFromAFileNamesTheFile)
{
    const QString dir = kvtest::TestHome() + "/stores";
    ASSERT_TRUE(QDir().mkpath(dir));
    const std::string good = (dir + "/good.json").toStdString();
    const std::string bad = (dir + "/bad.json").toStdString();
    // The temporary stream is closed at the end of the statement, so the text is written out
    // before LoadStore opens the file.
    std::ofstream(good) << kFullStore;
    std::ofstream(bad) << "{\"projects\": [{\"id\": 1}]}";

    std::string error;
    ASSERT_TRUE(Platform::LoadStore(good, error)) << error;
    const auto loaded = Platform::CurrentStore();
    EXPECT_EQ(loaded->Name, good);
    EXPECT_EQ(loaded->Projects.size(), 3u);

    // Three ways to fail: faulty content, a file that does not exist, and a path that is a
    // directory. The first must name the place in the store after the path.
    const std::pair<std::string, std::string> failures[] = {
        {bad, bad + ": /projects/0/id: "},
        {dir.toStdString() + "/missing.json", dir.toStdString() + "/missing.json: "},
        {dir.toStdString(), dir.toStdString() + ": "},
    };
    for (const auto& [path, prefix] : failures) {
        error.clear();
        EXPECT_FALSE(Platform::LoadStore(path, error)) << path;
        EXPECT_EQ(error.rfind(prefix, 0), 0u) << error;
        EXPECT_EQ(Platform::CurrentStore(), loaded);
    }
}

TEST_F(WydStoreTest, ASuccessfulLoadReplacesTheStoreAndItsBlockingMessage)
{
    ASSERT_TRUE(Load(kFullStore));
    wyd::IApplication* app = wyd::IApplication::Get();
    ASSERT_TRUE(app);
    EXPECT_TRUE(app->HasBlockingMessage());
    // Hides the store's message without touching the store, so that the reload below can be seen
    // to bring it back.
    Platform::SetBlockingMessage(std::nullopt);
    EXPECT_FALSE(app->HasBlockingMessage());

    // Holding the pointer keeps the first store alive, so the second cannot reuse its address and
    // the comparison shows a new object even for the same text.
    const auto first = Platform::CurrentStore();
    ASSERT_TRUE(Load(kFullStore));
    EXPECT_NE(Platform::CurrentStore(), first);
    EXPECT_TRUE(app->HasBlockingMessage()); // the store's own again
    // A store without the field clears the message too; nothing is carried over from the one
    // before.
    ASSERT_TRUE(Load("{}"));
    EXPECT_FALSE(app->HasBlockingMessage());
    EXPECT_TRUE(Platform::CurrentStore()->Projects.empty());
    EXPECT_EQ(first->Projects.size(), 3u); // a reader's copy outlives the swap

    Platform::Reset();
    EXPECT_EQ(Platform::CurrentStore(), nullptr);
}

// Cut and damaged files must never crash the loader nor leave a part loaded.
TEST_F(WydStoreTest, TruncatedAndDamagedStoresNeverCrashOrHalfLoad)
{
    // A std::string, because the cuts and the damage below work on bytes and may fall inside a
    // multi-byte character.
    const std::string full = kFullStore;
    ASSERT_TRUE(Load("{}", "old.json"));
    const auto before = Platform::CurrentStore();
    std::string error;

    // The reference text ends with its closing brace and nothing after it, so every shorter prefix
    // is incomplete, from the empty text at length 0 up to the one that lacks only that brace.
    for (std::size_t length = 0; length < full.size(); ++length) {
        error.clear();
        const bool loaded = Platform::LoadStoreText(full.substr(0, length), "cut.json", error);
        ASSERT_FALSE(loaded) << "a prefix of " << length << " bytes loaded";
        ASSERT_EQ(error.rfind("cut.json: ", 0), 0u) << error;
        ASSERT_EQ(Platform::CurrentStore(), before);
    }

    // A fixed seed gives the same damage on each run with a given standard library, so a failing
    // round can be repeated.
    std::mt19937 random(20240305);
    std::uniform_int_distribution<std::size_t> position(0, full.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 3000; ++round) {
        std::string damaged = full;
        // One to four bytes per round in turn: rounds 0, 1, 2, 3 give 1, 2, 3, 4 and round 4 gives
        // 1 again. The same position may be drawn twice, and a byte may be replaced by itself.
        const int flips = 1 + round % 4;
        for (int i = 0; i < flips; ++i)
            damaged[position(random)] = static_cast<char>(byte(random));
        error.clear();
        // Taken anew each round, since a damaged text can still be valid, for instance when a
        // letter inside a name changes, and then becomes the current store.
        const auto current = Platform::CurrentStore();
        if (Platform::LoadStoreText(damaged, "damaged.json", error)) {
            EXPECT_NE(Platform::CurrentStore(), current);
        } else {
            ASSERT_EQ(error.rfind("damaged.json: ", 0), 0u) << error;
            ASSERT_EQ(Platform::CurrentStore(), current);
        }
    }
}

} // namespace
