/*
 * Drives the import progress dialog and its observer against a simulated host and checks what a
 * user would see. Reports enter through Progress::NotifyObservers or the simulated reporters, pass
 * through the observer that the dialog registers when it is built, and end in the bar, the labels
 * and the two buttons, which State gathers into one Shown value for comparison. A report made on
 * the dialog's own thread shows at once, while one from another thread waits in the event queue,
 * so those tests process events before they look. The remaining tests cover teardown under load, a
 * host without a reporter manager, the event posted on first paint, and how the dialog ends.
 */
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpacerItem>
#include <QTest>

#include "CollabFixture.h"
#include "Widgets.h"
#include "Dialog/KvCollabrationImportProgressDlg.h"
#include "Dialog/KvCollabrationProgressObserver.h"
#include "vorn/sim/Progress.h"

namespace {

using kvtest::Child;

using kv::KvCollabrationImportProgressDlg;
using kv::KvCollabrationProgressObserver;
using vorn::sim::Progress;

// The description moves through these three stages: Loading from the form until a report reaches
// 50, Creating from 50 on, Done at 100. A lower report afterwards does not move it back.
const QString Loading = QStringLiteral("正在加载模型......");
const QString Creating = QStringLiteral("正在创建模型......");
const QString Done = QStringLiteral("协同导入完成");

// A top reporter whose overall percentage a test sets; counts how often an
// observer asked for it.
class FakeReporter : public vorn::IProgressReporter
{
public:
    explicit FakeReporter(double progress = 0.0) : m_progress(progress) {}

    void Set(double progress) { m_progress = progress; }
    int Reads() const { return m_reads; }

    void SetDescription(const std::wstring&) override {}
    void SetProgress(double) override {}
    void BeginSubRange(double, double) override {}
    void EndSubRange() override {}
    void Finish() override {}
    double GetProgress() const override
    {
        // Counted before the value is returned, so a test can tell that an observer called in even
        // when the dialog shows no change.
        ++m_reads;
        return m_progress;
    }

private:
    // Atomic, as is the counter, because worker threads call GetProgress while the test thread
    // reads the count. The counter is also mutable since GetProgress is const.
    std::atomic<double> m_progress;
    mutable std::atomic<int> m_reads{0};
};

// What the dialog shows.
struct Shown
{
    // Cases fill this struct by position, so a change in the order of the fields has to be carried
    // into each braced initialiser below.
    int Bar;
    QString Value;
    QString Description;
    bool FinishEnabled;
    bool CancelEnabled;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages; without it a
// mismatch would print as raw bytes.
void PrintTo(const Shown& s, std::ostream* os)
{
    *os << "{bar " << s.Bar << ", \"" << s.Value.toStdString() << "\", \"" << s.Description.toStdString()
        << "\", finish " << s.FinishEnabled << ", cancel " << s.CancelEnabled << "}";
}

bool operator==(const Shown& a, const Shown& b)
{
    return a.Bar == b.Bar && a.Value == b.Value && a.Description == b.Description &&
           a.FinishEnabled == b.FinishEnabled && a.CancelEnabled == b.CancelEnabled;
}

// The form's own starting values do not agree with each other: the bar stands at 10 while the
// label reads 24%. That helps the tests, because a label still at 24% proves that no report was
// applied. It is built from Loading, which must stay defined above it in this file for the
// initialisation order to hold.
const Shown Fresh{10, QStringLiteral("24%"), Loading, false, true};

// Messages alone, in the order the host recorded them, for tests that do not care which function
// warned.
std::vector<std::wstring> WarningTexts()
{
    std::vector<std::wstring> texts;
    for (const auto& warning : vorn::sim::Host::DebugWarnings())
        texts.push_back(warning.Message);
    return texts;
}

// Counts the events of one type that reach a widget, letting them through.
class EventCounter : public QObject
{
public:
    explicit EventCounter(int type) : m_type(type) {}
    int Count() const { return m_count; }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == m_type)
            ++m_count;
        // False lets the event go on to the widget, so counting does not alter what the dialog
        // does with it.
        return false;
    }

private:
    int m_type;
    int m_count = 0;
};

