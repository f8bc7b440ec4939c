// The open command from the project dialog to a prepared work unit, on a
// small collaboration project served by the stand-ins.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "CollabFixture.h"
#include "CollaborationLoginManager.h"
#include "ModalWatcher.h"
#include "kv/WorkUnit.h"
#include "kv/sim/LevelsAndGrids.h"
#include "kv/sim/WorkUnits.h"
#include "vorn/BuiltInCategories.h"
#include "vorn/ICommand.h"
#include "vorn/Parameter.h"
#include "vorn/Progress.h"
#include "vorn/sim/Datasets.h"
#include "vorn/sim/Model.h"
#include "vorn/sim/Progress.h"
#include "vorn/sim/StandardCodes.h"
#include "vorn/sim/UiDocuments.h"
#include "wyd/sim/Platform.h"

// Referring to it keeps the linker from dropping the library.
extern "C" void InitializeAddin();

namespace {

using kv::sim::WorkUnitCall;
using kv::sim::WorkUnits;
using kv::sim::WorkUnitService;
using vorn::ElementId;
using vorn::sim::ChangeKind;
using vorn::sim::ElementKind;
using vorn::sim::ElementSpec;
using vorn::sim::ProgressCall;
using vorn::sim::TransactionRecord;
using Outcome = vorn::sim::TransactionRecord::Outcome;
using Strings = std::vector<std::wstring>;
using Ticks = std::vector<bool>;

// The expected names start with "@" because the fixture sets that translation marker, so a
// transaction name that skips translation fails the comparison.
const std::wstring InitName = L"@初始化协同文档";
const std::wstring LinkName = L"@设置链接对象可见性";
const std::wstring ConfigName = L"@加载项目和专业设置";
// Warnings carry the function that raised them. These two names tell a stop during the set-up, in
// ExecuteCommand, from one while the work unit is being opened, in LoadDataSet.
const std::string LoadDataSetFunction = "kv::KvCmdCollabrationOpen::LoadDataSet";
const std::string ExecuteFunction = "kv::KvCmdCollabrationOpen::ExecuteCommand";

// P1 offers PK-1 {ds-2, ds-1} and PK-2 {ds-3}; PK-3 holds only a dataset in
// edit and is not offered. With `sharedDataset`, P0 (listed after P1 for the
// user, but first on the platform) holds ds-1 too.
std::string StoreText(bool sharedDataset)
{
    const std::string p0 =
        R"js({"id": "P0", "name": "零号楼", "items": [{"id": "I0", "datasets": [{"id": "ds-1", "status": "已提交"}]}]},)js";
    // PK-1 lists ds-2 before ds-1 on purpose. Choosing the first listed dataset and choosing the
    // lowest id then give different answers, and the tests expect the lowest.
    return R"js({"accounts": [{"user": "u", "password": )js" + wyd::sim::Platform::MakePasswordEntry(L"pw", 1000) +
           R"js(, "projects": [{"project": "P1"})js" + (sharedDataset ? R"js(, {"project": "P0"})js" : "") +
           R"js(]}],
  "projects": [)js" +
           (sharedDataset ? p0 : std::string()) + R"js(
    {"id": "P1", "name": "一号楼",
     "items": [{"id": "I1", "datasets": [{"id": "ds-1", "status": "已提交"}, {"id": "ds-2", "status": "已提交"},
                                         {"id": "ds-3", "status": "已提交"}, {"id": "ds-4", "status": "编辑中"}]}],
     "packages": [
       {"property": {"id": "PK-1", "name": "一层"}, "units": [{"datasets": ["ds-2", "ds-1"]}]},
       {"property": {"id": "PK-2", "name": "二层"}, "units": [{"datasets": ["ds-3"]}]},
       {"property": {"id": "PK-3", "name": "编辑中"}, "units": [{"datasets": ["ds-4"]}]}]}],
  "datasets": [{"id": "ds-1"}, {"id": "ds-2"}, {"id": "ds-3"}, {"id": "ds-4"}]})js";
}

// An element that links nothing. With hasStatus off it exists but has no status, which is one of
// the conditions that stop the visibility walk.
ElementSpec Plain(int64_t id, bool visible, bool hasStatus = true)
{
    ElementSpec spec;
    spec.Kind = ElementKind::Plain;
    spec.Id = id;
    spec.Category = vorn::BuiltInCategoryUniIdentities::BICU_COLLABORATION_ELEMENT;
    spec.Visible = visible;
    spec.HasStatus = hasStatus;
    return spec;
}

// The linked ids are taken as they come, without a check that such elements exist; a failure case
// uses this to link to 999.
ElementSpec Link(int64_t id, bool visible, const std::vector<int64_t>& linked, bool hasStatus = true)
{
    ElementSpec spec;
    spec.Kind = ElementKind::LinkDocument;
    spec.Id = id;
    spec.Category = vorn::BuiltInCategoryUniIdentities::BICU_LINK_DOCUMENT_ELEMENT;
    spec.Visible = visible;
    spec.HasStatus = hasStatus;
    for (const int64_t linkedId : linked)
        spec.LinkedElementIds.push_back(ElementId::Create(linkedId));
    return spec;
}

// A hidden link to 1, 2 (already hidden) and 3; a visible link to 4 (hidden)
// and 5; and a hidden element of the link category that is no link.
std::vector<ElementSpec> LinkedWorkUnit()
{
    // Shares the category of the links but not their kind. A search by category returns it too,
    // and being hidden it would count as a hidden link, so the walk has to pass over it without a
    // warning.
    ElementSpec notALink = Plain(300, false);
    notALink.Category = vorn::BuiltInCategoryUniIdentities::BICU_LINK_DOCUMENT_ELEMENT;
    return {Plain(1, true),          Plain(2, false), Plain(3, true),
            Plain(4, false),         Plain(5, true),  Link(100, false, {1, 2, 3}),
            Link(200, true, {4, 5}), notALink};
}

// Runs an action once, when the open's progress reporter first reaches a
// percentage: a way to change the platform between two steps of the open.
class AtProgress final : public vorn::IProgressObserver
{
public:
    AtProgress(double percent, std::function<void()> action) : m_percent(percent), m_action(std::move(action)) {}

