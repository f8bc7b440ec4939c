// The import command from the project dialog to the import-log dialog, on a
// small collaboration project served by the stand-ins.

#include <optional>

#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

#include "CollabFixture.h"
#include "CollaborationLoginManager.h"
#include "KvCollabrationDocConvertorMapDatas.h"
#include "ModalWatcher.h"
#include "StoreDatasets.h"
#include "kv/sim/ImportLogDialogs.h"
#include "kv/sim/LevelsAndGrids.h"
#include "kv/sim/Structures.h"
#include "vorn/ICommand.h"
#include "vorn/sim/Datasets.h"
#include "vorn/sim/Model.h"
#include "vorn/sim/Progress.h"
#include "vorn/sim/UiDocuments.h"
#include "wyd/sim/Platform.h"

namespace {

// Adds the outer braces, so a body is a bare list of members and must not end in a comma. The
// fragments below do end in one and rely on Common coming last to close the list.
std::string Params(const std::string& body) { return "{" + body + "}"; }

const std::string Common = R"js("43311511": "F1", "18500000": "18503000")js";

// Element 11 of the dataset, and the host of the wall opening that follows.
const std::string Wall = Params(
    R"js("43111117": "31211300", "43111131": "剪力墙", "43111133": "200", "43511315": "4351131501",
       "43231321": "Line2d((0,0),(6000,0))", "4323231501": "F1", "4323231502": 0, "4323231901": "F2",
       "4323231902": 0, "4323231503": 3600, "43232320": 200, "43231717": 200, "43231715": 3600, "43231711": 6000, )js" +
    Common);
// Element 12. Its "43312519" holds "11", the id that the store gives the wall, and the wall comes
// earlier in the dataset, so this opening finds its host.
const std::string WallHole = Params(
    R"js("43111117": "31212810", "43111131": "矩形洞口", "43111133": "1000x2100", "43511311": "4351131101",
       "4323192101": 2100, "4323192102": 1000, "43231355": "4323135502", "4323231501": "F1", "4323231502": 900,
       "43312519": "11", )js" +
    Common);
// Element 13, listed last in the dataset, after the opening that belongs to it.
const std::string Slab = Params(R"js("43111117": "31212200", "43111131": "楼板", "43111133": "120",
       "43231323": "Polygon([(0,0),(6000,0),(6000,6000),(0,6000)])", "4323231901": "F2", "4323231902": 0,
       "43231717": 120, )js" +
                                Common);
// Element 14, pointing at the slab with "13". Its square from (1000,1000) to (1600,1600) lies well
// inside the slab's 6000 by 6000 outline, so its place in the dataset and not its geometry is what
// makes it fail.
const std::string SlabHole = Params(R"js("43111117": "31212820", "43111131": "板洞", "43111133": "600x600",
       "43312519": "13", "43231323": "Polygon([(1000,1000),(1600,1000),(1600,1600),(1000,1600)])",
       "4323231901": "F2", )js" +
                                    Common);

// A value the progress dialog showed, with its label then.
struct Report
{
    int Value;
    QString Label;
    bool operator==(const Report& other) const { return Value == other.Value && Label == other.Label; }
};

// GoogleTest finds this through the type's namespace and uses it in failure messages, so a wrong
// report reads as its value and label instead of raw bytes.
void PrintTo(const Report& report, std::ostream* os) { *os << report.Value << " " << report.Label.toStdString(); }

