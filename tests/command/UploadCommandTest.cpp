// The upload command, its waiting thread and the save timer, run through the
// host's command manager with a logged-in session.
//
// Built twice: linked with the add-in's objects (the time limits shortened
// through the internal setters), and, with KV_ADDIN_PATH, as a program that
// loads the add-in with dlopen to unload it during and after an upload.

#include <QTest>
#include <gtest/gtest.h>

#include "CollabFixture.h"
#include "ModalWatcher.h"
#include "kv/ElementCloudStandardContentPublisher.h"
#include "vorn/Dataset.h"
#include "vorn/ICommand.h"
#include "vorn/sim/Datasets.h"
#include "vorn/sim/Host.h"
#include "vorn/sim/Model.h"
#include "vorn/sim/UiDocuments.h"
#include "wyd/sim/Platform.h"

#if defined(KV_ADDIN_PATH)
#include <dlfcn.h>

#include <filesystem>
#include <fstream>

#include <QLineEdit>
#include <QPushButton>
#else
#include <thread>

#include "CollaborationLoginManager.h"
#include "Command/UploadState.h"
#endif

namespace {

using vorn::sim::Datasets;
using vorn::sim::Host;
using vorn::sim::PublishOutcome;
using vorn::sim::PublishScript;

// SetUp registers the dataset under this id, and SetOutcome and SettlePending address it by the
// same id, so a script or a settled result reaches the upload only while they all agree.
const std::wstring DatasetId = L"ds-1";
// These texts are compared whole with what the host recorded, so they must follow the add-in's
// wording to the last character. The type posted with them is 0 for success and 2 for both failure
// and the running message.
const std::wstring Success = L"保存并提交成功！";
const std::wstring Failure = L"保存并提交失败！";
const std::wstring Running = L"有上传任务正在运行...";

// Generous bound for conditions that hold within milliseconds.
constexpr int WaitMs = 20000;

// The command is looked up again on each call instead of being kept, because in the dlopen build
// it goes away with the add-in and a stored pointer would outlive it. Null means that there is no
// manager or that the command is not registered.
vorn::ICommand* UploadCommand()
{
    vorn::ICommandManager* manager = vorn::ICommandManager::Get();
    return manager ? manager->GetCommand(L"kvCollabrationUploadCmd") : nullptr;
}

// A failed ASSERT here leaves only this helper, not the calling test, which then goes on to its
// own checks. The command is expected to return null however the upload goes, so outcomes have to
// be read from the host's records.
void Upload()
{
    vorn::ICommand* command = UploadCommand();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->ExecuteCommand(vorn::CommandParameters()), nullptr);
}

// Must run before Upload(), since the script decides how the publication asked for by the command
// will end.
void SetOutcome(PublishOutcome outcome) { Datasets::SetPublishOutcome(DatasetId, PublishScript{outcome}); }

// A work unit shown as the current document, and the user's account.
class UploadFixture : public kvtest::CollabFixture
{
protected:
    void SetUp() override
    {
        CollabFixture::SetUp();
        // Marks translated text with a leading @. The message box is expected with it and the
        // notifications and debug warnings without it, so the cases also pin down which texts pass
        // through translation.
        Host::SetTranslationMarker(L"@");
        // The same name and password are used by the direct login in UploadCommandTest and by
        // LogIn for the dialog, so all three places must change together.
        kvtest::UseAccount(L"wang.wu", L"pw-1");
        ASSERT_TRUE(Datasets::Register(vorn::sim::DatasetSpec{DatasetId, L"一层结构", L"", {}}));
        m_dataset = vorn::IDatasetManager::Get()->OpenDataset(DatasetId);
        ASSERT_NE(m_dataset, nullptr);
        m_workUnit = m_dataset->GetDocument();
        vorn::sim::UiDocuments::Show(m_workUnit);
        // Clearing comes last so that the cases can compare absolute counts: whatever registering,
        // opening and showing the work unit recorded is gone by then.
        Host::ClearRecords();
        Datasets::ClearRecords();
    }