    // The comparison is "at least", so a reporter that jumps past the percentage still triggers
    // the action. std::exchange empties m_action before the action runs, so progress reported from
    // inside the action cannot start it a second time.
    void ProgressChanged(vorn::IProgressReporter* pTopReporter) override
    {
        if (m_action && pTopReporter && pTopReporter->GetProgress() >= m_percent)
            std::exchange(m_action, nullptr)();
    }

private:
    double m_percent;
    std::function<void()> m_action;
};

class OpenCommandTest : public kvtest::CollabFixture
{
protected:
    void SetUp() override
    {
        CollabFixture::SetUp();
        InitializeAddin();
        WorkUnits::Reset();
        vorn::sim::Host::SetTranslationMarker(L"@");
        // The store comes before the login because it holds the account the login checks. A test
        // that loads another store logs in again for the same reason.
        LoadStore(false);
        LogIn();
        RegisterWorkUnit(LinkedWorkUnit());
        // Two plain work units next to ds-1, whose elements the visibility tests are about. Both
        // are registered so that opening the wrong one shows up as a wrong id and not as a failed
        // open.
        ASSERT_TRUE(vorn::sim::Datasets::Register(vorn::sim::DatasetSpec{L"ds-2", L"二号单元", L"", {Plain(1, true)}}));
        ASSERT_TRUE(vorn::sim::Datasets::Register(vorn::sim::DatasetSpec{L"ds-3", L"三号单元", L"", {Plain(1, true)}}));
        // Two codes in one table and one in the other, so the set-up transaction is expected to
        // add three parameter definitions.
        vorn::sim::StandardCodes::SetTable(L"41", {{L"41100001", 4}, {L"41100002", 5}});
        vorn::sim::StandardCodes::SetTable(L"43", {{L"43111117", 4}});
        // The view that the project configuration should receive unless a test sets another one.
        vorn::sim::UiDocuments::SetCurrentViewId(ElementId::Create(77));
    }

    void TearDown() override
    {
        // The manager was given a bare pointer, so the observer has to be taken off its list
        // before the next line destroys it.
        if (m_observer)
            vorn::IProgressReporterManager::Get()->RemoveObserver(m_observer.get());
        m_observer.reset();
        WorkUnits::Reset();
        kv::sim::LevelsAndGrids::Reset();
        CollabFixture::TearDown();
    }

    static void LoadStore(bool sharedDataset)
    {
        std::string error;
        ASSERT_TRUE(wyd::sim::Platform::LoadStoreText(StoreText(sharedDataset), "open.json", error)) << error;
    }

    // As the login dialog would, so the command's login passes at once.
    static void LogIn()
    {
        std::wstring error;
        ASSERT_TRUE(kv::CollaborationLoginManager::Get()->Login(L"u", L"pw", error)) << vorn::sim::Utf8(error);
    }

    // Tests call this again after SetUp to give ds-1 other elements; the later registration is the
    // one that gets opened. It has to happen before the command runs.
    static void RegisterWorkUnit(std::vector<ElementSpec> elements)
    {
        ASSERT_TRUE(
            vorn::sim::Datasets::Register(vorn::sim::DatasetSpec{L"ds-1", L"一号单元", L"", std::move(elements)}));
    }

public:
    // Public because the fault lambdas of the failure cases call it from outside the class. Call
    // it at most once per test: a second call would destroy the first observer while the manager
    // still has its pointer.
    void AtOpenProgress(double percent, std::function<void()> action)
    {
        m_observer = std::make_unique<AtProgress>(percent, std::move(action));
        vorn::IProgressReporterManager::Get()->AddObserver(m_observer.get());
    }

protected:
    // Runs the command and answers its project dialog: the packages ticked
    // as given and accepted, or cancelled without ticks. How many dialogs
    // were shown.
    static int Run(const std::optional<Ticks>& ticks)
    {
        // An empty optional and a list of false ticks are different answers: the first presses
        // Cancel, the second accepts the dialog with nothing selected.
        kvtest::ModalWatcher watcher([&](QWidget* modal) {
            ASSERT_EQ(modal->objectName(), QStringLiteral("KvCollabrationProjectSelDlg"));
            if (ticks)
            {
                auto* table = modal->findChild<QTableWidget*>(QStringLiteral("dataTableWidget"));
                ASSERT_NE(table, nullptr);
                // The number of ticks must match the number of rows. With the usual two ticks this
                // also checks that PK-3, whose dataset is still being edited, is not offered.
                ASSERT_EQ(size_t(table->rowCount()), ticks->size());
                for (int row = 0; row < table->rowCount(); ++row)
                    table->item(row, 0)->setCheckState((*ticks)[row] ? Qt::Checked : Qt::Unchecked);
            }
            // This click ends the dialog, so the ticks have to be in place before it.
            QTest::mouseClick(
                modal->findChild<QPushButton*>(ticks ? QStringLiteral("okButton") : QStringLiteral("cancelButton")),
                Qt::LeftButton);
        });
        vorn::ICommand* command = vorn::ICommandManager::Get()->GetCommand(L"kvCollabrationOpenCmd");
        EXPECT_NE(command, nullptr);
        if (command)
        {
            EXPECT_EQ(command->ExecuteCommand(vorn::CommandParameters()), nullptr);
        }
        // 1 when the project dialog came up, 0 when the command stopped before it; the set-up
        // tests tell the two apart by this number.
        return watcher.Seen();
    }

    static int RunAccepted(const Ticks& ticks = {true, true}) { return Run(ticks); }

    // The document of the last successful open, or null.
    static const vorn::IDocument* Opened()
    {
        // Only the last record counts: if the last attempt failed, the result is null even when an
        // earlier one succeeded.
        const auto opens = vorn::sim::Datasets::Opens();
        return !opens.empty() && opens.back().Opened ? opens.back().Document : nullptr;
    }

    // Lists attempts, not successes: a dataset whose open failed appears here as well.
    static Strings OpenedIds()
    {
        Strings ids;
        for (const auto& open : vorn::sim::Datasets::Opens())
            ids.push_back(open.DatasetId);
        return ids;
    }