// Sees the custom events that the dialog leaves to the standard handling.
class CustomEventSpy : public KvCollabrationImportProgressDlg
{
public:
    std::vector<int> Seen;

protected:
    // QObject::event passes types from QEvent::User upwards to customEvent. What the dialog
    // handles itself earlier therefore does not turn up in Seen.
    void customEvent(QEvent* e) override { Seen.push_back(e->type()); }
};

class ProgressDialogTest : public kvtest::CollabFixture
{
protected:
    // Reads the widgets by object name, so renaming one in the form breaks each test that compares
    // a state.
    static Shown State(QWidget& dialog)
    {
        QProgressBar* bar = Child<QProgressBar>(dialog, "progressBar");
        QLabel* value = Child<QLabel>(dialog, "progressValueLabel");
        QLabel* description = Child<QLabel>(dialog, "progressDescriptionLable");
        QPushButton* finish = Child<QPushButton>(dialog, "finishedBtn");
        QPushButton* cancel = Child<QPushButton>(dialog, "cancelBtn");
        // If a child is not found, the result carries a bar value of -1, which no test expects, so
        // the comparison fails instead of a null pointer being followed.
        if (!bar || !value || !description || !finish || !cancel)
            return Shown{-1, {}, {}, false, false};
        return Shown{bar->value(), value->text(), description->text(), finish->isEnabled(), cancel->isEnabled()};
    }

    static void Show(QWidget& dialog)
    {
        dialog.show();
        // A failed ASSERT leaves only this helper; the test is marked as failed but its body
        // carries on.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }

    // Runs `work` on a thread of its own and waits for it.
    template <typename Work>
    static void OnOtherThread(Work work)
    {
        std::thread worker(work);
        // Joining before returning means the worker's calls are complete and whatever they queued
        // is still undelivered, which lets a test look at the dialog on both sides of
        // processEvents.
        worker.join();
    }
};

TEST_F(ProgressDialogTest, AFreshDialogShowsTheFormAndWaitsForReports)
{
    QWidget parent;
    KvCollabrationImportProgressDlg dialog(&parent);
    EXPECT_EQ(dialog.parentWidget(), &parent);
    EXPECT_EQ(dialog.objectName(), QStringLiteral("KvCollabrationImportProgressDlg"));
    EXPECT_EQ(dialog.size(), QSize(400, 190));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("同步中"));
    EXPECT_EQ(State(dialog), Fresh);
    EXPECT_EQ(Child<QPushButton>(dialog, "cancelBtn")->text(), QStringLiteral("取消"));
    EXPECT_EQ(Child<QPushButton>(dialog, "finishedBtn")->text(), QStringLiteral("完成"));
    // Building the dialog is enough to register its observer; it does not have to be shown first.
    EXPECT_EQ(Progress::ObserverCount(), 1u);
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());

    const Qt::WindowFlags flags = dialog.windowFlags();
    // The window type is a multi-bit value, not a single flag, so it has to be masked out and
    // compared as a whole.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Dialog);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowContextHelpButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
}

