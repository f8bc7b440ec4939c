/*
 * Tests the utilities that read projects, archive packages and dataset records from a simulated
 * platform, and a string splitter based on regular expressions. The fixture loads one JSON store,
 * logs in and keeps the project manager; the tests look up a project by id, then ask for its
 * packages, for a package's datasets, or for the shared dataset table to be filled. The store
 * mixes in duplicates, nulls and datasets in edit, so the results show what is dropped, kept or
 * replaced. Warnings are compared too, because they tell a quiet empty result from a reported
 * error.
 */
#include <regex>
#include <set>

#include <gtest/gtest.h>

#include "CollabFixture.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "KvCollabrationUtil.h"
#include "wyd/CollaborationProject.h"
#include "wyd/sim/Platform.h"

namespace {

using kv::KvCollabrationUtil;

// Packages of P1: PK-A (one submitted dataset in its second unit), PK-B
// (only datasets in edit), a null entry, PK-C (submitted b and a, a twice),
// and a second PK-A that is never read.
const char* const StoreText = R"({
  "accounts": [{"user": "u", "password": %PASSWORD%, "projects": [{"project": "P1"}, {"project": "P1"}, {"project": "P0"}]}],
  "projects": [
    {"id": "P1", "name": "一号", "items": [
       {"id": "I1", "datasets": [{"id": "ds-a", "name": "A", "status": "已提交"}, null, {"id": "ds-b", "name": "B1", "status": "已提交"}]},
       null,
       {"id": "I2", "datasets": [{"id": "ds-b", "name": "B2", "status": "已提交"}]}],
     "packages": [
       {"property": {"id": "PK-A", "name": "甲"}, "units": [{"datasets": ["ds-edit"]}, null, {"datasets": ["ds-edit", "ds-a"]}]},
       {"property": {"id": "PK-B", "name": "乙"}, "units": [{"datasets": ["ds-edit"]}]},
       null,
       {"property": {"id": "PK-C", "name": "丙"}, "units": [{"datasets": ["ds-b", "ds-edit", "ds-a"]}, {"datasets": ["ds-a"]}]},
       {"property": {"id": "PK-A", "name": "甲二"}, "units": [{"datasets": ["ds-b"]}]},
       {"property": {"id": "PK-E", "name": "空"}, "units": []}]},
    {"id": "P1", "name": "一号（重复）"},
    {"id": "P0", "name": "零号"}],
  "datasets": [
    {"id": "ds-a", "name": "A"}, {"id": "ds-b", "name": "B"}, {"id": "ds-edit", "name": "E"}],
  "_statuses": "ds-a and ds-b are offered through their item records",
  "statuses": [{"text": "已提交", "value": 2}, {"text": "编辑中", "value": 1}]
})";

class ProjectUtilTest : public kvtest::CollabFixture
{
protected:
    void SetUp() override
    {
        CollabFixture::SetUp();
        std::string text = StoreText;
        // Replaces the placeholder, 10 characters long, with an entry generated from the password;
        // the login below has to use the same one.
        text.replace(text.find("%PASSWORD%"), 10, wyd::sim::Platform::MakePasswordEntry(L"pw", 1000));
        std::string error;
        // A failed assertion in SetUp keeps the test body from running, so the tests can count on
        // the store and the manager.
        ASSERT_TRUE(wyd::sim::Platform::LoadStoreText(text, "projects.json", error)) << error;
        ASSERT_TRUE(kvtest::LogInDirectly(L"u", L"pw"));
        m_manager = wyd::ICollaborationProjectManager::Get();
        ASSERT_NE(m_manager, nullptr);
    }

    wyd::ICollaborationProjectManager* m_manager = nullptr;
};