    static Strings Warnings()
    {
        Strings messages;
        for (const auto& warning : vorn::sim::Host::DebugWarnings())
            messages.push_back(warning.Message);
        return messages;
    }

    // Leaves out what was done to other documents, so the indices used by the tests count the
    // transactions of the opened work unit in the order in which they were started.
    static std::vector<TransactionRecord> TransactionsOn(const vorn::IDocument* document)
    {
        std::vector<TransactionRecord> found;
        for (const auto& transaction : vorn::sim::Model::Transactions())
            if (transaction.Document == document)
                found.push_back(transaction);
        return found;
    }

    static std::vector<std::pair<std::wstring, Outcome>> TransactionStates(const vorn::IDocument* document)
    {
        std::vector<std::pair<std::wstring, Outcome>> states;
        for (const auto& transaction : TransactionsOn(document))
            states.emplace_back(transaction.Name, transaction.State);
        return states;
    }

    // Keeps the order of the changes and does not merge repeats, so an element changed twice would
    // appear twice and fail a comparison.
    static std::vector<int64_t> ChangedElements(const TransactionRecord& transaction, ChangeKind kind)
    {
        std::vector<int64_t> ids;
        for (const auto& change : transaction.Changes)
            if (change.Kind == kind)
                ids.push_back(change.Element.AsInt64());
        return ids;
    }

    static std::vector<bool> Visibility(const vorn::IDocument* document, const std::vector<int64_t>& ids)
    {
        std::vector<bool> visible;
        for (const int64_t id : ids)
        {
            // An id without an element fails the test and counts as not visible, which keeps the
            // result as long as the list of ids.
            const auto element = vorn::sim::Model::Element(document, ElementId::Create(id));
            EXPECT_TRUE(element.has_value()) << id;
            visible.push_back(element && element->Visible);
        }
        return visible;
    }

    static std::vector<WorkUnitService> Services()
    {
        std::vector<WorkUnitService> services;
        for (const auto& call : WorkUnits::Calls())
            services.push_back(call.Service);
        return services;
    }

    // Selects by name, as other parts of the open may make reporters of their own that the tests
    // do not describe.
    static std::vector<vorn::sim::ReporterRecord> OpenReporters()
    {
        std::vector<vorn::sim::ReporterRecord> found;
        for (const auto& reporter : vorn::sim::Progress::Reporters())
            if (reporter.Name == L"OpenDataset")
                found.push_back(reporter);
        return found;
    }

    // (kind, value) of every call on the reporter; a sub-range gives its start.
    static std::vector<std::pair<ProgressCall::Kind, double>> ProgressSteps(const vorn::sim::ReporterRecord& reporter)
    {
        // Leaves out the text of a description and the end of a sub-range; the test that needs
        // them reads them from the calls directly.
        std::vector<std::pair<ProgressCall::Kind, double>> steps;
        for (const auto& call : reporter.Calls)
            steps.emplace_back(call.What, call.Value);
        return steps;
    }

    // Owned here, while the progress manager holds a bare pointer to it; TearDown undoes both in
    // that order.
    std::unique_ptr<AtProgress> m_observer;
};

TEST_F(OpenCommandTest, TheFirstDatasetOpensForItsProjectAfterTheSetUp)
{
    EXPECT_EQ(RunAccepted(), 1);
    EXPECT_TRUE(Warnings().empty());

    const auto systems = vorn::sim::StandardCodes::SystemsSet();
    // One system is set per run, before the dialog, and its result is recorded; the test with a
    // refused system shows that the open goes on without it.
    ASSERT_EQ(systems.size(), 1u);
    EXPECT_EQ(systems[0].Name, L"default");
    EXPECT_EQ(systems[0].Mode, 2);
    EXPECT_TRUE(systems[0].Accepted);
    EXPECT_EQ(vorn::sim::UiDocuments::StrategyCount(), 1u);

    const auto opens = vorn::sim::Datasets::Opens();
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0].DatasetId, L"ds-1");
    EXPECT_TRUE(opens[0].Opened);
    // The open was given an initialiser and the initialiser ran, so the document arrives already
    // set up for its project.
    EXPECT_TRUE(opens[0].HadInitializer);
    EXPECT_TRUE(opens[0].Initialized);
    const vorn::IDocument* document = Opened();

    // The order is the point. The table is initialised before an open begins, the initialiser is
    // made before the document exists, and the user interface is prepared before the configuration
    // is asked for and loaded.
    EXPECT_EQ(Services(),
              (std::vector<WorkUnitService>{WorkUnitService::TableInitialized, WorkUnitService::InitializerMade,
                                            WorkUnitService::DocumentInitialized, WorkUnitService::UiPrepared,
                                            WorkUnitService::ConfigsAsked, WorkUnitService::ConfigsLoaded}));
    const auto calls = WorkUnits::Calls();
    // Fatal, because the checks below index up to the sixth call.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls[1].ProjectName, L"一号楼");
    EXPECT_EQ(calls[2].ProjectName, L"一号楼");
    EXPECT_EQ(calls[2].Document, document);
    EXPECT_EQ(calls[3].Document, document);
    EXPECT_EQ(calls[3].OpenTransaction, L"") << "the user interface is prepared outside any transaction";
    EXPECT_EQ(calls[4].Document, document);
    // The work unit has no configuration yet, and this answer is what leads to the load in the
    // next call.
    EXPECT_FALSE(calls[4].Answer);

    const WorkUnitCall& load = calls[5];
    EXPECT_EQ(load.DatasetId, L"ds-1");
    EXPECT_EQ(load.Document, document);
    EXPECT_EQ(load.ProjectId, L"P1");
    EXPECT_EQ(load.ViewId, ElementId::Create(77));
    EXPECT_FALSE(load.ReplacedIn);
    EXPECT_TRUE(load.HadErrorText);
    EXPECT_EQ(load.ErrorIn, L"");
    // In contrast to the preparation of the user interface, the load has to run inside a
    // transaction, as it adds an element to the document.
    EXPECT_EQ(load.OpenTransaction, ConfigName);
    EXPECT_TRUE(load.Answer);

    const kv::CollaborationProjectConfigs* configs = kv::CollaborationProjectConfigs::Get(document);
    // Looks in the document itself, not just at the arguments of the call, so a configuration that
    // was passed on but not stored is noticed.
    ASSERT_NE(configs, nullptr);
    EXPECT_EQ(configs->GetProjectId(), L"P1");
    EXPECT_EQ(configs->GetViewId(), ElementId::Create(77));

    // The prepared document is the one refreshed, once.
    EXPECT_EQ(vorn::sim::UiDocuments::CurrentDocument(), document);
    EXPECT_EQ(vorn::sim::UiDocuments::Refreshes(document), std::vector<int>{0});
}