TEST_F(ProgressDialogTest, FormLaysOutTheBarLabelsAndButtonRow)
{
    KvCollabrationImportProgressDlg dialog;
    QWidget* row = Child<QWidget>(dialog, "layoutWidget");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->geometry(), QRect(20, 140, 351, 33));
    QHBoxLayout* layout = Child<QHBoxLayout>(dialog, "hboxLayout");
    ASSERT_NE(layout, nullptr);
    EXPECT_EQ(layout->parentWidget(), row);
    EXPECT_EQ(layout->spacing(), 6);
    EXPECT_EQ(layout->contentsMargins(), QMargins(0, 0, 0, 0));
    // The count is asserted before items are fetched by index, since itemAt returns null past the
    // end.
    ASSERT_EQ(layout->count(), 3);
    QSpacerItem* spacer = layout->itemAt(0)->spacerItem();
    ASSERT_NE(spacer, nullptr);
    EXPECT_EQ(spacer->sizeHint(), QSize(131, 31));
    // The expanding spacer comes first and takes up the spare width, which pushes both buttons to
    // the right edge of the row.
    EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
    EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(layout->itemAt(1)->widget(), Child<QPushButton>(dialog, "cancelBtn"));
    EXPECT_EQ(layout->itemAt(2)->widget(), Child<QPushButton>(dialog, "finishedBtn"));

    QProgressBar* bar = Child<QProgressBar>(dialog, "progressBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry(), QRect(30, 60, 341, 12));
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_FALSE(bar->isTextVisible());
    EXPECT_TRUE(bar->styleSheet().contains(QStringLiteral("border-radius: 6px")));
    EXPECT_TRUE(bar->styleSheet().contains(QStringLiteral("#6cb1f1")));

    QLabel* value = Child<QLabel>(dialog, "progressValueLabel");
    QLabel* description = Child<QLabel>(dialog, "progressDescriptionLable");
    ASSERT_NE(value, nullptr);
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(value->geometry(), QRect(320, 40, 54, 12));
    EXPECT_EQ(value->alignment(), Qt::AlignRight | Qt::AlignVCenter);
    EXPECT_EQ(description->geometry(), QRect(30, 82, 111, 20));
    for (QLabel* label : {value, description})
    {
        // font() gives the requested family, so this holds on a machine that lacks the font.
        EXPECT_EQ(label->font().family(), QStringLiteral("微软雅黑"));
        // Shows that the font was set on the label itself; the family alone could also have been
        // inherited.
        EXPECT_TRUE(label->testAttribute(Qt::WA_SetFont));
    }
}

TEST_F(ProgressDialogTest, FormTextsAreTranslatedProgressTextsShownAsWritten)
{
    // The marker has to be set before the dialog is built, because the form texts are already
    // translated when the constructor returns. A leading @ then tells a translated text from one
    // shown as written.
    vorn::sim::Host::SetTranslationMarker(L"@");
    KvCollabrationImportProgressDlg dialog;
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("@同步中"));
    EXPECT_EQ(Child<QPushButton>(dialog, "cancelBtn")->text(), QStringLiteral("@取消"));
    EXPECT_EQ(Child<QPushButton>(dialog, "finishedBtn")->text(), QStringLiteral("@完成"));
    EXPECT_EQ(State(dialog).Value, QStringLiteral("@24%"));
    EXPECT_EQ(State(dialog).Description, QStringLiteral("@正在加载模型......"));
    for (const auto& request : vorn::sim::Host::Translations())
        EXPECT_EQ(request.Context, L"KvUiCollaboration") << vorn::sim::Utf8(request.Source);

    // From the first report on, the labels lose their marker: 60 gives a plain 60% and the
    // Creating text, and 100 gives Done.
    FakeReporter reporter(60);
    Progress::NotifyObservers(&reporter);
    EXPECT_EQ(State(dialog).Value, QStringLiteral("60%"));
    EXPECT_EQ(State(dialog).Description, Creating);
    reporter.Set(100);
    Progress::NotifyObservers(&reporter);
    EXPECT_EQ(State(dialog).Description, Done);
}

// A run of reports made on the dialog's own thread, and what the dialog then
// shows without the event loop having run.
struct ReportCase
{
    const char* Name;
    // Sent in this order to one dialog, so a case can check what an earlier report leaves behind.
    std::vector<double> Reports;
    Shown Expected;
};

class ProgressDialogReportTest : public ProgressDialogTest, public ::testing::WithParamInterface<ReportCase>
{
};

// No events are processed between the reports and the check, so a queued delivery on the dialog's
// own thread would fail here.
TEST_P(ProgressDialogReportTest, ReportsFromTheDialogsThreadAreShownAtOnce)
{
    KvCollabrationImportProgressDlg dialog;
    FakeReporter reporter;
    for (double report : GetParam().Reports)
    {
        reporter.Set(report);
        Progress::NotifyObservers(&reporter);
    }
    EXPECT_EQ(State(dialog), GetParam().Expected);
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
}