    // Both pointers are obtained from the dataset manager in SetUp and are not deleted by the
    // fixture.
    vorn::IDataset* m_dataset = nullptr;
    vorn::IDocument* m_workUnit = nullptr;
};

#if !defined(KV_ADDIN_PATH)

// Keeps the recorded order and drops nothing, so comparing the result with a whole vector also
// proves that no further warning was given.
std::vector<std::wstring> WarningTexts()
{
    std::vector<std::wstring> texts;
    for (const auto& warning : Host::DebugWarnings())
        texts.push_back(warning.Message);
    return texts;
}

// qWaitFor processes events while it waits, which a timer needs in order to fire; a plain sleep on
// this thread would hold the report back. It accepts more than count notifications, so callers
// check the exact number afterwards.
bool WaitForNotifications(size_t count)
{
    return QTest::qWaitFor([count] { return Host::Notifications().size() >= count; }, WaitMs);
}

using kv::detail::UploadTimings;

// Starts from the defaults and shortens only the two steps, so WaitLimit keeps its default value.
// The time limit cases lower that one themselves.
UploadTimings ShortTimings()
{
    UploadTimings timings = kv::detail::DefaultUploadTimings();
    timings.PollInterval = std::chrono::milliseconds(5);
    timings.ReplayStep = std::chrono::milliseconds(1);
    return timings;
}

// A negative status counts as a running upload. The three conditions are checked apart because a
// settled status alone does not show that the waiting thread has ended or that the timer has
// stopped polling.
bool UploadsAreIdle()
{
    return kv::UploadStatus.load() >= 0 && kv::detail::RunningUploadWaits() == 0 &&
           !kv::detail::IsDatasetSaveTimerPolling();
}

class UploadCommandTest : public UploadFixture
{
protected:
    void SetUp() override
    {
        UploadFixture::SetUp();
        // Logged in already: the prologue's login returns at once.
        std::wstring error;
        ASSERT_TRUE(kv::CollaborationLoginManager::Get()->Login(L"wang.wu", L"pw-1", error))
            << QString::fromStdWString(error).toStdString();
        // Drops the records of the login, which posts a notification of its own; otherwise
        // ExpectReport would not find exactly one.
        Host::ClearRecords();
        kv::detail::SetUploadTimings(ShortTimings());
    }

    void TearDown() override
    {
        // Ends what a failed case left running: dropped publications fail.
        Host::SetJournalReplay(false);
        // The order matters: the reset makes publications that are still pending fail, which lets
        // their waiting threads end, and only then can the wait for idleness below succeed.
        Datasets::Reset();
        EXPECT_TRUE(QTest::qWaitFor(&UploadsAreIdle, WaitMs));
        // Restored only after the wait, so the timings do not change under an upload that is still
        // finishing.
        kv::detail::SetUploadTimings(kv::detail::DefaultUploadTimings());
        UploadFixture::TearDown();
    }

    // Waits for the one notification of an upload and for its thread's end.
    void ExpectReport(int type, const std::wstring& text)
    {
        ASSERT_TRUE(WaitForNotifications(1));
        // Counting starts only once everything is idle, so a second report posted on the way there
        // would be caught. It also means that an upload started after this helper is not refused
        // as a parallel one.
        ASSERT_TRUE(QTest::qWaitFor(&UploadsAreIdle, WaitMs));
        const auto notifications = Host::Notifications();
        ASSERT_EQ(notifications.size(), 1u);
        EXPECT_EQ(notifications[0].Type, type);
        EXPECT_EQ(notifications[0].Text, text);
        EXPECT_EQ(notifications[0].DetailCount, 0u);
    }
};

TEST(ElementCloudStandardContentPublisherTest, IsOneObject)
{
    kv::ElementCloudStandardContentPublisher* publisher = kv::ElementCloudStandardContentPublisher::Get();
    ASSERT_NE(publisher, nullptr);
    // The identity matters beyond this case: UploadOutcomeTest compares the publisher recorded by
    // the host with the pointer from Get().
    EXPECT_EQ(kv::ElementCloudStandardContentPublisher::Get(), publisher);
    EXPECT_NE(dynamic_cast<vorn::IDatasetPublisher*>(publisher), nullptr);
}