// Fixture for the whole import. It builds a store with one project, logs in, and shows a target
// document; Import then runs the command while a watcher answers the dialogs and keeps what the
// progress dialog displayed.
class ImportCommandTest : public kvtest::CollabFixture
{
protected:
    void SetUp() override
    {
        CollabFixture::SetUp();
        kv::sim::Structures::Reset();
        kv::sim::ImportLogDialogs::Reset();
        // The elements are listed as 11, 12, 14, 13. The wall precedes its opening, but the slab
        // opening precedes its slab, which gives the tests three created elements and exactly one
        // log entry. Putting 13 before 14 would remove that entry.
        const std::string store = R"js({"accounts": [{"user": "u", "password": )js" +
                                  wyd::sim::Platform::MakePasswordEntry(L"pw", 1000) +
                                  R"js(, "projects": [{"project": "P1"}]}],
  "projects": [{"id": "P1", "name": "示例工程",
    "packages": [{"property": {"id": "PK-1", "name": "一层"}, "units": [{"datasets": ["ds-1"]}]}],
    "items": [{"id": "I-1", "datasets": [{"id": "ds-1", "name": "一层", "status": "已提交"}]}],
    "spaces": [{"kind": 0, "id": "s", "name": "场地", "children": [{"kind": 1, "id": "b", "name": "楼", "children": [
      {"kind": 2, "id": "r", "name": "区", "children": [
        {"kind": 3, "id": "F1", "name": "1F", "elevation": "0"}, {"kind": 3, "id": "F2", "name": "2F", "elevation": "3.6"}]}]}]}],
    "axisGrid": {"curves": [{"kind": 1, "name": "1", "start": [0, 0], "end": [0, 6000]},
                            {"kind": 1, "name": "A", "start": [0, 0], "end": [6000, 0]}]}}],
  "datasets": [{"id": "ds-1", "name": "一层", "elements": [
    {"id": 11, "parameters": )js" + Wall +
                                  R"js(}, {"id": 12, "parameters": )js" + WallHole + R"js(},
    {"id": 14, "parameters": )js" + SlabHole +
                                  R"js(}, {"id": 13, "parameters": )js" + Slab + R"js(}]}]})js";
        std::string error;
        ASSERT_TRUE(wyd::sim::Platform::LoadStoreText(store, "import.json", error)) << error;
        ASSERT_TRUE(kvhost::LoadStoreDatasets(error)) << error;
        // Logged in before, so the command asks for no login.
        std::wstring loginError;
        ASSERT_TRUE(kv::CollaborationLoginManager::Get()->Login(L"u", L"pw", loginError));

        // The import writes into the document that is shown, so showing it is what makes m_target
        // the target. The NoDocument case takes exactly this away again.
        m_target = vorn::sim::Model::CreateDocument(L"模型");
        kv::sim::LevelsAndGrids::AddLevelType(m_target, L"标高");
        kv::sim::LevelsAndGrids::AddBuilding(m_target, L"主楼");
        vorn::sim::UiDocuments::Show(m_target);
        // The map data is a singleton that outlives a test. Parent ids left over from an earlier
        // one could give the slab opening a host and hide the log entry expected here.
        kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetParentElementIds().clear();
    }

    // What the progress dialog was when first shown.
    struct ProgressSeen
    {
        // WatchProgress fills this structure by position, so the order of the members must match
        // the initialiser there.
        QString Title, CancelText, BarStyle;
        Qt::WindowFlags Flags;
        Qt::WindowModality Modality = Qt::NonModal;
        QSize MinimumSize, MaximumSize, BarMinimumSize, BarMaximumSize;
        QWidget* Parent = nullptr;
        int Minimum = 0, Maximum = 0;
        bool BarTextVisible = false;
        Qt::Alignment BarAlignment;
    };

    // Runs the import, the user answering its dialogs with `answer`.
    void Import(std::function<void(QWidget*)> answer)
    {
        // The order inside the callback matters. The name is noted and the progress dialog hooked
        // up before the answer runs, so a cancel or a fault from the answer comes after the first
        // report has been recorded.
        kvtest::ModalWatcher watcher([&](QWidget* dialog) {
            // The progress dialog has no object name, so it is listed under its class name; the
            // tests look for "QProgressDialog". The command's own dialogs appear under their
            // object names.
            m_dialogs.push_back(dialog->objectName().isEmpty() ? QString::fromLatin1(dialog->metaObject()->className())
                                                               : dialog->objectName());
            if (auto* progress = qobject_cast<QProgressDialog*>(dialog); progress && !m_progress)
                WatchProgress(progress);
            answer(dialog);
        });
        // Returns once the command is done with its dialogs. The watcher has to live until then,
        // as its callback uses this call's local answer.
        vorn::ICommandManager::Get()->GetCommand(L"kvCollabrationRvoCmd")->ExecuteCommand(vorn::CommandParameters());
    }

    // Records the dialog's settings and every value it shows from now on.
    void WatchProgress(QProgressDialog* progress)
    {
        auto* bar = progress->findChild<QProgressBar*>();
        ASSERT_NE(bar, nullptr);
        // The cancel button is optional here. Without one the recorded text is empty, and the test
        // that compares the text fails rather than this helper.
        auto* cancel = progress->findChild<QPushButton*>();
        m_progress = ProgressSeen{progress->windowTitle(),
                                  cancel ? cancel->text() : QString(),
                                  bar->styleSheet(),
                                  progress->windowFlags(),
                                  progress->windowModality(),
                                  progress->minimumSize(),
                                  progress->maximumSize(),
                                  bar->minimumSize(),
                                  bar->maximumSize(),
                                  progress->parentWidget(),
                                  progress->minimum(),
                                  progress->maximum(),
                                  bar->isTextVisible(),
                                  bar->alignment()};
        // The dialog already holds its first value when it is seen, and the signal for that value
        // is past, so it is read once by hand. This gives the leading {10, Loading}.
        m_reports.push_back({progress->value(), progress->labelText()});
        // Qt emits valueChanged only when the value differs, so a report that repeats the current
        // percentage adds no entry. Using the dialog as the context object ends the connection
        // when the dialog is destroyed.
        QObject::connect(bar, &QProgressBar::valueChanged, progress, [this, progress](int value) {
            // Values set while the dialog is hidden are not something the user saw. The cancel
            // test relies on this to find a single report.
            if (progress->isVisible())
                m_reports.push_back({value, progress->labelText()});
        });
    }

    static void Press(QWidget* dialog, const char* button)
    {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QString::fromLatin1(button)), Qt::LeftButton);
    }

    // Accepts the project dialog as it opens (first project, first package,
    // all categories) and closes the import log.
    static void AcceptAll(QWidget* dialog)
    {
        // Other dialogs are deliberately left alone. The progress dialog passes through here as
        // well, and pressing its button would cancel the import.
        if (dialog->objectName() == QStringLiteral("KvCollabrationProjectSelDlg"))
            Press(dialog, "okButton");
        else if (dialog->objectName() == QStringLiteral("KvImportLogDialog"))
            Press(dialog, "pushButton_ok");
    }

    std::vector<std::string> Kinds() const
    {
        std::vector<std::string> kinds;
        for (const auto& created : kv::sim::Structures::Created(m_target))
            kinds.push_back(created.Kind);
        return kinds;
    }

    vorn::IDocument* m_target = nullptr;
    // Dialogs in the order in which they were shown, with a repeated entry if one is shown again.
    QStringList m_dialogs;
    // Filled by the first progress dialog alone. While it holds a value, a later showing is not
    // hooked up a second time, which would record each report twice.
    std::optional<ProgressSeen> m_progress;
    std::vector<Report> m_reports;
};

// The two labels of the progress dialog. The reports compare them together with the value, so
// switching from loading to creating at the wrong step fails a test.
const QString Loading = QStringLiteral("正在加载数据集...");
const QString Creating = QStringLiteral("正在创建模型...");

TEST_F(ImportCommandTest, AProjectIsImportedInOneTransactionAndItsLogShown)
{
    vorn::sim::Host::SetTranslationMarker(L"@");
    Import(&ImportCommandTest::AcceptAll);

    // Three of the four elements: the slab opening is missing because its slab had not been
    // converted when its turn came.
    EXPECT_EQ(Kinds(), (std::vector<std::string>{"wall", "wall-hole", "floor"}));
    EXPECT_EQ(kv::sim::LevelsAndGrids::Levels(m_target).size(), 2u);
    EXPECT_EQ(kv::sim::LevelsAndGrids::Grids(m_target).size(), 2u);

    const auto transactions = vorn::sim::Model::Transactions();
    // One transaction has to cover levels, grids and elements together, so that the import is a
    // single undo step. The check for untransacted changes below closes the other way out.
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0].Name, L"@协同转换");
    EXPECT_EQ(transactions[0].State, vorn::sim::TransactionRecord::Outcome::Committed);
    EXPECT_TRUE(vorn::sim::Model::UntransactedChanges().empty());

    const auto logs = kv::sim::ImportLogDialogs::Shown();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].Title, L"@导入协同数据");
    // The log is named after the project's id, P1, while the map data checked below holds the
    // project's name.
    EXPECT_EQ(logs[0].FileName, L"P1");
    EXPECT_TRUE(logs[0].HasBeginTime);
    EXPECT_TRUE(logs[0].EndNotBeforeBegin);
    // The slab opening came before its slab.
    ASSERT_EQ(logs[0].Entries.size(), 1u);
    EXPECT_EQ(logs[0].Entries[0].Reason, L"板洞主体不存在");

    // The parent ids are emptied at the end of a run, so the next import cannot attach its
    // openings to elements of this one.
    EXPECT_TRUE(kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetParentElementIds().empty());
    EXPECT_EQ(kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetProjectName(), L"示例工程");
    EXPECT_TRUE(m_dialogs.contains(QStringLiteral("QProgressDialog")));
}