// Reports are cut towards zero and then applied only if they lie in 0..100 and differ from the
// bar. So 49.9 shows 49 and stays in Loading, 10.7 becomes the bar's own 10 and leaves the label
// at 24%, and -0.5 becomes 0 and is shown, while -5 is dropped. The stage does not go back: 40
// after 60 keeps Creating, and 30 after 100 moves the bar but keeps Done, with finish enabled and
// cancel disabled. The last argument names the cases, and GoogleTest wants those names unique and
// alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProgressDialogReportTest,
    ::testing::Values(
        ReportCase{"JustBelowHalfIsTruncated", {49.9}, {49, QStringLiteral("49%"), Loading, false, true}},
        ReportCase{"HalfStartsCreating", {50}, {50, QStringLiteral("50%"), Creating, false, true}},
        ReportCase{"HundredFinishes", {100}, {100, QStringLiteral("100%"), Done, true, false}},
        ReportCase{"FallingBelowHalfKeepsCreating", {60, 40}, {40, QStringLiteral("40%"), Creating, false, true}},
        ReportCase{"AfterHundredFinishStaysEnabled", {100, 30}, {30, QStringLiteral("30%"), Done, true, false}},
        ReportCase{"SameAsTheBarChangesNothing", {10.7}, Fresh},
        ReportCase{"AboveHundredChangesNothing", {101, 150}, Fresh},
        ReportCase{"BelowZeroChangesNothing", {-5}, Fresh},
        ReportCase{"FractionBelowZeroTruncatesToZero", {-0.5}, {0, QStringLiteral("0%"), Loading, false, true}},
        ReportCase{"NoNumberChangesNothing", {std::nan("")}, Fresh},
        ReportCase{"BeyondIntChangesNothing", {1e300, -1e300, std::numeric_limits<double>::infinity()}, Fresh}),
    [](const auto& info) { return std::string(info.param.Name); });

// Tests the observer without a dialog. It does not limit values to 0..100: 150 is emitted here
// although the dialog ignores it.
TEST_F(ProgressDialogTest, TheObserverEmitsTheTopReportersOverallPercentage)
{
    KvCollabrationProgressObserver observer;
    QSignalSpy spy(&observer, &KvCollabrationProgressObserver::progressChanged);
    EXPECT_EQ(Progress::ObserverCount(), 1u);

    // A child's own 50 of the top reporter's 50..100 is 75 overall.
    vorn::OwnerPtr<vorn::IProgressReporter> top = vorn::IProgressReporter::CreateProgressReporter(L"top", true);
    ASSERT_TRUE(top);
    top->SetProgress(50);
    // Maps the child's 0..100 onto 50..100 of the top reporter, so the child's 50 becomes 50 + 50
    // * 50 / 100 = 75. Opening the range emits nothing by itself.
    top->BeginSubRange(50, 100);
    vorn::OwnerPtr<vorn::IProgressReporter> child = vorn::IProgressReporter::CreateChildProgressReporter(L"c", true);
    ASSERT_TRUE(child);
    child->SetProgress(50);
    // The child is released before the top reporter it reports into. Neither release emits a
    // value, as the expected list goes straight from 75 to 12.
    child.reset();
    top.reset();

    FakeReporter fake;
    // Six values give five signals: 12.99 is cut to 12, -0.5 to 0, and 150 passes. NaN emits
    // nothing, and the two huge values are clamped to the limits of int, because converting an
    // out-of-range double to int is undefined in C++.
    for (double value : {12.99, -0.5, 150.0, std::nan(""), 1e300, -1e300})
    {
        fake.Set(value);
        Progress::NotifyObservers(&fake);
    }
    std::vector<int> emitted;
    for (const QList<QVariant>& arguments : spy)
        emitted.push_back(arguments.at(0).toInt());
    const std::vector<int> expected{50, 75, 12, 0, 150, std::numeric_limits<int>::max(),
                                    std::numeric_limits<int>::min()};
    EXPECT_EQ(emitted, expected);
}