TEST_F(OpenCommandTest, ThreeNamedTransactionsInitialiseHideAndConfigureAndNothingElseChanges)
{
    // Puts a null entry at the head of the list of link elements. The walk has to step over it;
    // the empty warnings and the hidden elements below show that it did.
    kv::sim::LevelsAndGrids::SetNullEntryFirst(vorn::BuiltInCategoryUniIdentities::BICU_LINK_DOCUMENT_ELEMENT, true);
    RunAccepted();
    EXPECT_TRUE(Warnings().empty());
    const vorn::IDocument* document = Opened();
    ASSERT_NE(document, nullptr);

    EXPECT_EQ(TransactionStates(document),
              (std::vector<std::pair<std::wstring, Outcome>>{
                  {InitName, Outcome::Committed}, {LinkName, Outcome::Committed}, {ConfigName, Outcome::Committed}}));
    const auto transactions = TransactionsOn(document);
    // Fatal, since the checks below take the set-up, the link visibility and the configuration by
    // index 0, 1 and 2.
    ASSERT_EQ(transactions.size(), 3u);
    for (const auto& transaction : transactions)
        EXPECT_TRUE(transaction.RecordUndo);

    // Standard codes: a definition per code of the tables.
    EXPECT_EQ(ChangedElements(transactions[0], ChangeKind::ParameterDefinitionAdded).size(), 3u);
    const vorn::IParameterDefinitionLibrary* library = vorn::IParameterDefinitionLibrary::Get(document);
    ASSERT_NE(library, nullptr);
    // The library gives a negative id for a code it does not know, so zero or more means that the
    // definition is there.
    for (const wchar_t* code : {L"41100001", L"41100002", L"43111117"})
        EXPECT_GE(library->GetParameterDefinitionIdByCode(code), 0) << vorn::sim::Utf8(code);

    // Only what the hidden link links and is still visible gets hidden.
    EXPECT_EQ(ChangedElements(transactions[1], ChangeKind::VisibilityChanged), (std::vector<int64_t>{1, 3}));
    EXPECT_EQ(transactions[1].Changes.size(), 2u);
    // Traced: 1, 2 and 3 are hidden through link 100. 4 stays hidden because a visible link does
    // not show what it links, and 5 stays visible. 100, 200 and 300 keep their state, as the walk
    // changes linked elements and not the links.
    EXPECT_EQ(Visibility(document, {1, 2, 3, 4, 5, 100, 200, 300}),
              (std::vector<bool>{false, false, false, false, true, false, true, false}));

    // The configuration is one element the load added.
    EXPECT_EQ(ChangedElements(transactions[2], ChangeKind::ElementCreated).size(), 1u);
    EXPECT_EQ(transactions[2].Changes.size(), 1u);

    // Other documents may change outside a transaction, but the work unit itself may not.
    for (const auto& change : vorn::sim::Model::UntransactedChanges())
        EXPECT_NE(change.Document, document) << vorn::sim::Utf8(change.What);
}

TEST_F(OpenCommandTest, ProgressIsReportedAsWrittenAroundThePreparationOfTheUserInterface)
{
    std::optional<ProgressCall::Kind> lastBeforePreparing;
    // The hook runs at the service call, so the reporter's last entry at that moment shows which
    // step the preparation falls into. The final list of calls alone could not show that.
    WorkUnits::SetCallHook([&](const WorkUnitCall& call) {
        if (call.Service != WorkUnitService::UiPrepared)
            return;
        const auto reporters = OpenReporters();
        // Leaves the optional empty when there is not exactly one reporter with calls; the
        // comparison further down then fails instead of reading a missing entry.
        if (reporters.size() == 1 && !reporters[0].Calls.empty())
            lastBeforePreparing = reporters[0].Calls.back().What;
    });
    RunAccepted();

    const auto reporters = OpenReporters();
    ASSERT_EQ(reporters.size(), 1u);
    const auto& reporter = reporters[0];
    EXPECT_FALSE(reporter.MadeAsChild);
    EXPECT_TRUE(reporter.Cancellable);
    EXPECT_TRUE(reporter.Destroyed);
    using K = ProgressCall::Kind;
    // The bar goes from 10 to 80, gives 80 to 90 to the preparation of the user interface as a
    // sub-range, and then reaches 90 and 100. The zeros belong to calls that carry no value.
    // Finish comes before the reporter is destroyed, and its absence elsewhere marks an open that
    // stopped early.
    EXPECT_EQ(ProgressSteps(reporter), (std::vector<std::pair<K, double>>{{K::SetDescription, 0},
                                                                          {K::SetProgress, 10},
                                                                          {K::SetProgress, 80},
                                                                          {K::BeginSubRange, 80},
                                                                          {K::EndSubRange, 0},
                                                                          {K::SetProgress, 90},
                                                                          {K::SetProgress, 100},
                                                                          {K::Finish, 0},
                                                                          {K::Destroyed, 0}}));
    EXPECT_EQ(reporter.Calls[0].Text, L"打开工作单元");
    // The end of the sub-range, which ProgressSteps leaves out. It equals the next value set, so
    // the bar does not jump when the sub-range ends.
    EXPECT_EQ(reporter.Calls[3].To, 90);
    EXPECT_EQ(lastBeforePreparing, K::BeginSubRange);
    EXPECT_EQ(vorn::sim::Progress::LiveReporterCount(), 0u);
}

// What the user does in the dialog and which datasets are opened for it. An empty Opened list
// means that the command ends after its set-up.
struct ChoiceCase
{
    const char* Name;
    std::optional<Ticks> Ticked; // none: the dialog is cancelled
    Strings Opened;
};