TEST_F(ProjectUtilTest, TheFirstProjectOfAnIdIsFound)
{
    auto project = KvCollabrationUtil::GetProjectById(m_manager, L"P1");
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetName(), L"一号");
    EXPECT_EQ(KvCollabrationUtil::GetProjectById(m_manager, L"P9"), nullptr);
    EXPECT_EQ(KvCollabrationUtil::GetProjectById(m_manager, L""), nullptr);
    // An unknown or empty id quietly gives null; a null manager gives null with a warning.
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
    EXPECT_EQ(KvCollabrationUtil::GetProjectById(nullptr, L"P1"), nullptr);
    ASSERT_EQ(vorn::sim::Host::DebugWarnings().size(), 1u);
    EXPECT_EQ(vorn::sim::Host::DebugWarnings()[0].Message, L"pProjectManager为空");
}

TEST_F(ProjectUtilTest, OnlyPackagesWithASubmittedDatasetRemainInOrderWithTheirNulls)
{
    std::vector<std::shared_ptr<wyd::IArchivePackage>> packages;
    KvCollabrationUtil::GetAllPackages(KvCollabrationUtil::GetProjectById(m_manager, L"P1"), packages);
    std::vector<std::wstring> ids;
    for (const auto& package : packages)
        ids.push_back(package ? package->GetProperty()->GetName() : L"(null)");
    // PK-B is left out because its datasets are all in edit, and PK-E because it has no units. The
    // null entry stays, so callers have to check each pointer. Ids are not compared here, so the
    // second PK-A stays too.
    EXPECT_EQ(ids, (std::vector<std::wstring>{L"甲", L"(null)", L"丙", L"甲二"}));
}

TEST_F(ProjectUtilTest, ThePackagesSubmittedDatasetsComeSortedAndOnce)
{
    // PK-C lists ds-b, ds-edit, ds-a and then ds-a again. The one in edit is dropped, and the set
    // sorts the others and removes the repeat.
    EXPECT_EQ(KvCollabrationUtil::GetArchiveUnitDataSets(L"PK-C", L"P1"), (std::set<std::wstring>{L"ds-a", L"ds-b"}));
    // Only the first package of an id is read.
    EXPECT_EQ(KvCollabrationUtil::GetArchiveUnitDataSets(L"PK-A", L"P1"), (std::set<std::wstring>{L"ds-a"}));
    // Four quiet empty results: nothing submitted, an unknown package, an empty package id and an
    // empty project id. An unknown project id, further down, does warn.
    EXPECT_TRUE(KvCollabrationUtil::GetArchiveUnitDataSets(L"PK-B", L"P1").empty());
    EXPECT_TRUE(KvCollabrationUtil::GetArchiveUnitDataSets(L"PK-X", L"P1").empty());
    EXPECT_TRUE(KvCollabrationUtil::GetArchiveUnitDataSets(L"", L"P1").empty());
    EXPECT_TRUE(KvCollabrationUtil::GetArchiveUnitDataSets(L"PK-C", L"").empty());
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
    EXPECT_TRUE(KvCollabrationUtil::GetArchiveUnitDataSets(L"PK-C", L"P-unknown").empty());
    ASSERT_EQ(vorn::sim::Host::DebugWarnings().size(), 1u);
    EXPECT_EQ(vorn::sim::Host::DebugWarnings()[0].Message, L"proj为空");
}

TEST_F(ProjectUtilTest, DatasetRecordsOfEveryItemFillTheTablesTheLastOneWinning)
{
    auto& tables = kv::KvCollabrationDocConvertorMapDatas::GetInstance();
    // An entry left from before shows that filling starts by emptying the shared table.
    auto stale = std::make_shared<wyd::DatasetInfo>();
    stale->Id = "stale";
    tables.AddDatasetInfoToMap(stale);
    KvCollabrationUtil::InitDataSetInfoMap(m_manager, KvCollabrationUtil::GetProjectById(m_manager, L"P1"));
    // The items hold three records, one for ds-a and two for ds-b, beside a null item and a null
    // record, which are passed over. The later ds-b replaces the earlier one, so two entries
    // remain.
    EXPECT_EQ(tables.GetDatasetInfoMap().size(), 2u);
    EXPECT_EQ(tables.FindDatasetInfo(L"stale"), nullptr);
    ASSERT_NE(tables.FindDatasetInfo(L"ds-b"), nullptr);
    EXPECT_EQ(tables.FindDatasetInfo(L"ds-b")->Name, L"B2");
}