TEST_F(ProgressDialogTest, ReportsFromAnotherThreadArriveThroughTheEventLoop)
{
    KvCollabrationImportProgressDlg dialog;
    Show(dialog);

    // Reporters made and used on the other thread.
    OnOtherThread([] {
        vorn::OwnerPtr<vorn::IProgressReporter> top = vorn::IProgressReporter::CreateProgressReporter(L"w", true);
        // Simply returns, since the check after processEvents fails anyway if no report was made.
        if (!top)
            return;
        top->SetProgress(30);
        top->SetProgress(55.5);
    });
    // Both reports are still queued, because the dialog's widgets belong to the test's thread and
    // may only be changed there.
    EXPECT_EQ(State(dialog), Fresh);
    QCoreApplication::processEvents();
    // The queued 30 and 55.5 arrive in order, so the later one decides: 55 on the bar, and
    // Creating because it is past 50.
    EXPECT_EQ(State(dialog), (Shown{55, QStringLiteral("55%"), Creating, false, true}));

    // The host calling its observers there.
    FakeReporter reporter(100);
    // Capturing the local reporter by reference works because OnOtherThread joins the worker
    // before it returns.
    OnOtherThread([&reporter] { Progress::NotifyObservers(&reporter); });
    EXPECT_EQ(State(dialog).Bar, 55);
    QCoreApplication::processEvents();
    EXPECT_EQ(State(dialog), (Shown{100, QStringLiteral("100%"), Done, true, false}));
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
}

TEST_F(ProgressDialogTest, AReportWithoutTopReporterWarnsAndChangesNothing)
{
    KvCollabrationImportProgressDlg dialog;
    // A second observer beside the dialog's own, so the missing reporter is checked both at the
    // signal and in the widgets.
    KvCollabrationProgressObserver observer;
    QSignalSpy spy(&observer, &KvCollabrationProgressObserver::progressChanged);

    Progress::NotifyObservers(nullptr);
    OnOtherThread([] { Progress::NotifyObservers(nullptr); });
    // Gives a wrongly queued update the chance to arrive before the dialog is compared with its
    // fresh state.
    QCoreApplication::processEvents();

    EXPECT_EQ(State(dialog), Fresh);
    EXPECT_EQ(spy.count(), 0);
    const auto warnings = vorn::sim::Host::DebugWarnings();
    ASSERT_EQ(warnings.size(), 4u); // two observers, two reports
    for (const auto& warning : warnings)
    {
        EXPECT_EQ(warning.Message, L"pTopReporter为空");
        EXPECT_EQ(warning.Function, "kv::KvCollabrationProgressObserver::ProgressChanged");
    }
}

// Checks teardown while another thread keeps reporting: once the destructor has returned, the
// observer must not ask the reporter for anything more.
TEST_F(ProgressDialogTest, ADestroyedDialogIsNeverCalledAgain)
{
    FakeReporter reporter(42);
    std::atomic<bool> stop{false};
    std::atomic<int> rounds{0};
    // The worker captures locals by reference, so they are declared before it and it is joined
    // before they go. The test uses only EXPECT while the thread runs: an ASSERT would return
    // early, and destroying a joinable std::thread ends the process.
    std::thread worker([&] {
        while (!stop)
        {
            Progress::NotifyObservers(&reporter);
            ++rounds;
            std::this_thread::yield();
        }
    });

    auto dialog = std::make_unique<KvCollabrationImportProgressDlg>();
    EXPECT_EQ(Progress::ObserverCount(), 1u);
    // qWaitFor runs the event loop while it waits, which is what delivers the worker's queued 42
    // to the label.
    EXPECT_TRUE(QTest::qWaitFor([&] { return State(*dialog).Value == QStringLiteral("42%"); }, 10000));
    // Destroyed with queued reports still waiting in the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return reporter.Reads() > 3; }, 10000));
    dialog.reset();
    // Taken after the destructor has returned. A call still running inside the observer at that
    // moment would raise the count later and fail the comparison at the end.
    const int readsAtDestruction = reporter.Reads();
    EXPECT_EQ(Progress::ObserverCount(), 0u);

    // Waiting for over a hundred further rounds makes sure that the worker really went on
    // notifying after the dialog was gone; otherwise an unchanged read count would prove nothing.
    const int roundsAtDestruction = rounds;
    EXPECT_TRUE(QTest::qWaitFor([&] { return rounds > roundsAtDestruction + 100; }, 10000));
    // Must be set before join, or the worker's loop would not end and join would block.
    stop = true;
    worker.join();
    // Reports queued for the destroyed dialog must be dropped here rather than delivered.
    QCoreApplication::processEvents();
    EXPECT_EQ(reporter.Reads(), readsAtDestruction);
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
}