TEST_F(ImportCommandTest, ACancelAtTheStartStillCommitsLevelsAndGridsAndShowsTheLog)
{
    // The dialog may be seen again if it is shown once more; the flag makes sure that the cancel
    // is given once and that a second showing is left standing.
    bool cancelled = false;
    Import([&](QWidget* dialog) {
        auto* progress = qobject_cast<QProgressDialog*>(dialog);
        if (!progress)
            AcceptAll(dialog);
        else if (!cancelled)
        {
            // Qt shows a progress dialog again at a report once its minimum
            // duration has passed; at 0 it does so at once, so only the
            // command's own hiding keeps the cancelled dialog out of sight.
            progress->setMinimumDuration(0);
            progress->cancel();
            cancelled = true;
        }
    });
    // Only the value from before the cancel. In an uncancelled run 24 comes next, but here the
    // dialog is hidden by then and nothing more is recorded.
    EXPECT_EQ(m_reports, (std::vector<Report>{{10, Loading}}));
    EXPECT_TRUE(Kinds().empty());
    // The cancel takes effect before the first dataset is loaded, while levels and grids are still
    // created and committed, as the lines below check.
    EXPECT_TRUE(vorn::sim::Datasets::Loads().empty());
    EXPECT_EQ(kv::sim::LevelsAndGrids::Levels(m_target).size(), 2u);
    EXPECT_EQ(kv::sim::LevelsAndGrids::Grids(m_target).size(), 2u);
    EXPECT_EQ(vorn::sim::Model::Transactions().at(0).State, vorn::sim::TransactionRecord::Outcome::Committed);
    EXPECT_EQ(kv::sim::ImportLogDialogs::Shown().size(), 1u);
}