class OpenChoiceTest : public OpenCommandTest, public ::testing::WithParamInterface<ChoiceCase>
{
};

TEST_P(OpenChoiceTest, TheLowestTickedDatasetIsOpenedAfterAnUnconditionalSetUp)
{
    EXPECT_EQ(Run(GetParam().Ticked), 1);
    EXPECT_EQ(OpenedIds(), GetParam().Opened);
    EXPECT_TRUE(Warnings().empty());

    // Set up before the user chose anything.
    EXPECT_EQ(vorn::sim::StandardCodes::SystemsSet().size(), 1u);
    EXPECT_EQ(WorkUnits::Calls(WorkUnitService::TableInitialized).size(), 1u);
    EXPECT_EQ(vorn::sim::UiDocuments::StrategyCount(), 1u);
    // Nothing chosen leaves no trace beyond the set-up: no reporter, no transaction, and the
    // initialisation of the table as the single service call.
    if (GetParam().Opened.empty())
    {
        EXPECT_TRUE(OpenReporters().empty());
        EXPECT_TRUE(vorn::sim::Model::Transactions().empty());
        EXPECT_EQ(WorkUnits::Calls().size(), 1u);
    }
}

// Both ticked offers ds-1, ds-2 and ds-3, and PK-1 alone offers ds-2 and ds-1; ds-1 wins each
// time. PK-2 alone leaves ds-3. The last two rows keep apart an accepted empty choice and a
// cancelled dialog.
INSTANTIATE_TEST_SUITE_P(Choices, OpenChoiceTest,
                         ::testing::Values(ChoiceCase{"BothPackagesGiveTheLowestId", Ticks{true, true}, {L"ds-1"}},
                                           ChoiceCase{"FirstPackageItsLowerId", Ticks{true, false}, {L"ds-1"}},
                                           ChoiceCase{"SecondPackageOnly", Ticks{false, true}, {L"ds-3"}},
                                           ChoiceCase{"AcceptedWithoutDataset", Ticks{false, false}, {}},
                                           ChoiceCase{"Cancelled", std::nullopt, {}}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(OpenCommandTest, EveryRunInstallsANewCloseStrategyThatGuardsTheWorkUnit)
{
    // Even the cancelled run installs a strategy, since that happens before the dialog opens. The
    // next run adds another, so the count goes from 1 to 2.
    EXPECT_EQ(Run(std::nullopt), 1);
    EXPECT_EQ(vorn::sim::UiDocuments::StrategyCount(), 1u);
    EXPECT_EQ(RunAccepted(), 1);
    EXPECT_EQ(vorn::sim::UiDocuments::StrategyCount(), 2u);
    EXPECT_EQ(vorn::sim::StandardCodes::SystemsSet().size(), 2u);
    EXPECT_EQ(WorkUnits::Calls(WorkUnitService::TableInitialized).size(), 2u);

    // Scripted before the close, which asks through a message box. With this answer Close returns
    // false and the document stays the current one.
    vorn::sim::Host::ScriptMessageBoxAnswers({4});
    // Opened gives a const pointer because most tests only look at the document; closing needs a
    // mutable one.
    vorn::IDocument* document = const_cast<vorn::IDocument*>(Opened());
    ASSERT_NE(document, nullptr);
    EXPECT_FALSE(vorn::sim::UiDocuments::Close(document));
    const auto boxes = vorn::sim::Host::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Buttons, 6);
    EXPECT_EQ(vorn::sim::UiDocuments::CurrentDocument(), document);
}

TEST_F(OpenCommandTest, ARefusedStandardCodeSystemAndTableOnlyWarn)
{
    vorn::sim::StandardCodes::RefuseSystems(L"版本不符");
    // Two faults but one warning: the refused system is reported together with its reason, whereas
    // the failed table shows only in the recorded answer of the call.
    WorkUnits::SetTableInitializationFailing(true);
    RunAccepted();

    const auto warnings = vorn::sim::Host::DebugWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].Message, L"测试：无效标准数据，版本不符");
    EXPECT_EQ(warnings[0].Function, ExecuteFunction);
    EXPECT_FALSE(vorn::sim::StandardCodes::SystemsSet().at(0).Accepted);
    EXPECT_FALSE(WorkUnits::Calls(WorkUnitService::TableInitialized).at(0).Answer);

    const vorn::IDocument* document = Opened();
    ASSERT_NE(document, nullptr);
    // The three transactions and the single refresh are those of an undisturbed run, so neither
    // refusal may end the command.
    EXPECT_EQ(TransactionStates(document).size(), 3u);
    EXPECT_EQ(vorn::sim::UiDocuments::Refreshes(document), std::vector<int>{0});
}

// A service missing from the set-up. TablesInitialized tells how far the command came: 0 if it
// stopped at the standard codes, 1 if it stopped after the table.
struct SetUpStopCase
{
    const char* Name;
    std::function<void()> Fault;
    std::wstring Warning;
    size_t TablesInitialized;
};

class OpenSetUpStopTest : public OpenCommandTest, public ::testing::WithParamInterface<SetUpStopCase>
{
};

TEST_P(OpenSetUpStopTest, AMissingHostServiceEndsTheCommandBeforeTheDialog)
{
    GetParam().Fault();
    // The ticks are never used: the result 0 says that no dialog was shown.
    EXPECT_EQ(Run(Ticks{true, true}), 0);
    const auto warnings = vorn::sim::Host::DebugWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].Message, GetParam().Warning);
    EXPECT_EQ(warnings[0].Function, ExecuteFunction);
    EXPECT_EQ(WorkUnits::Calls(WorkUnitService::TableInitialized).size(), GetParam().TablesInitialized);
    // Zero in the refused case too, so this counts strategies that were accepted, not attempts to
    // install one.
    EXPECT_EQ(vorn::sim::UiDocuments::StrategyCount(), 0u);
    EXPECT_TRUE(vorn::sim::Datasets::Opens().empty());
}