// Cases that stop before anything is published.
struct RefusalCase
{
    const char* Name;
    enum class Setup
    {
        NoDocument,
        OrdinaryDocument,
        NoDatasetManager,
    } What;
    // Tells whether the refusal comes after the login prologue. A missing document is noticed
    // before it, so PrepareCount stays 0; the other two refusals come after it and expect 1.
    bool PrologueRuns;
    const wchar_t* Warning;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.Name; }

class UploadRefusalTest : public UploadCommandTest, public ::testing::WithParamInterface<RefusalCase>
{
};

TEST_P(UploadRefusalTest, StopsWithAWarningAndPublishesNothing)
{
    switch (GetParam().What)
    {
    case RefusalCase::Setup::NoDocument:
        vorn::sim::UiDocuments::Reset();
        break;
    case RefusalCase::Setup::OrdinaryDocument:
        // This document exists but belongs to no dataset, so it gets past the check for a current
        // document and is refused at the next one.
        vorn::sim::UiDocuments::Show(vorn::sim::Model::CreateDocument(L"普通文档"));
        break;
    case RefusalCase::Setup::NoDatasetManager:
        Datasets::SetManagerAvailable(false);
        break;
    }
    // The status is global to the process and TearDown does not set it back, so it may hold the
    // result of an earlier case. Comparing with the value before the command shows that a refusal
    // leaves it alone.
    const std::int32_t before = kv::UploadStatus.load();
    // Closes any dialog that does appear, so a wrong login prompt shows up as a count in Seen()
    // instead of blocking the test in a modal loop.
    kvtest::ModalWatcher watcher([](QWidget* d) { d->close(); });
    Upload();
    // Undone for all cases, straight after the command, so that the checks and the teardown run
    // with a manager again.
    Datasets::SetManagerAvailable(true);

    EXPECT_EQ(WarningTexts(), std::vector<std::wstring>{GetParam().Warning});
    EXPECT_EQ(wyd::sim::Platform::PrepareCount(), GetParam().PrologueRuns ? 1 : 0);
    EXPECT_EQ(watcher.Seen(), 0);
    EXPECT_TRUE(Host::MessageBoxes().empty());
    EXPECT_TRUE(Host::Notifications().empty());
    EXPECT_TRUE(Datasets::Publishes().empty());
    EXPECT_EQ(kv::UploadStatus.load(), before);
    EXPECT_FALSE(kv::detail::IsDatasetSaveTimerPolling());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, UploadRefusalTest,
    ::testing::Values(RefusalCase{"NoDocument", RefusalCase::Setup::NoDocument, false, L"当前文档为空"},
                      RefusalCase{"NoWorkUnit", RefusalCase::Setup::OrdinaryDocument, true, L"pdataSet 为空"},
                      RefusalCase{"NoDatasetManager", RefusalCase::Setup::NoDatasetManager, true,
                                  L"pDatasetManager为空"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UploadCommandTest, InEditModeTheWarningBoxComesAfterTheLoginAndNothingIsPublished)
{
    vorn::sim::UiDocuments::SetEditModeActive(m_workUnit, true);
    const std::int32_t before = kv::UploadStatus.load();
    Upload();

    // One preparation shows that the prologue ran, so edit mode is checked after the login and not
    // before it.
    EXPECT_EQ(wyd::sim::Platform::PrepareCount(), 1);
    const auto boxes = Host::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, L"@警告");
    EXPECT_EQ(boxes[0].Text,
              L"@无法保存！\n原因：检测到目前正处于编辑模式下，请退出编辑模式后再执行保存/提交工作单元的操作");
    EXPECT_EQ(boxes[0].Buttons, 1);
    EXPECT_TRUE(Datasets::Publishes().empty());
    EXPECT_TRUE(Host::Notifications().empty());
    EXPECT_TRUE(WarningTexts().empty());
    EXPECT_EQ(kv::UploadStatus.load(), before);
}

struct OutcomeCase
{
    const char* Name;
    PublishOutcome Outcome;
    // The expected value of kv::UploadStatus once the upload has ended: 1 after a version was
    // obtained, 2 after any failure in the tables below.
    std::int32_t Status;
    int Type;
    std::wstring Text;
    std::vector<std::wstring> Warnings;
};

void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.Name; }