TEST_F(ProgressDialogTest, WithoutReporterManagerTheDialogWarnsAndObservesNothing)
{
    // Turned off before the dialog is built, so that the observer's constructor finds no manager
    // to register with.
    Progress::SetManagerAvailable(false);
    {
        KvCollabrationImportProgressDlg dialog;
        const auto warnings = vorn::sim::Host::DebugWarnings();
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_EQ(warnings[0].Message, L"pProgressReporterManager为空");
        EXPECT_EQ(warnings[0].Function, "kv::KvCollabrationProgressObserver::KvCollabrationProgressObserver");
        EXPECT_EQ(State(dialog), Fresh);

        // The manager coming back does not make the observer register late: the count stays 0, and
        // a report of 80 is not even read.
        Progress::SetManagerAvailable(true);
        EXPECT_EQ(Progress::ObserverCount(), 0u);
        FakeReporter reporter(80);
        Progress::NotifyObservers(&reporter);
        EXPECT_EQ(reporter.Reads(), 0);
        EXPECT_EQ(State(dialog), Fresh);
        // Off again before the scope closes, so the destructor also runs without a manager and
        // adds the second warning.
        Progress::SetManagerAvailable(false);
    }
    // The destructor cannot unregister either, and says so.
    EXPECT_EQ(WarningTexts(), (std::vector<std::wstring>{L"pProgressReporterManager为空", L"pProgressReporterManager为空"}));
}

TEST_F(ProgressDialogTest, SetProgressValueHasNoVisibleEffect)
{
    KvCollabrationImportProgressDlg dialog;
    // The values cover both ends of the bar and the halfway stage change, and events are processed
    // so that a deferred effect would show too.
    for (int value : {0, 50, 100})
    {
        dialog.SetProgressValue(value);
        QCoreApplication::processEvents();
        EXPECT_EQ(State(dialog), Fresh) << value;
    }
}

// The number behind a name is handed out at run time, so the paint test asks for the dialog's type
// by the same name instead of using a constant.
TEST_F(ProgressDialogTest, EventTypesAreRegisteredOncePerName)
{
    const int progressType = kv::RegisterCustomEventType("ImportCollabrationProgress");
    EXPECT_EQ(kv::RegisterCustomEventType("ImportCollabrationProgress"), progressType);
    EXPECT_GE(progressType, int(QEvent::User));
    EXPECT_LE(progressType, int(QEvent::MaxUser));
    const int otherType = kv::RegisterCustomEventType("ProgressDialogTest.Other");
    EXPECT_NE(otherType, progressType);
    EXPECT_EQ(kv::RegisterCustomEventType("ProgressDialogTest.Other"), otherType);
}