// A way for the user to choose nothing. Name becomes the test's name, so it may hold only letters,
// digits and underscores.
struct SilentCase
{
    const char* Name;
    std::function<void(QWidget*)> Answer; // to the project and scope dialogs
};

class ImportSilentEndTest : public ImportCommandTest, public ::testing::WithParamInterface<SilentCase>
{
};

TEST_P(ImportSilentEndTest, AnEmptyChoiceEndsSilentlyAndChangesNothing)
{
    auto& log = kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetRVOImportLog();
    // A marker value. A run that gets as far as starting its log would overwrite it with the
    // project id, P1, so finding "earlier" afterwards shows that the command ended before that
    // step.
    log.SetImportFileName(L"earlier");
    Import([](QWidget* dialog) {
        // The case answers just the two selection dialogs. Later ones, which should not come, are
        // accepted so that a command running on by mistake reaches the checks below instead of
        // waiting for input.
        if (dialog->inherits("kv::KvCollabrationProjectSelDlg") || dialog->inherits("kv::KvCollabrationSelectScopeDlg"))
            GetParam().Answer(dialog);
        else
            AcceptAll(dialog);
    });
    EXPECT_EQ(log.GetImportFileName(), L"earlier");
    EXPECT_TRUE(vorn::sim::Model::Transactions().empty());
    EXPECT_TRUE(kv::sim::ImportLogDialogs::Shown().empty());
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
    EXPECT_TRUE(vorn::sim::Host::MessageBoxes().empty());
}