class UploadOutcomeTest : public UploadCommandTest, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(UploadOutcomeTest, IsReportedOnceAndALaterUploadRuns)
{
    SetOutcome(GetParam().Outcome);
    Upload();
    ExpectReport(GetParam().Type, GetParam().Text);
    EXPECT_EQ(kv::UploadStatus.load(), GetParam().Status);
    EXPECT_EQ(WarningTexts(), GetParam().Warnings);
    const auto publishes = Datasets::Publishes();
    ASSERT_EQ(publishes.size(), 1u);
    EXPECT_EQ(publishes[0].Dataset, m_dataset);
    EXPECT_EQ(publishes[0].Publisher, kv::ElementCloudStandardContentPublisher::Get());

    // Whatever the outcome, the status no longer refuses the next upload.
    Host::ClearRecords();
    SetOutcome(PublishOutcome::Version);
    Upload();
    ExpectReport(0, Success);
    // Two, because Host::ClearRecords() above empties the host's records but not those of
    // Datasets: the first publication is still counted.
    EXPECT_EQ(Datasets::Publishes().size(), 2u);
    EXPECT_EQ(kv::UploadStatus.load(), kv::UploadStatusSucceeded);
}

// Five of the six outcomes are failures and look alike to the user: NullVersion, for example,
// gives status 2 and a notification of type 2 with the failure text. Only a PublishAsync call that
// throws leaves a warning as well; the other failures expect an empty list.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UploadOutcomeTest,
    ::testing::Values(
        OutcomeCase{"Version", PublishOutcome::Version, 1, 0, Success, {}},
        OutcomeCase{"NullVersion", PublishOutcome::NullVersion, 2, 2, Failure, {}},
        OutcomeCase{"FutureThrows", PublishOutcome::Throws, 2, 2, Failure, {}},
        OutcomeCase{"Deferred", PublishOutcome::Deferred, 2, 2, Failure, {}},
        OutcomeCase{"FutureWithoutState", PublishOutcome::NoState, 2, 2, Failure, {}},
        OutcomeCase{
            "PublishAsyncThrows", PublishOutcome::CallThrows, 2, 2, Failure, {L"PublishAsync异常：publish failed"}}),
    [](const auto& info) { return std::string(info.param.Name); });

struct SettleCase
{
    const char* Name;
    // An empty optional settles the publication with a null version, which must be reported as a
    // failure although the publication itself has ended.
    std::optional<std::wstring> Version;
    int Type;
    std::wstring Text;
};

void PrintTo(const SettleCase& c, std::ostream* os) { *os << c.Name; }

class UploadSettleTest : public UploadCommandTest, public ::testing::WithParamInterface<SettleCase>
{
};

TEST_P(UploadSettleTest, APendingUploadIsReportedWhenItSettles)
{
    SetOutcome(PublishOutcome::Pending);
    Upload();
    // No event has been processed since the command returned and the publication is still pending,
    // so these three checks see the state in between: running, polled by the timer, not yet
    // reported.
    EXPECT_EQ(kv::UploadStatus.load(), kv::UploadStatusRunning);
    EXPECT_TRUE(kv::detail::IsDatasetSaveTimerPolling());
    EXPECT_TRUE(Host::Notifications().empty());

    // A true result confirms that a publication was really pending; without that the report below
    // could not be credited to this settling.
    ASSERT_TRUE(Datasets::SettlePending(DatasetId, GetParam().Version));
    ExpectReport(GetParam().Type, GetParam().Text);
}