TEST_F(ProgressDialogTest, TheFirstPaintPostsOneProgressEventThatTheDialogConsumes)
{
    const int progressType = kv::RegisterCustomEventType("ImportCollabrationProgress");
    EventCounter counter(progressType);
    KvCollabrationImportProgressDlg dialog;
    dialog.installEventFilter(&counter);

    // The filter is installed after construction, but an event posted by the constructor would
    // still be waiting and be counted here.
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.Count(), 0); // nothing before a paint

    Show(dialog);
    // repaint paints at once instead of scheduling, so the event is already posted when the next
    // line processes the queue.
    dialog.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.Count(), 1);
    // Further paints, and hiding and showing the dialog again, must not post a second event.
    for (int i = 0; i < 3; ++i)
        dialog.repaint();
    dialog.hide();
    Show(dialog);
    dialog.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(counter.Count(), 1);

    // Consumed: it never reaches the standard handling, which hands custom
    // types on to customEvent; another custom type still does.
    const int otherType = kv::RegisterCustomEventType("ProgressDialogTest.Other");
    CustomEventSpy spy;
    // sendEvent delivers directly and does not take ownership, so a stack object is right here;
    // postEvent would need one from the heap.
    QEvent progressEvent(static_cast<QEvent::Type>(progressType));
    EXPECT_TRUE(QCoreApplication::sendEvent(&spy, &progressEvent));
    QEvent otherEvent(static_cast<QEvent::Type>(otherType));
    QCoreApplication::sendEvent(&spy, &otherEvent);
    // The spy is not shown, so it posts no event of its own and Seen holds just what was sent to
    // it and not consumed.
    EXPECT_EQ(spy.Seen, std::vector<int>{otherType});
    EXPECT_EQ(State(dialog), Fresh);

    // Each dialog posts its own.
    EventCounter secondCounter(progressType);
    // A second dialog in the same process still posts its event, so the first-paint state belongs
    // to the object and is not shared.
    KvCollabrationImportProgressDlg second;
    second.installEventFilter(&secondCounter);
    Show(second);
    second.repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(secondCounter.Count(), 1);
}

TEST_F(ProgressDialogTest, ShowingDoesNotPlaceTheDialogOverItsParent)
{
    QWidget parent;
    parent.setGeometry(100, 100, 600, 400);
    Show(parent);

    // A plain dialog of the same size goes over the middle of its parent.
    QDialog plain(&parent);
    plain.resize(400, 190);
    Show(plain);
    const QPoint centred = plain.geometry().center();
    // Confirms that the platform centres a plain dialog at all; without that, the difference
    // checked below would mean nothing. The parent's centre is about (399, 299), and two pixels
    // are allowed for rounding.
    ASSERT_LE((centred - parent.geometry().center()).manhattanLength(), 2);

    KvCollabrationImportProgressDlg dialog(&parent);
    Show(dialog);
    EXPECT_NE(dialog.geometry().center(), centred);
}

struct EndCase
{
    const char* Name;
    double Progress; // reported first
    const char* Button; // clicked; null: the window's close button
    // -1 stands for a dialog that must stay open.
    int Result;
};

class ProgressDialogEndTest : public ProgressDialogTest, public ::testing::WithParamInterface<EndCase>
{
};

TEST_P(ProgressDialogEndTest, ButtonsEndTheDialog)
{
    KvCollabrationImportProgressDlg dialog;
    FakeReporter reporter(GetParam().Progress);
    Progress::NotifyObservers(&reporter);
    // -1 is neither Accepted (1) nor Rejected (0), so finding it afterwards proves that nothing
    // ended the dialog.
    dialog.setResult(-1);
    Show(dialog);
    if (GetParam().Button)
        QTest::mouseClick(Child<QPushButton>(dialog, GetParam().Button), Qt::LeftButton);
    else
        dialog.close();
    EXPECT_EQ(dialog.result(), GetParam().Result);
    // Ties visibility to the result: a dialog that ended is hidden, one whose disabled button was
    // clicked is still open.
    EXPECT_EQ(dialog.isVisible(), GetParam().Result == -1);
}

// The buttons swap at 100: finish works only from there and cancel only before, so 99 with finish
// and 100 with cancel leave the dialog open. Closing the window rejects in both states, even once
// the import is complete.
INSTANTIATE_TEST_SUITE_P(Endings, ProgressDialogEndTest,
                         ::testing::Values(EndCase{"FinishAtHundred", 100, "finishedBtn", QDialog::Accepted},
                                           EndCase{"FinishBeforeHundredIsDisabled", 99, "finishedBtn", -1},
                                           EndCase{"Cancel", 60, "cancelBtn", QDialog::Rejected},
                                           EndCase{"CancelAtHundredIsDisabled", 100, "cancelBtn", -1},
                                           EndCase{"CloseButton", 30, nullptr, QDialog::Rejected},
                                           EndCase{"CloseButtonAtHundred", 100, nullptr, QDialog::Rejected}),
                         [](const auto& info) { return std::string(info.param.Name); });

} // namespace