TEST_F(ProjectUtilTest, NullArgumentsAreWarnedAndChangeNothing)
{
    auto& tables = kv::KvCollabrationDocConvertorMapDatas::GetInstance();
    tables.ClearDatasetInfoMap();
    auto kept = std::make_shared<wyd::DatasetInfo>();
    kept->Id = "kept";
    tables.AddDatasetInfoToMap(kept);
    tables.AddDatasetInfoToMap(nullptr);
    EXPECT_EQ(tables.GetDatasetInfoMap().size(), 1u);

    // The list starts with one entry, so that the size check would notice a call that clears it or
    // adds to it.
    std::vector<std::shared_ptr<wyd::IArchivePackage>> packages = {nullptr};
    KvCollabrationUtil::GetAllPackages(nullptr, packages);
    EXPECT_EQ(packages.size(), 1u);

    // The map is emptied first, as with a project.
    KvCollabrationUtil::InitDataSetInfoMap(nullptr, KvCollabrationUtil::GetProjectById(m_manager, L"P1"));
    EXPECT_TRUE(tables.GetDatasetInfoMap().empty());
    // The table is already empty here, so this call is checked through its warning alone.
    KvCollabrationUtil::InitDataSetInfoMap(m_manager, nullptr);

    std::vector<std::wstring> warnings;
    for (const auto& warning : vorn::sim::Host::DebugWarnings())
        warnings.push_back(warning.Message);
    EXPECT_EQ(warnings, (std::vector<std::wstring>{L"datasetInfo为空", L"project为空", L"pProjectManager或project为空",
                                                   L"pProjectManager或project为空"}));
}

TEST_F(ProjectUtilTest, WithoutTheProjectManagerNoDatasetIsOffered)
{
    // The project is fetched first, because the lookup itself needs the manager that is switched
    // off next.
    auto project = KvCollabrationUtil::GetProjectById(m_manager, L"P1");
    wyd::sim::Platform::SetProjectManagerAvailable(false);
    std::vector<std::shared_ptr<wyd::IArchivePackage>> packages;
    KvCollabrationUtil::GetAllPackages(project, packages);
    // Without the manager no dataset counts as submitted, so each real package drops out and the
    // null entry remains.
    EXPECT_EQ(packages, (std::vector<std::shared_ptr<wyd::IArchivePackage>>{nullptr}));
    EXPECT_TRUE(KvCollabrationUtil::GetArchiveUnitDataSets(L"PK-C", L"P1").empty());
    // A set, because the same warning may be repeated and the test fixes its text, not its number.
    std::set<std::wstring> warnings;
    for (const auto& warning : vorn::sim::Host::DebugWarnings())
        warnings.insert(warning.Message);
    EXPECT_EQ(warnings, std::set<std::wstring>{L"pProjectManager为空"});
}

struct SplitCase
{
    const wchar_t* Text;
    std::vector<std::wstring> Pieces;
};

class SplitStringTest : public ::testing::TestWithParam<SplitCase>
{
};

TEST_P(SplitStringTest, PiecesAroundTheMatches)
{
    EXPECT_EQ(KvCollabrationUtil::SplitString(GetParam().Text, L","), GetParam().Pieces);
}

// Empty pieces at the start and in the middle are kept, but nothing is added after a match at the
// very end: "a,b," gives two pieces, not three. Text without a match comes back whole.
INSTANTIATE_TEST_SUITE_P(Texts, SplitStringTest,
                         ::testing::Values(SplitCase{L"a,b,,c", {L"a", L"b", L"", L"c"}},
                                           SplitCase{L"a,b,", {L"a", L"b"}}, SplitCase{L",a", {L"", L"a"}},
                                           SplitCase{L"abc", {L"abc"}}));

TEST(SplitStringErrorTest, AnInvalidPatternReachesTheCaller)
{
    // The separator is a regular expression, and a lone opening bracket is not a valid one. The
    // exception passes through SplitString, so a caller that builds a pattern has to escape it or
    // catch the error.
    EXPECT_THROW(KvCollabrationUtil::SplitString(L"a(b", L"("), std::regex_error);
}

} // namespace