INSTANTIATE_TEST_SUITE_P(Settled, UploadSettleTest,
                         ::testing::Values(SettleCase{"WithAVersion", std::wstring(L"2"), 0, Success},
                                           SettleCase{"WithNull", std::nullopt, 2, Failure}),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UploadCommandTest, ASecondUploadWhileOneRunsOnlySaysSo)
{
    SetOutcome(PublishOutcome::Pending);
    Upload();
    Upload();

    // Two preparations but one publication: the refused upload still goes through the login
    // prologue and is stopped only after it.
    EXPECT_EQ(wyd::sim::Platform::PrepareCount(), 2);
    EXPECT_EQ(Datasets::Publishes().size(), 1u);
    auto notifications = Host::Notifications();
    // Checked without waiting, so the running message must be posted by the command itself and not
    // later by the timer.
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].Type, 2);
    EXPECT_EQ(notifications[0].Text, Running);
    EXPECT_EQ(notifications[0].DetailCount, 0u);
    EXPECT_EQ(kv::UploadStatus.load(), kv::UploadStatusRunning);

    // The first upload goes on and is still reported.
    ASSERT_TRUE(Datasets::SettlePending(DatasetId, std::wstring(L"2")));
    // The records were not cleared, so the running message is still at index 0 and the outcome of
    // the first upload arrives as the second notification.
    ASSERT_TRUE(WaitForNotifications(2));
    ASSERT_TRUE(QTest::qWaitFor(&UploadsAreIdle, WaitMs));
    notifications = Host::Notifications();
    ASSERT_EQ(notifications.size(), 2u);
    EXPECT_EQ(notifications[1].Type, 0);
    EXPECT_EQ(notifications[1].Text, Success);
}

TEST_F(UploadCommandTest, AnUploadPastTheTimeLimitFailsAndItsLateResultIsIgnored)
{
    UploadTimings timings = ShortTimings();
    // Nothing settles the publication, so the wait has to run out after these 20 ms. That is far
    // below the 20000 ms allowed by WaitMs, so the failure report arrives well before the test
    // gives up.
    timings.WaitLimit = std::chrono::milliseconds(20);
    kv::detail::SetUploadTimings(timings);
    SetOutcome(PublishOutcome::Pending);
    Upload();
    ExpectReport(2, Failure);
    EXPECT_EQ(kv::UploadStatus.load(), kv::UploadStatusFailed);

    // The thread has ended; a result after the limit changes nothing.
    ASSERT_TRUE(Datasets::SettlePending(DatasetId, std::wstring(L"2")));
    EXPECT_EQ(kv::UploadStatus.load(), kv::UploadStatusFailed);
    EXPECT_FALSE(kv::detail::IsDatasetSaveTimerPolling());
    EXPECT_EQ(Host::Notifications().size(), 1u);
}

// No thread left for the wait: the upload fails at once, in a replay too,
// and the next one runs once threads can start again.
class UploadThreadRefusedTest : public UploadCommandTest, public ::testing::WithParamInterface<bool>
{
protected:
    void TearDown() override
    {
        // Lifted before the base teardown and even if the case stopped early, because the setting
        // would otherwise carry over into later cases, whose uploads need their thread.
        kv::detail::SetWaitingThreadsRefused(false);
        UploadCommandTest::TearDown();
    }
};