// The rows follow the order of the set-up: the standard code proxy, then the table, then the view
// manager, and last the strategy that is given to it.
INSTANTIATE_TEST_SUITE_P(
    Faults, OpenSetUpStopTest,
    ::testing::Values(SetUpStopCase{"NoStandardCodeProxy", [] { vorn::sim::StandardCodes::SetProxyAvailable(false); },
                                    L"pStandardCodeSystemProxy为空", 0},
                      SetUpStopCase{"NoViewManager", [] { vorn::sim::UiDocuments::SetViewManagerAvailable(false); },
                                    L"pUiDocViewManager为空", 1},
                      SetUpStopCase{"StrategyRefused", [] { vorn::sim::UiDocuments::SetStrategiesRefused(true); },
                                    L"设置协同文档关闭策略失败", 1}),
    [](const auto& info) { return std::string(info.param.Name); });

// How far the open came with its progress reporter: it was not asked for, asked for and refused,
// or made.
enum class Reporter
{
    None,
    Refused,
    Made,
};

// A fault and how much of the open is visible before it ends. DocumentOpened is true only for the
// refused transaction, the one step here that lies behind the opening itself.
struct OpenFailureCase
{
    const char* Name;
    // Given the test, to inject the fault at the right moment.
    std::function<void(OpenCommandTest&)> Fault;
    std::wstring Warning;
    Reporter Made;
    bool DocumentOpened;
};

class OpenFailureTest : public OpenCommandTest, public ::testing::WithParamInterface<OpenFailureCase>
{
};

TEST_P(OpenFailureTest, EachStepUpToTheFirstTransactionEndsTheOpenWithItsWarning)
{
    const OpenFailureCase& c = GetParam();
    // Injects the fault before the run. Two of the cases merely arm an observer here, because the
    // service they take away is still needed by the steps before the open.
    c.Fault(*this);
    EXPECT_EQ(RunAccepted(), 1);

    const auto warnings = vorn::sim::Host::DebugWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].Message, c.Warning);
    EXPECT_EQ(warnings[0].Function, LoadDataSetFunction);

    const auto reporters = OpenReporters();
    // A refused reporter leaves a record too, so the count is 1 both for Refused and for Made, and
    // the flag checked below tells them apart.
    ASSERT_EQ(reporters.size(), c.Made == Reporter::None ? 0u : 1u);
    if (!reporters.empty())
    {
        EXPECT_EQ(reporters[0].Refused, c.Made == Reporter::Refused);
        // An open that ends early has to destroy its reporter without finishing it, or the user
        // would see a completed bar. The live count below confirms that the reporter is gone.
        for (const auto& call : reporters[0].Calls)
            EXPECT_NE(call.What, ProgressCall::Kind::Finish);
    }
    EXPECT_EQ(vorn::sim::Progress::LiveReporterCount(), 0u);

    const vorn::IDocument* document = Opened();
    EXPECT_EQ(document != nullptr, c.DocumentOpened);
    // A refused first transaction does not close the document again; it stays open, but without a
    // refresh.
    if (document)
    {
        EXPECT_TRUE(vorn::sim::Model::IsDocument(document)) << "an opened work unit stays open";
        EXPECT_EQ(vorn::sim::UiDocuments::Refreshes(document), std::vector<int>{});
    }
    // Checks the states and not for an empty list, since a refused transaction is itself recorded.
    for (const auto& transaction : vorn::sim::Model::Transactions())
        EXPECT_NE(transaction.State, Outcome::Committed);
    EXPECT_TRUE(WorkUnits::Calls(WorkUnitService::UiPrepared).empty());
}

// The rows follow the order of the open: dataset manager, reporter, project manager, project,
// dataset, first transaction. OpenFails and InitializerRefuses share one warning, as both come
// back to the command as a missing dataset.
INSTANTIATE_TEST_SUITE_P(
    Faults, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"NoDatasetManager", [](OpenCommandTest&) { vorn::sim::Datasets::SetManagerAvailable(false); },
                        L"pDatasetManager为空！", Reporter::None, false},
        OpenFailureCase{"NoProgressReporter", [](OpenCommandTest&) { vorn::sim::Progress::SetCreationsRefused(true); },
                        L"pProgressReporter指针为空", Reporter::Refused, false},
        OpenFailureCase{"NoProjectManager",
                        [](OpenCommandTest& t) {
                            // Fires at the first report of 10, which lies after the dialog and
                            // before the project is looked up. Taking the manager away from the
                            // start would disturb the earlier steps that use the platform.
                            t.AtOpenProgress(10, [] { wyd::sim::Platform::SetProjectManagerAvailable(false); });
                        },
                        L"projectManager is nullptr", Reporter::Made, false},
        OpenFailureCase{"NoProjectHoldsTheDataset",
                        [](OpenCommandTest& t) { t.AtOpenProgress(10, [] { wyd::sim::Platform::EndSession(); }); },
                        L"spProject is nullptr", Reporter::Made, false},
        OpenFailureCase{"OpenFails", [](OpenCommandTest&) { vorn::sim::Datasets::SetDatasetFailing(L"ds-1", true); },
                        L"dataset为空！", Reporter::Made, false},
        OpenFailureCase{"InitializerRefuses", [](OpenCommandTest&) { WorkUnits::SetInitializerRefusing(true); },
                        L"dataset为空！", Reporter::Made, false},
        OpenFailureCase{"FirstTransactionRefused",
                        [](OpenCommandTest&) { vorn::sim::Model::SetTransactionsRefused(true); }, L"事务创建失败",
                        Reporter::Made, true}),
    [](const auto& info) { return std::string(info.param.Name); });

// A work unit whose link cannot be walked to the end. Element 1 comes first in each case, so there
// is a change to take back when the walk stops.
struct VisibilityFailureCase
{
    const char* Name;
    std::vector<ElementSpec> Elements;
    std::wstring Warning;
};

class OpenVisibilityFailureTest : public OpenCommandTest, public ::testing::WithParamInterface<VisibilityFailureCase>
{
};

