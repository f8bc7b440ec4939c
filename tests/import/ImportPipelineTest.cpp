/*
 * Tests the two-step import of collaboration datasets against a simulated host: LoadDataSet loads
 * the chosen ids under a category filter, and ConvertDataSet turns the loaded documents into
 * elements of a target document. The fixture ties one import object to a target, two category
 * codes and a progress callback that records percentages and can answer false to cancel. Tests
 * register datasets with the host, run loading before conversion, and read back percentages,
 * reporters, recorded loads and filters, and warnings. Conversion works on what loading left in
 * the import object, so the order of the two calls matters.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ImportFixture.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "KvCollabrationImport.h"
#include "kv/sim/Structures.h"
#include "vorn/Dataset.h"

namespace {

using vorn::sim::ProgressCall;

// Loading and conversion write their reports into the same vector, so an expected list covers both
// steps unless the test clears it in between.
class ImportPipelineTest : public kvtest::ImportFixture
{
protected:
    void SetUp() override
    {
        // The base set-up comes first because m_target, used on the next line, belongs to the base
        // fixture.
        ImportFixture::SetUp();
        m_import.SetMyDocument(m_target);
        m_import.SetCategoryCodes({L"31211000", L"31211300"});
        // The report is stored before it is counted, so m_cancelAt = 3 answers true for the first
        // two reports and false for the third and later ones. A negative value switches cancelling
        // off.
        m_import.SetProgressDialogCallback([this](int percent) {
            m_reports.push_back(percent);
            return m_cancelAt < 0 || static_cast<int>(m_reports.size()) < m_cancelAt;
        });
    }

    // Registers datasets ds-101, ds-102 and so on with the host, each with the one category
    // 31211000, which SetUp selects. The returned ids still have to be passed to SetDataSetIds.
    std::vector<std::wstring> Ids(int count)
    {
        std::vector<std::wstring> ids;
        for (int i = 1; i <= count; ++i)
        {
            ids.push_back(L"ds-" + std::to_wstring(100 + i));
            AddDataset(ids.back(), {L"31211000"});
        }
        return ids;
    }

    // What a column without any of its parameters warns, `count` times.
    static std::vector<std::wstring> ColumnWarnings(int count)
    {
        std::vector<std::wstring> warnings;
        // The three texts stay together per column: two columns give the group twice, not each
        // text doubled.
        for (int i = 0; i < count; ++i)
            warnings.insert(warnings.end(), {L"sectionParam为空", L"opInput为空", L"pColumn为空"});
        return warnings;
    }

    kv::KvCollabrationImport m_import;
    std::vector<int> m_reports;
    int m_cancelAt = -1; // the report that answers false, counting from 1
};

// An import without ids is a success: both steps return true and finish their reporters, but the
// callback stays silent, as it is called per dataset. If a reporter was not created, at(0) throws
// and the test fails.
TEST_F(ImportPipelineTest, NoDatasetsReportNothingAndSucceed)
{
    EXPECT_TRUE(m_import.LoadDataSet());
    EXPECT_TRUE(m_import.ConvertDataSet());
    EXPECT_TRUE(m_reports.empty());
    EXPECT_TRUE(Finished(Reporters(L"加载协同数据").at(0)));
    EXPECT_TRUE(Finished(Reporters(L"转换协同数据").at(0)));
    EXPECT_TRUE(WarningMessages().empty());
}

TEST_F(ImportPipelineTest, TheReportersAreDescribedInTranslation)
{
    // The marker appears in front of translated texts, so finding the reporters under the marked
    // titles shows that the titles went through translation.
    vorn::sim::Host::SetTranslationMarker(L"@");
    m_import.SetDataSetIds(Ids(1));
    ASSERT_TRUE(m_import.LoadDataSet());
    ASSERT_TRUE(m_import.ConvertDataSet());
    EXPECT_EQ(Reporters(L"@加载协同数据").size(), 1u);
    EXPECT_EQ(Reporters(L"@转换协同数据").size(), 1u);
}

struct ReportCase
{
    int Datasets;
    // The loading reports first, then the conversion reports, one of each per dataset.
    std::vector<int> Reports;
};

class ImportReportTest : public ImportPipelineTest, public ::testing::WithParamInterface<ReportCase>
{
};

TEST_P(ImportReportTest, LoadingAndConvertingReportInWholeSteps)
{
    m_import.SetDataSetIds(Ids(GetParam().Datasets));
    ASSERT_TRUE(m_import.LoadDataSet());
    ASSERT_TRUE(m_import.ConvertDataSet());
    EXPECT_EQ(m_reports, GetParam().Reports);
}

// `count` values, each one more than the one before.
std::vector<int> Counting(int first, int count)
{
    std::vector<int> values;
    for (int i = 0; i < count; ++i)
        values.push_back(first + i);
    return values;
}

// Takes the loading list by value because it is extended and returned.
std::vector<int> Joined(std::vector<int> loading, const std::vector<int>& converting)
{
    loading.insert(loading.end(), converting.begin(), converting.end());
    return loading;
}

// Loading counts up from 24 and shares 30 points, conversion counts up from 55 and shares 40, both
// by integer division without making up the remainder. Four datasets give 30 / 4 = 7, so 31, 38,
// 45, 52, then 40 / 4 = 10, so 65 to 95. With 31 datasets the loading step is 0 and the value
// stays at 24, while conversion still moves by 1 from 56 to 86. With 41 both steps are 0.
INSTANTIATE_TEST_SUITE_P(Counts, ImportReportTest,
                         ::testing::Values(ReportCase{1, {54, 95}}, ReportCase{3, {34, 44, 54, 68, 81, 94}},
                                           ReportCase{4, {31, 38, 45, 52, 65, 75, 85, 95}},
                                           ReportCase{31, Joined(std::vector<int>(31, 24), Counting(56, 31))},
                                           ReportCase{41, Joined(std::vector<int>(41, 24), std::vector<int>(41, 55))}));

TEST_F(ImportPipelineTest, TheLoadReporterMovesInEqualStepsOfNinety)
{
    m_import.SetDataSetIds(Ids(3));
    ASSERT_TRUE(m_import.LoadDataSet());
    const auto reporter = Reporters(L"加载协同数据").at(0);
    // The host's reporter has a scale of its own, apart from the callback's percentages: 90 / 3 =
    // 30 per dataset.
    EXPECT_EQ(Values(reporter, ProgressCall::Kind::SetProgress), (std::vector<double>{30, 60, 90}));
    EXPECT_TRUE(Finished(reporter));
}

TEST_F(ImportPipelineTest, TheConversionReporterGivesEachDatasetItsPartOfNinety)
{
    m_import.SetDataSetIds(Ids(3));
    ASSERT_TRUE(m_import.LoadDataSet());
    ASSERT_TRUE(m_import.ConvertDataSet());
    // Each dataset's range is closed before the next one opens, and the reporter is finished last.
    EXPECT_EQ(SubRanges(Reporters(L"转换协同数据").at(0)),
              (std::vector<std::string>{"begin 0-30", "end", "begin 30-60", "end", "begin 60-90", "end", "finish"}));
}

TEST_F(ImportPipelineTest, ADatasetWhoseDocumentIsGoneEndsItsPartAndTheNextIsConverted)
{
    m_import.SetDataSetIds(Ids(2));
    ASSERT_TRUE(m_import.LoadDataSet());
    // Loads hands out const pointers, hence the cast. The dataset itself stays in the import's
    // list and still takes its share of 90 / 2 = 45.
    ASSERT_TRUE(
        vorn::sim::Model::DestroyDocument(const_cast<vorn::IDocument*>(vorn::sim::Datasets::Loads().at(0).Document)));
    ASSERT_TRUE(m_import.ConvertDataSet());
    // The first warning belongs to the lost document, the other three to the column of the second
    // dataset.
    std::vector<std::wstring> warnings = {L"pCollabrationDoc为空！"};
    for (const std::wstring& warning : ColumnWarnings(1))
        warnings.push_back(warning);
    EXPECT_EQ(WarningMessages(), warnings);
    EXPECT_EQ(SubRanges(Reporters(L"转换协同数据").at(0)),
              (std::vector<std::string>{"begin 0-45", "end", "begin 45-90", "end", "finish"}));
}

TEST_F(ImportPipelineTest, ACancelWhileLoadingKeepsWhatWasLoaded)
{
    m_import.SetDataSetIds(Ids(4));
    m_cancelAt = 3;
    EXPECT_FALSE(m_import.LoadDataSet());
    // The callback is asked before a dataset is loaded, so a refusal at the third report leaves
    // two loaded.
    EXPECT_EQ(vorn::sim::Datasets::Loads().size(), 2u);
    EXPECT_FALSE(Finished(Reporters(L"加载协同数据").at(0)));
    // Cancelling has to be switched off here: the limit is already reached, and later reports
    // would answer false too.
    m_cancelAt = -1;
    ASSERT_TRUE(m_import.ConvertDataSet());
    // The first three values come from loading four ids in steps of 7. Conversion divides by the
    // two datasets that were loaded, not the four requested, and so moves by 20.
    EXPECT_EQ(m_reports, (std::vector<int>{31, 38, 45, 75, 95}));
}

TEST_F(ImportPipelineTest, ACancelWhileConvertingStopsBeforeTheNextDataset)
{
    m_import.SetDataSetIds(Ids(2));
    ASSERT_TRUE(m_import.LoadDataSet());
    // The two loading reports count towards this limit.
    m_cancelAt = 3; // the first conversion report
    EXPECT_FALSE(m_import.ConvertDataSet());
    // The callback is asked before the elements' own reporter is created, so a cancel at the first
    // dataset leaves none of this title.
    EXPECT_TRUE(Reporters(L"协同构件转换").empty());
    EXPECT_FALSE(Finished(Reporters(L"转换协同数据").at(0)));
}

TEST_F(ImportPipelineTest, ADatasetTheHostCannotLoadIsPassedOver)
{
    std::vector<std::wstring> ids = Ids(2);
    ids.insert(ids.begin() + 1, L"ds-unknown");
    m_import.SetDataSetIds(ids);
    ASSERT_TRUE(m_import.LoadDataSet());
    ASSERT_TRUE(m_import.ConvertDataSet());
    // The unknown id still counts while loading: three ids give three reports in steps of 10.
    // Conversion sees two datasets and moves by 40 / 2 = 20.
    EXPECT_EQ(m_reports, (std::vector<int>{34, 44, 54, 75, 95}));
    // Only the two loaded columns speak: they lack their parameters.
    EXPECT_EQ(WarningMessages(), ColumnWarnings(2));
}

TEST_F(ImportPipelineTest, TheFilterKeepsOnlyTheSelectedCategories)
{
    AddDataset(L"ds-mixed", {L"31211000", L"31211900", L"31211300", L"", L"31212200"});
    m_import.SetDataSetIds({L"ds-mixed"});
    ASSERT_TRUE(m_import.LoadDataSet());
    const auto loads = vorn::sim::Datasets::Loads();
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_TRUE(loads[0].Loaded);
    EXPECT_EQ(loads[0].Version, -1);
    EXPECT_TRUE(loads[0].ReadOnly);
    // The ids follow the position in the category list, so 1 and 3 are the elements with 31211000
    // and 31211300. The one with the empty category is left out.
    EXPECT_EQ(loads[0].ElementIds, (std::vector<int64_t>{1, 3}));

    const auto filters = vorn::sim::Datasets::Filters();
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].Key, loads[0].FilterKey);
    EXPECT_EQ(filters[0].DatasetId, L"ds-mixed");
    // One child per selected code, in the order given to SetCategoryCodes, whatever categories the
    // dataset holds.
    ASSERT_EQ(filters[0].Children.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_EQ(filters[0].Children[i].Code, L"43111117");
        EXPECT_EQ(filters[0].Children[i].ActionType, 1);
    }
    EXPECT_EQ(filters[0].Children[0].Value, L"31211000");
    EXPECT_EQ(filters[0].Children[1].Value, L"31211300");
}

TEST_F(ImportPipelineTest, OnlyTheAxisGridSelectedStillRegistersAFilterPerDataset)
{
    // Neither entry becomes a child of the filter: 33333333 selects the axis grid and the other is
    // empty.
    m_import.SetCategoryCodes({L"33333333", L""});
    m_import.SetDataSetIds(Ids(2));
    ASSERT_TRUE(m_import.LoadDataSet());
    const auto filters = vorn::sim::Datasets::Filters();
    ASSERT_EQ(filters.size(), 2u);
    EXPECT_TRUE(filters[0].Children.empty());
    EXPECT_EQ(vorn::sim::Datasets::Loads().at(1).FilterKey, filters[1].Key);
    // A filter without children lets no element through, yet the dataset still counts as loaded.
    EXPECT_TRUE(vorn::sim::Datasets::Loads().at(0).ElementIds.empty());
}

struct FilterFaultCase
{
    const char* Name;
    // Runs before the load and makes the host refuse one stage of building the filter.
    std::function<void()> Arrange;
    std::vector<std::wstring> Warnings;
    bool Registered; // an OR filter without children, else none and an empty key
};

class FilterFaultTest : public ImportPipelineTest, public ::testing::WithParamInterface<FilterFaultCase>
{
};

TEST_P(FilterFaultTest, TheDatasetStillLoads)
{
    GetParam().Arrange();
    m_import.SetDataSetIds(Ids(1));
    ASSERT_TRUE(m_import.LoadDataSet());
    EXPECT_EQ(WarningMessages(), GetParam().Warnings);
    const auto filters = vorn::sim::Datasets::Filters();
    const std::wstring key = vorn::sim::Datasets::Loads().at(0).FilterKey;
    if (GetParam().Registered)
    {
        ASSERT_EQ(filters.size(), 1u);
        EXPECT_EQ(key, filters[0].Key);
        EXPECT_TRUE(filters[0].Children.empty());
    }
    else
    {
        EXPECT_TRUE(key.empty());
        EXPECT_TRUE(filters.empty());
    }
}

// The last case warns twice because SetUp selects two codes and a child is tried for each. The
// parent filter is still registered, without children.
INSTANTIATE_TEST_SUITE_P(
    Faults, FilterFaultTest,
    ::testing::Values(
        FilterFaultCase{"NoFilterManager", [] { vorn::sim::Datasets::SetFilterManagerAvailable(false); },
                        {L"pDsFilterMgr为空！"}, false},
        FilterFaultCase{"NoOrFilter", [] { vorn::sim::Datasets::SetOrFilterCreationRefused(true); },
                        {L"rootFilter为空！"}, false},
        FilterFaultCase{"NoActionFilters", [] { vorn::sim::Datasets::SetActionFilterCreationRefused(true); },
                        {L"actionFilter为空！", L"actionFilter为空！"}, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ImportPipelineTest, AGivenListWithANullEntryCountsItInTheSteps)
{
    m_import.SetDataSetIds(Ids(3));
    ASSERT_TRUE(m_import.LoadDataSet());
    std::vector<vorn::IDataset*> datasets;
    for (const auto& load : vorn::sim::Datasets::Loads())
        datasets.push_back(const_cast<vorn::IDataset*>(load.Dataset));
    // The null entry counts in the divisor, 40 / 4 = 10, but brings no report and does not advance
    // the value, so the last report is 85 and not 95.
    datasets.insert(datasets.begin() + 1, nullptr);
    m_import.SetDataSets(datasets);
    // Drops the loading reports, so that the list below holds conversion alone.
    m_reports.clear();
    ASSERT_TRUE(m_import.ConvertDataSet());
    EXPECT_EQ(m_reports, (std::vector<int>{65, 75, 85}));
}

TEST_F(ImportPipelineTest, MissingServicesAreWarned)
{
    m_import.SetDataSetIds(Ids(1));
    vorn::sim::Datasets::SetManagerAvailable(false);
    EXPECT_FALSE(m_import.LoadDataSet());
    // The dataset manager is still unavailable, yet the second load warns about the reporter
    // alone: the reporter is checked before the manager. The two refusals serve one load and one
    // conversion.
    vorn::sim::Progress::RefuseNextCreations(2);
    EXPECT_FALSE(m_import.LoadDataSet());
    EXPECT_FALSE(m_import.ConvertDataSet());
    EXPECT_EQ(WarningMessages(),
              (std::vector<std::wstring>{L"pDatasetManager为空！", L"opReporter为空！", L"opReporter为空！"}));
}

TEST_F(ImportPipelineTest, AnEmptyCallbackGoesOn)
{
    m_import.SetProgressDialogCallback(kv::ProgressDialogCallback());
    m_import.SetDataSetIds(Ids(2));
    EXPECT_TRUE(m_import.LoadDataSet());
    EXPECT_TRUE(m_import.ConvertDataSet());
    EXPECT_EQ(vorn::sim::Datasets::Loads().size(), 2u);
}

// A complete slab on the floor "F1".
vorn::sim::ElementSpec Slab(int64_t id)
{
    using vorn::sim::ParameterSpec;
    vorn::sim::ElementSpec slab;
    // The caller chooses the id because the created element is later looked up under this source
    // id.
    slab.Id = id;
    slab.Parameters = {ParameterSpec::ByCode(L"43111117", L"31212200"),
                       ParameterSpec::ByCode(L"43111131", L"楼板"),
                       ParameterSpec::ByCode(L"43111133", L"120"),
                       ParameterSpec::ByCode(L"43311511", L"F1"),
                       ParameterSpec::ByCode(L"43231323", L"Polygon([(0,0),(6000,0),(6000,6000),(0,6000)])"),
                       ParameterSpec::ByCode(L"4323231901", L"F1"),
                       ParameterSpec::ByCode(L"4323231902", 0.0),
                       ParameterSpec::ByCode(L"43231717", 120.0),
                       ParameterSpec::ByCode(L"18500000", L"18503000")};
    return slab;
}

TEST_F(ImportPipelineTest, ElementsOfEveryLoadedDatasetReachTheTarget)
{
    vorn::sim::ElementSpec level;
    level.Kind = vorn::sim::ElementKind::Generic;
    level.Name = L"1F";
    auto& tables = kv::KvCollabrationDocConvertorMapDatas::GetInstance();
    // The slabs name their floor F1, so that name is tied to a level element of the target before
    // the conversion runs.
    tables.MarkCollabrationLevelToCurLevel(L"F1", vorn::sim::Model::AddElement(m_target, level)->GetElementId());
    AddDataset(L"ds-101", {Slab(11)});
    AddDataset(L"ds-102", {Slab(21)});
    m_import.SetCategoryCodes({L"31212200"});
    m_import.SetDataSetIds({L"ds-101", L"ds-102"});
    ASSERT_TRUE(m_import.LoadDataSet());
    ASSERT_TRUE(m_import.ConvertDataSet());

    const auto created = kv::sim::Structures::Created(m_target);
    // On failure the last warning is printed, as it may tell why an element was not made.
    ASSERT_EQ(created.size(), 2u) << vorn::sim::Utf8(WarningMessages().empty() ? L"" : WarningMessages().back());
    // The source ids 11 and 21 come from different datasets but lead to their elements through the
    // same tables, in the order of the dataset ids.
    EXPECT_EQ(tables.GetHoleParentElementId(vorn::ElementId::Create(11)), created[0].Element);
    EXPECT_EQ(tables.GetHoleParentElementId(vorn::ElementId::Create(21)), created[1].Element);
}

} // namespace