TEST_P(UploadThreadRefusedTest, AWaitingThreadThatCannotStartFailsTheUpload)
{
    Host::SetJournalReplay(GetParam());
    kv::detail::SetWaitingThreadsRefused(true);
    SetOutcome(PublishOutcome::Pending);
    Upload();
    // In a replay the report must already be there when the command returns, so nothing is waited
    // for. Otherwise it is posted later and needs events to be processed.
    if (!GetParam())
    {
        ASSERT_TRUE(WaitForNotifications(1));
    }
    auto notifications = Host::Notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].Type, 2);
    EXPECT_EQ(notifications[0].Text, Failure);
    EXPECT_EQ(kv::UploadStatus.load(), kv::UploadStatusFailed);
    // The count must not stay raised by a thread that never ran, or UploadsAreIdle could not
    // become true again.
    EXPECT_EQ(kv::detail::RunningUploadWaits(), 0);
    const auto warnings = WarningTexts();
    ASSERT_EQ(warnings.size(), 1u);
    // rfind with position 0 is a test for the beginning of the string. Only the prefix is fixed;
    // what follows it is left open and printed on failure.
    EXPECT_EQ(warnings[0].rfind(L"等待线程启动失败：", 0), 0u) << QString::fromStdWString(warnings[0]).toStdString();
    // The publication had already been requested when the thread failed to start, so it is
    // recorded although the upload is reported as failed.
    EXPECT_EQ(Datasets::Publishes().size(), 1u);

    kv::detail::SetWaitingThreadsRefused(false);
    Host::ClearRecords();
    SetOutcome(PublishOutcome::Version);
    Upload();
    if (!GetParam())
    {
        ASSERT_TRUE(WaitForNotifications(1));
    }
    notifications = Host::Notifications();
    ASSERT_EQ(notifications.size(), 1u);
    EXPECT_EQ(notifications[0].Text, Success);
    EXPECT_TRUE(WarningTexts().empty());
}

INSTANTIATE_TEST_SUITE_P(Modes, UploadThreadRefusedTest, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "InReplay" : "WithTimer"); });

class UploadReplayTest : public UploadCommandTest
{
protected:
    void SetUp() override
    {
        UploadCommandTest::SetUp();
        Host::SetJournalReplay(true);
    }

    // Without processing any event: the command itself has reported.
    void ExpectReportedOnReturn(int type, const std::wstring& text)
    {
        // The timer takes no part in a replay. The records are read at once, without qWaitFor, so
        // a report left to a later event would be missing and fail the case.
        EXPECT_FALSE(kv::detail::IsDatasetSaveTimerPolling());
        const auto notifications = Host::Notifications();
        ASSERT_EQ(notifications.size(), 1u);
        EXPECT_EQ(notifications[0].Type, type);
        EXPECT_EQ(notifications[0].Text, text);
        EXPECT_EQ(notifications[0].DetailCount, 0u);
        EXPECT_GE(kv::UploadStatus.load(), 0);
    }
};

class UploadReplayOutcomeTest : public UploadReplayTest, public ::testing::WithParamInterface<OutcomeCase>
{
};

TEST_P(UploadReplayOutcomeTest, TheCommandReturnsOnlyAfterTheOutcomeIsPosted)
{
    SetOutcome(GetParam().Outcome);
    Upload();
    ExpectReportedOnReturn(GetParam().Type, GetParam().Text);
    EXPECT_EQ(kv::UploadStatus.load(), GetParam().Status);
}