// Unticks every row of the dialog's table of that name.
void UntickAll(QWidget* dialog, const char* table)
{
    // The check boxes are the items of column 0, in the package table as well as in the category
    // table.
    QTableWidget* rows = dialog->findChild<QTableWidget*>(QString::fromLatin1(table));
    ASSERT_NE(rows, nullptr);
    for (int row = 0; row < rows->rowCount(); ++row)
        rows->item(row, 0)->setCheckState(Qt::Unchecked);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportSilentEndTest,
    ::testing::Values(SilentCase{"ProjectDialogClosed", [](QWidget* dialog) { dialog->close(); }},
                      SilentCase{"NoPackageTicked",
                                 [](QWidget* dialog) {
                                     // Accepting with no package ticked differs from closing the
                                     // dialog: the command gets a positive answer with an empty
                                     // selection and has to treat it as nothing to do.
                                     UntickAll(dialog, "dataTableWidget");
                                     QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")),
                                                       Qt::LeftButton);
                                 }},
                      SilentCase{"NoCategoryTicked",
                                 [](QWidget* dialog) {
                                     // The scope dialog opens from the project dialog.
                                     if (dialog->objectName() == QStringLiteral("KvCollabrationSelectScopeDlg"))
                                         UntickAll(dialog, "typeTableWidget");
                                     else
                                         QTest::mouseClick(
                                             dialog->findChild<QPushButton*>(QStringLiteral("regionSelButton")),
                                             Qt::LeftButton);
                                     // Reached for both dialogs. The click on regionSelButton
                                     // opens the scope dialog, and the same callback handles that
                                     // one while the click is still under way: it unticks the
                                     // categories and presses okButton. Only then does the outer
                                     // call go on and press the project dialog's own okButton.
                                     QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("okButton")),
                                                       Qt::LeftButton);
                                 }}),
    [](const auto& info) { return std::string(info.param.Name); });

// Something the command needs after the choice has been made. Remove is a plain function pointer,
// so its lambdas cannot capture anything.
struct MissingCase
{
    const char* Name;
    void (*Remove)();
    const wchar_t* Warning;
};

class ImportMissingTest : public ImportCommandTest, public ::testing::WithParamInterface<MissingCase>
{
};