TEST_P(OpenVisibilityFailureTest, TheWalkStopsAndItsTransactionIsDiscarded)
{
    // Replaces the ds-1 of the fixture's SetUp before the command opens it.
    RegisterWorkUnit(GetParam().Elements);
    RunAccepted();
    // Two warnings in this order: the walk names its exact cause, and its caller then reports that
    // the visibility step as a whole has failed.
    EXPECT_EQ(Warnings(), (Strings{GetParam().Warning, L"设置链接对象可见性失败"}));

    const vorn::IDocument* document = Opened();
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(vorn::sim::Model::IsDocument(document));
    // The set-up transaction stays committed; the discard covers the link step alone. There is no
    // third entry because the open ends here.
    EXPECT_EQ(TransactionStates(document), (std::vector<std::pair<std::wstring, Outcome>>{
                                               {InitName, Outcome::Committed}, {LinkName, Outcome::Discarded}}));
    // Element 1 was hidden before the walk stopped; the discard showed it again.
    EXPECT_EQ(ChangedElements(TransactionsOn(document)[1], ChangeKind::VisibilityChanged), std::vector<int64_t>{1});
    EXPECT_EQ(Visibility(document, {1}), std::vector<bool>{true});

    // The user interface is prepared before the walk and so has already happened, while the
    // configuration comes after it and is not even asked for.
    EXPECT_EQ(WorkUnits::Calls(WorkUnitService::UiPrepared).size(), 1u);
    EXPECT_TRUE(WorkUnits::Calls(WorkUnitService::ConfigsAsked).empty());
    EXPECT_TRUE(WorkUnits::Calls(WorkUnitService::ConfigsLoaded).empty());
    EXPECT_EQ(vorn::sim::UiDocuments::Refreshes(document), std::vector<int>{});
}