// The warnings are left empty throughout, even for PublishAsyncThrows, because
// UploadReplayOutcomeTest does not compare them.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, UploadReplayOutcomeTest,
    ::testing::Values(OutcomeCase{"Version", PublishOutcome::Version, 1, 0, Success, {}},
                      OutcomeCase{"NullVersion", PublishOutcome::NullVersion, 2, 2, Failure, {}},
                      OutcomeCase{"FutureThrows", PublishOutcome::Throws, 2, 2, Failure, {}},
                      OutcomeCase{"Deferred", PublishOutcome::Deferred, 2, 2, Failure, {}},
                      OutcomeCase{"FutureWithoutState", PublishOutcome::NoState, 2, 2, Failure, {}},
                      OutcomeCase{"PublishAsyncThrows", PublishOutcome::CallThrows, 2, 2, Failure, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(UploadReplayTest, TheCommandWaitsForAPendingUpload)
{
    SetOutcome(PublishOutcome::Pending);
    // Settles the publication once the command has asked for it; the command
    // is blocked on this thread meanwhile.
    std::thread settler([] {
        // Settling works only on a publication that exists, so the thread yields until the command
        // has requested one. It ends only when that happens, so the command must get as far as
        // publishing.
        while (Datasets::PendingPublishCount(DatasetId) == 0)
            std::this_thread::yield();
        Datasets::SettlePending(DatasetId, std::wstring(L"2"));
    });
    Upload();
    // A std::thread that is still joinable when destroyed ends the program, so the join comes
    // before the checks.
    settler.join();
    ExpectReportedOnReturn(0, Success);
}

TEST_F(UploadReplayTest, TheWaitEndsWithTheTimeLimit)
{
    UploadTimings timings = ShortTimings();
    timings.WaitLimit = std::chrono::milliseconds(20);
    kv::detail::SetUploadTimings(timings);
    SetOutcome(PublishOutcome::Pending);
    // The publication stays pending, so the command can return only because the 20 ms limit has
    // passed, and by then it must have posted the failure itself.
    Upload();
    ExpectReportedOnReturn(2, Failure);
}

#else // KV_ADDIN_PATH

// True while the add-in's file is mapped into this process. It only reads the
// process's map: a reference of its own would keep the add-in loaded, and
// dropping one could set off the unload that the host's dlclose must do.
bool AddinIsMapped()
{
    // The map lists files by their resolved path, so symbolic links and relative parts in the
    // configured path are removed before comparing.
    const std::string path = std::filesystem::weakly_canonical(KV_ADDIN_PATH).string();
    std::ifstream maps("/proc/self/maps");
    std::string line;
    // The file path is the last field of a map line, so the end of the line is compared. With a
    // line of 100 characters and a path of 40, the comparison starts at position 60; the size
    // check keeps that subtraction from wrapping around on shorter lines.
    while (std::getline(maps, line))
        if (line.size() >= path.size() && line.compare(line.size() - path.size(), path.size(), path) == 0)
            return true;
    return false;
}

// The add-in is not linked here: the prologue's login dialog is answered.
void LogIn(QWidget* dialog)
{
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_account"))->setText(QStringLiteral("wang.wu"));
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_password"))->setText(QStringLiteral("pw-1"));
    // The click comes after both fields are filled in, since it submits the dialog with what they
    // hold at that moment.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_Ok")), Qt::LeftButton);
}

// The notifications that tell how an upload ended; the login has its own.
std::vector<std::wstring> UploadReports()
{
    std::vector<std::wstring> reports;
    for (const auto& notification : Host::Notifications())
        if (notification.Text == Success || notification.Text == Failure)
            reports.push_back(notification.Text);
    return reports;
}

// Keeps the order of the events, so the comparison in the unload test also fixes the order in
// which the commands are removed.
std::vector<std::wstring> RemovedCommands()
{
    std::vector<std::wstring> removed;
    for (const auto& event : Host::CommandEvents())
        if (event.What == vorn::sim::CommandEvent::Kind::Removed)
            removed.push_back(event.CommandId);
    return removed;
}

// When the host unloads the add-in, relative to the upload.
struct UnloadCase
{
    const char* Name;
    PublishOutcome Outcome;
    enum class Wait
    {
        None,         // the command has just returned
        ReplayReport, // during a journal replay: the command returns after the report
        TimerReport,  // the save timer has posted the report
    } Until;
};

void PrintTo(const UnloadCase& c, std::ostream* os) { *os << c.Name; }

// Builds on UploadFixture and not on UploadCommandTest, whose login, timings and idle check call
// into the add-in's own objects, which are not linked in this build.
class UploadUnloadTest : public UploadFixture, public ::testing::WithParamInterface<UnloadCase>
{
protected:
    void TearDown() override
    {
        Host::SetJournalReplay(false);
        UploadFixture::TearDown();
    }

    void* Load()
    {
        // RTLD_NOW resolves the symbols while loading, so a missing one fails here with a message
        // and not in the middle of an upload. RTLD_LOCAL keeps the add-in's symbols from being
        // used for libraries loaded later.
        void* library = dlopen(KV_ADDIN_PATH, RTLD_NOW | RTLD_LOCAL);
        EXPECT_NE(library, nullptr) << dlerror();
        return library;
    }
};

TEST_P(UploadUnloadTest, TheHostsUnloadUnmapsTheAddinAtOnce)
{
    const UnloadCase& c = GetParam();
    ASSERT_FALSE(AddinIsMapped());
    void* library = Load();
    ASSERT_NE(library, nullptr);
    ASSERT_TRUE(AddinIsMapped());
    SetOutcome(c.Outcome);
    Host::SetJournalReplay(c.Until == UnloadCase::Wait::ReplayReport);
    {
        kvtest::ModalWatcher watcher(&LogIn);
        Upload();
        // A freshly loaded add-in has no session, so exactly one login dialog must have been
        // answered. The block ends the watcher's life before the waiting and unloading.
        ASSERT_EQ(watcher.Seen(), 1);
    }
    if (c.Until == UnloadCase::Wait::TimerReport)
    {
        ASSERT_TRUE(QTest::qWaitFor([] { return !UploadReports().empty(); }, WaitMs));
    }
    // With Wait::None this is 0 even when the version was ready at once, because no event has been
    // processed since the command returned and the report is still to come. The other two cases
    // have exactly one report by now.
    const size_t reports = UploadReports().size();
    EXPECT_EQ(reports, c.Until == UnloadCase::Wait::None ? 0u : 1u);

    // A zero result says only that the reference was given up. Whether the library really left the
    // process is checked separately, since another reference to it would keep it mapped.
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_FALSE(AddinIsMapped());
    EXPECT_TRUE(Host::RegisteredCommands().empty());
    EXPECT_EQ(RemovedCommands(), (std::vector<std::wstring>{L"kvCollabrationUploadCmd", L"kvCollabrationOpenCmd",
                                                            L"kvCollabrationRvoCmd"}));
    // A publication that ends after the unload reaches nobody.
    Datasets::SettlePending(DatasetId, std::wstring(L"2"));
    // Processes the events already queued, so a report still on its way would be posted before the
    // count is compared with the one taken before the unload.
    QTest::qWait(0);
    EXPECT_EQ(UploadReports().size(), reports);

    // Loaded again, the add-in starts afresh: no upload of the earlier load
    // runs, so a new one is not refused.
    Host::SetJournalReplay(true);
    SetOutcome(PublishOutcome::Version);
    // Removes the reports and messages of the first load, so the checks below speak only of the
    // second one.
    Host::ClearRecords();
    library = Load();
    ASSERT_NE(library, nullptr);
    {
        kvtest::ModalWatcher watcher(&LogIn);
        // The replay mode set above makes the command return with its report posted, so the result
        // can be checked without waiting.
        Upload();
    }
    EXPECT_EQ(UploadReports(), std::vector<std::wstring>{Success});
    for (const auto& notification : Host::Notifications())
        EXPECT_NE(notification.Text, Running);
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_FALSE(AddinIsMapped());
    EXPECT_TRUE(Host::RegisteredCommands().empty());
}

// The cases cover an unload with the publication still pending, with a ready result not yet
// reported, and after a report from either path. The last one uses a failing outcome, so a failure
// report is covered too.
INSTANTIATE_TEST_SUITE_P(
    Moments, UploadUnloadTest,
    ::testing::Values(UnloadCase{"DuringAPendingUpload", PublishOutcome::Pending, UnloadCase::Wait::None},
                      UnloadCase{"RightAfterAReadyUpload", PublishOutcome::Version, UnloadCase::Wait::None},
                      UnloadCase{"AfterAReplayedUploadWasReported", PublishOutcome::Version,
                                 UnloadCase::Wait::ReplayReport},
                      UnloadCase{"AfterTheTimerReported", PublishOutcome::NullVersion, UnloadCase::Wait::TimerReport}),
    [](const auto& info) { return std::string(info.param.Name); });

#endif // KV_ADDIN_PATH

} // namespace