TEST_P(ImportMissingTest, TheLogIsResetButNothingImported)
{
    // Taken away before the run, yet the project dialog still works, because the command looks for
    // the document and the main window only after the selection.
    GetParam().Remove();
    Import(&ImportCommandTest::AcceptAll);
    // The log already bears the project id although nothing follows, so it is reset before the
    // document and the window are checked. Moving those checks forward would change this.
    EXPECT_EQ(kv::KvCollabrationDocConvertorMapDatas::GetInstance().GetRVOImportLog().GetImportFileName(), L"P1");
    ASSERT_EQ(vorn::sim::Host::DebugWarnings().size(), 1u);
    EXPECT_EQ(vorn::sim::Host::DebugWarnings()[0].Message, GetParam().Warning);
    EXPECT_TRUE(vorn::sim::Model::Transactions().empty());
    EXPECT_FALSE(m_dialogs.contains(QStringLiteral("QProgressDialog")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportMissingTest,
    ::testing::Values(MissingCase{"NoDocument", [] { vorn::sim::UiDocuments::Reset(); }, L"pDoc为空"},
                      MissingCase{"NoMainWindow", [] { vorn::sim::Host::SetMainWindow(nullptr); }, L"pMainWindow为空"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ImportCommandTest, WithoutATransactionTheProgressDialogNeverShows)
{
    // The transaction is started before the progress dialog is created. Its refusal therefore ends
    // the command with one warning, no progress dialog and no log dialog.
    vorn::sim::Model::SetTransactionsRefused(true);
    Import(&ImportCommandTest::AcceptAll);
    EXPECT_FALSE(m_dialogs.contains(QStringLiteral("QProgressDialog")));
    ASSERT_EQ(vorn::sim::Host::DebugWarnings().size(), 1u);
    EXPECT_EQ(vorn::sim::Host::DebugWarnings()[0].Message, L"opUt为空");
    EXPECT_TRUE(kv::sim::ImportLogDialogs::Shown().empty());
}

TEST_F(ImportCommandTest, TheProgressDialogIsTheCommandsOwn)
{
    Import(&ImportCommandTest::AcceptAll);
    // Fatal, as the optional is dereferenced next and would be empty if no progress dialog had
    // come up.
    ASSERT_TRUE(m_progress);
    const ProgressSeen& seen = *m_progress;
    EXPECT_EQ(seen.Title, QStringLiteral("同步中"));
    EXPECT_EQ(seen.CancelText, QStringLiteral("取消"));
    // Qt adds a title and a system menu to every framed window with hints.
    EXPECT_EQ(seen.Flags & ~(Qt::WindowTitleHint | Qt::WindowSystemMenuHint), Qt::WindowFlags(0x8000003));
    EXPECT_EQ(seen.Modality, Qt::WindowModal);
    EXPECT_EQ(seen.Parent, MainWindow());
    // Minimum and maximum are the same for the dialog, and further down for the bar at 340 by 15,
    // so neither can be resized.
    EXPECT_EQ(seen.MinimumSize, QSize(400, 100));
    EXPECT_EQ(seen.MaximumSize, QSize(400, 100));
    EXPECT_EQ(seen.Minimum, 0);
    EXPECT_EQ(seen.Maximum, 100);
    EXPECT_EQ(seen.BarStyle, QStringLiteral("QProgressBar{border:1px solid grey; border-radius:6px;}") +
                                 QString(57, QLatin1Char(' ')) +
                                 QStringLiteral("QProgressBar::chunk{background-color:#6cb1f1;}"));
    // The style sheet is compared to the character, including the run of blanks between its two
    // rules: 55 + 57 + 46 = 158.
    EXPECT_EQ(seen.BarStyle.size(), 158);
    EXPECT_EQ(seen.BarMinimumSize, QSize(340, 15));
    EXPECT_EQ(seen.BarMaximumSize, QSize(340, 15));
    EXPECT_TRUE(seen.BarTextVisible);
    EXPECT_EQ(seen.BarAlignment, Qt::AlignCenter);
}

// The second run goes into the same document, where the first run's slab still stands. If parent
// ids survived between runs, the second slab opening could attach itself to that old slab and its
// log would be empty.
TEST_F(ImportCommandTest, ASecondImportLogsOnlyItsOwnOpenings)
{
    Import(&ImportCommandTest::AcceptAll);
    Import(&ImportCommandTest::AcceptAll);
    const auto logs = kv::sim::ImportLogDialogs::Shown();
    ASSERT_EQ(logs.size(), 2u);
    // Its slab opening again came before its slab: it finds neither this
    // run's slab nor the first run's.
    ASSERT_EQ(logs[1].Entries.size(), 1u);
    EXPECT_EQ(logs[1].Entries[0].Reason, L"板洞主体不存在");
}

// One course of the progress bar: the faults to switch on, or null for none, and the visible
// reports in order.
struct ProgressCase
{
    const char* Name;
    void (*Faults)(); // switched on as the progress dialog shows, before the first step
    std::vector<Report> Reports;
};

class ImportProgressTest : public ImportCommandTest, public ::testing::WithParamInterface<ProgressCase>
{
};

TEST_P(ImportProgressTest, TheDialogShowsEveryReportAndEndsAtAHundred)
{
    Import([](QWidget* dialog) {
        // Import has hooked up the dialog and noted its first value before this runs, so the
        // faults cannot affect the leading report of 10. The null check serves the case that has
        // no faults.
        if (qobject_cast<QProgressDialog*>(dialog) && GetParam().Faults)
            GetParam().Faults();
        AcceptAll(dialog);
    });
    // The whole sequence is compared, including the step back from 24 to 10, so an added, dropped
    // or relabelled report fails.
    EXPECT_EQ(m_reports, GetParam().Reports);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ImportProgressTest,
    ::testing::Values(
        // The command's 10 and 24, the grid's 10, then one dataset loaded
        // and converted.
        ProgressCase{"OneDataset",
                     nullptr,
                     {{10, Loading}, {24, Loading}, {10, Loading}, {54, Loading}, {95, Creating}, {100, Creating}}},
        // No project for levels and grids, no reporter for loading and
        // converting.
        ProgressCase{"EveryStepFails",
                     [] {
                         // Switched on after the first report. The grid's 10 is still reported,
                         // but 54 and 95 drop out along with loading and converting, and the
                         // dialog goes straight to 100. The label has changed by then, which shows
                         // that the creating step is reached even without data.
                         wyd::sim::Platform::SetProjectManagerAvailable(false);
                         vorn::sim::Progress::SetCreationsRefused(true);
                     },
                     {{10, Loading}, {24, Loading}, {10, Loading}, {100, Creating}}}),
    [](const auto& info) { return std::string(info.param.Name); });

} // namespace