// With links {1, 999, 3} the walk hides 1, finds no element for 999 and never reaches 3. With {1,
// 6} it stops at the missing status of 6. In the last row link 100 is done completely before link
// 101 is found to have no status of its own.
INSTANTIATE_TEST_SUITE_P(
    Faults, OpenVisibilityFailureTest,
    ::testing::Values(VisibilityFailureCase{"LinkedIdWithoutElement",
                                            {Plain(1, true), Plain(3, true), Link(100, false, {1, 999, 3})},
                                            L"pLinkElement为空"},
                      VisibilityFailureCase{"LinkedElementWithoutStatus",
                                            {Plain(1, true), Plain(6, true, false), Link(100, false, {1, 6})},
                                            L"pLinkElementStatus为空"},
                      VisibilityFailureCase{"LinkWithoutStatus",
                                            {Plain(1, true), Link(100, false, {1}), Link(101, false, {1}, false)},
                                            L"pStatus is nullptr"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(OpenCommandTest, AVisibleLinkLeavesItsHiddenElementsHidden)
{
    // Both linked elements start out hidden, so an attempt to show them would appear as a change.
    RegisterWorkUnit({Plain(4, false), Plain(5, false), Link(200, true, {4, 5})});
    RunAccepted();
    EXPECT_TRUE(Warnings().empty());
    const vorn::IDocument* document = Opened();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(Visibility(document, {4, 5, 200}), (std::vector<bool>{false, false, true}));
    // The transaction is started even though there is nothing to hide; index 1 is the link step,
    // and it stays empty.
    EXPECT_TRUE(TransactionsOn(document).at(1).Changes.empty());
}

// A refusal that begins partway through the open. The expected list includes the refused
// transaction itself, under its name.
struct LaterFailureCase
{
    const char* Name;
    // The service call at which the transactions start being refused.
    WorkUnitService RefuseFrom;
    std::vector<std::pair<std::wstring, Outcome>> Transactions;
    size_t Loads;
};

class OpenLaterTransactionTest : public OpenCommandTest, public ::testing::WithParamInterface<LaterFailureCase>
{
};

TEST_P(OpenLaterTransactionTest, ARefusedTransactionEndsTheOpenWithoutRefresh)
{
    // The services are called between the transactions, so a call serves as the moment to switch
    // the refusal on. Refusing from the start would already stop the set-up transaction.
    WorkUnits::SetCallHook([](const WorkUnitCall& call) {
        if (call.Service == GetParam().RefuseFrom)
            vorn::sim::Model::SetTransactionsRefused(true);
    });
    RunAccepted();
    // The same text is used whichever transaction is refused, so the list of states below is what
    // shows where the open stopped.
    EXPECT_EQ(Warnings(), Strings{L"事务创建失败"});
    const vorn::IDocument* document = Opened();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(TransactionStates(document), GetParam().Transactions);
    EXPECT_EQ(WorkUnits::Calls(WorkUnitService::ConfigsLoaded).size(), GetParam().Loads);
    // The refresh is the last step and is left out when an earlier one fails, although the
    // document stays open.
    EXPECT_EQ(vorn::sim::UiDocuments::Refreshes(document), std::vector<int>{});
}

// UiPrepared falls between the set-up and the link transaction, so LinkName is the one refused.
// ConfigsAsked falls after the link transaction, so ConfigName is. In both rows the configuration
// is not loaded.
INSTANTIATE_TEST_SUITE_P(Faults, OpenLaterTransactionTest,
                         ::testing::Values(LaterFailureCase{"LinkVisibility",
                                                            WorkUnitService::UiPrepared,
                                                            {{InitName, Outcome::Committed},
                                                             {LinkName, Outcome::Refused}},
                                                            0},
                                           LaterFailureCase{"ProjectConfiguration",
                                                            WorkUnitService::ConfigsAsked,
                                                            {{InitName, Outcome::Committed},
                                                             {LinkName, Outcome::Committed},
                                                             {ConfigName, Outcome::Refused}},
                                                            0}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(OpenCommandTest, AFailedConfigurationLoadIsCommittedBeforeItIsWarnedAbout)
{
    std::vector<std::string> effects;
    vorn::sim::Host::SetEffectSink([&](const std::string& line) { effects.push_back(line); });
    WorkUnits::FailConfigLoads(std::wstring(L"专业库缺失"));
    RunAccepted();
    // Taken out before the test ends, because the lambda refers to the local list.
    vorn::sim::Host::SetEffectSink(nullptr);

    EXPECT_EQ(Warnings(), Strings{L"fail to load project configs"});
    const vorn::IDocument* document = Opened();
    ASSERT_NE(document, nullptr);
    // A failed load does not discard its transaction, unlike a failed link step; the document
    // simply has no configuration afterwards.
    EXPECT_EQ(TransactionStates(document).back(), std::make_pair(ConfigName, Outcome::Committed));
    EXPECT_FALSE(WorkUnits::Calls(WorkUnitService::ConfigsLoaded).at(0).Answer);
    EXPECT_EQ(kv::CollaborationProjectConfigs::Get(document), nullptr);

    const std::string committed = "transaction [" + vorn::sim::Utf8(ConfigName) + "] committed";
    // The size of the list stands for "not found". A missing warning fails the ASSERT below; a
    // missing commit leaves commitAt at the size, which is above any valid warningAt, so the final
    // comparison fails.
    size_t commitAt = effects.size(), warningAt = effects.size();
    for (size_t i = 0; i < effects.size(); ++i)
    {
        if (effects[i].find(committed) != std::string::npos)
            commitAt = i;
        if (effects[i].find("fail to load project configs") != std::string::npos)
            warningAt = i;
    }
    ASSERT_LT(warningAt, effects.size());
    EXPECT_LT(commitAt, warningAt);

    // The failed load ends the open: no refresh follows and the reporter is not finished.
    EXPECT_EQ(vorn::sim::UiDocuments::Refreshes(document), std::vector<int>{});
    const auto reporters = OpenReporters();
    ASSERT_EQ(reporters.size(), 1u);
    for (const auto& call : reporters[0].Calls)
        EXPECT_NE(call.What, ProgressCall::Kind::Finish);
}

TEST_F(OpenCommandTest, AWorkUnitWithItsConfigurationGetsNoThirdTransaction)
{
    std::vector<ElementSpec> elements = LinkedWorkUnit();
    // Adds a configuration for P1 to the work unit, as if it had been opened and saved before. Its
    // view, 5, differs from the current view 77.
    elements.push_back(WorkUnits::ProjectConfigElement(L"P1", ElementId::Create(5)));
    RegisterWorkUnit(elements);
    RunAccepted();

    EXPECT_TRUE(Warnings().empty());
    const vorn::IDocument* document = Opened();
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(TransactionStates(document), (std::vector<std::pair<std::wstring, Outcome>>{
                                               {InitName, Outcome::Committed}, {LinkName, Outcome::Committed}}));
    const auto asked = WorkUnits::Calls(WorkUnitService::ConfigsAsked);
    ASSERT_EQ(asked.size(), 1u);
    // The answer is true, and so neither the load nor the transaction around it takes place.
    EXPECT_TRUE(asked[0].Answer);
    EXPECT_TRUE(WorkUnits::Calls(WorkUnitService::ConfigsLoaded).empty());

    const auto reporters = OpenReporters();
    ASSERT_EQ(reporters.size(), 1u);
    std::vector<double> percents;
    for (const auto& call : reporters[0].Calls)
        if (call.What == ProgressCall::Kind::SetProgress)
            percents.push_back(call.Value);
    // The same four percentages as with a load: skipping the step may not leave the bar short of
    // 100.
    EXPECT_EQ(percents, (std::vector<double>{10, 80, 90, 100}));
    EXPECT_EQ(vorn::sim::UiDocuments::Refreshes(document), std::vector<int>{0});
}

// Where the view id of the configuration comes from. An empty CurrentView stands for a host
// without a current model view.
struct ViewCase
{
    const char* Name;
    std::optional<ElementId> CurrentView;
    // Also decides on the refresh, since a document without windows has nothing to refresh.
    bool DocumentShown; // the host gives the opened document its windows
    ElementId Expected;
    Strings Warnings;
};

class OpenViewTest : public OpenCommandTest, public ::testing::WithParamInterface<ViewCase>
{
};

TEST_P(OpenViewTest, TheConfigurationGetsTheCurrentViewOrMinusOne)
{
    vorn::sim::UiDocuments::SetCurrentViewId(GetParam().CurrentView);
    WorkUnits::SetPreparedDocumentsShown(GetParam().DocumentShown);
    RunAccepted();

    EXPECT_EQ(Warnings(), GetParam().Warnings);
    const auto loads = WorkUnits::Calls(WorkUnitService::ConfigsLoaded);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0].ViewId, GetParam().Expected);
    // The load succeeds with the id -1 as well, so a missing view does not end the open.
    EXPECT_TRUE(loads[0].Answer);
    const vorn::IDocument* document = Opened();
    ASSERT_NE(document, nullptr);
    const kv::CollaborationProjectConfigs* configs = kv::CollaborationProjectConfigs::Get(document);
    ASSERT_NE(configs, nullptr);
    // Read back from the document, to show that the id was stored as it was passed.
    EXPECT_EQ(configs->GetViewId(), GetParam().Expected);
    EXPECT_EQ(vorn::sim::UiDocuments::Refreshes(document),
              GetParam().DocumentShown ? std::vector<int>{0} : std::vector<int>{});
}

// In the last row the host does have a view 42, but it cannot be reached without the user
// interface document, so -1 is used and a warning given. A missing model view on its own gives -1
// without a warning.
INSTANTIATE_TEST_SUITE_P(
    Views, OpenViewTest,
    ::testing::Values(ViewCase{"CurrentModelView", ElementId::Create(42), true, ElementId::Create(42), {}},
                      ViewCase{"NoModelView", std::nullopt, true, ElementId::Create(-1), {}},
                      ViewCase{"NoUiDocument", ElementId::Create(42), false, ElementId::Create(-1), {L"pUiDoc为空"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(OpenCommandTest, TheConfigurationIsForTheChosenProjectNotTheOneHoldingTheDataset)
{
    // Replaces the store of the set-up with the one in which P0 also holds ds-1, and then logs in
    // again against the new data.
    LoadStore(true);
    LogIn();
    RunAccepted();

    EXPECT_TRUE(Warnings().empty());
    // The two projects part here. The initialiser gets the project found through the dataset, and
    // P0 comes first on the platform. The configuration gets the one chosen in the dialog, P1,
    // which the user's list puts first. Using one lookup for both would break one of these checks.
    EXPECT_EQ(WorkUnits::Calls(WorkUnitService::InitializerMade).at(0).ProjectName, L"零号楼");
    EXPECT_EQ(WorkUnits::Calls(WorkUnitService::ConfigsLoaded).at(0).ProjectId, L"P1");
}

} // namespace
