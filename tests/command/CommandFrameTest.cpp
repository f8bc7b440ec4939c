/*
 * Checks what the three collaboration commands have in common: their registration with the host,
 * the platform calls and the login that come before a command's own work, and when they are
 * visible and enabled. Each test fetches a command by id from the command manager, runs or queries
 * it, and then reads what the simulated host and platform recorded. In the tests that run a
 * command, a ModalWatcher callback plays the user for the modal dialogs. That callback feeds a
 * login-form counter shared by the parameterised tests, so their set-up puts it back to zero.
 */
#include <algorithm>
#include <string>
#include <vector>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "CollabFixture.h"
#include "ModalWatcher.h"
#include "kv/sim/HostStatus.h"
#include "vorn/Dataset.h"
#include "vorn/sim/Datasets.h"
#include "vorn/sim/UiDocuments.h"
#include "vorn/ICommand.h"
#include "wyd/sim/Platform.h"

// The host calls it once the library is loaded; referring to it also keeps
// the linker from dropping the library.
extern "C" void InitializeAddin();

namespace {

// The order matters: the registration test compares these ids with the host's list index by index.
// They also serve as test parameters and as test names, so an id may hold only letters, digits and
// underscores.
const wchar_t* const CommandIds[] = {L"kvCollabrationRvoCmd", L"kvCollabrationOpenCmd", L"kvCollabrationUploadCmd"};

// ASSERT_NE cannot stand in a function that returns a value, so an unknown id is reported as a
// failure here and null still goes back to the caller.
vorn::ICommand* Command(const std::wstring& id)
{
    vorn::ICommand* command = vorn::ICommandManager::Get()->GetCommand(id);
    EXPECT_NE(command, nullptr);
    return command;
}

int g_loginForms = 0;

// Asking has a side effect: each call that meets the login form adds one to the counter. A
// callback therefore asks once per dialog; asking twice would turn one login into a count of 2.
bool IsLoginForm(QWidget* dialog)
{
    const bool login = dialog->objectName() == QStringLiteral("KvCollaborationLoginForm");
    g_loginForms += login ? 1 : 0;
    return login;
}

// Logs in on the login form; declines whatever a command asks after it.
void LogIn(QWidget* dialog)
{
    if (!IsLoginForm(dialog))
    {
        dialog->close();
        return;
    }
    // The same account and password that the fixture's SetUp hands to UseAccount; changing one
    // side alone makes the login fail.
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_account"))->setText(QStringLiteral("wang.wu"));
    dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_password"))->setText(QStringLiteral("pw-1"));
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_Ok")), Qt::LeftButton);
}

class CommandFrameTest : public kvtest::CollabFixture, public ::testing::WithParamInterface<const wchar_t*>
{
protected:
    void SetUp() override
    {
        CollabFixture::SetUp();
        kvtest::UseAccount(L"wang.wu", L"pw-1");
        g_loginForms = 0;
        // A work unit is open, as the upload needs one.
        ASSERT_TRUE(vorn::sim::Datasets::Register(vorn::sim::DatasetSpec{L"ds-1", L"一层", L"", {}}));
        // A fatal failure in SetUp keeps the test body from running, so the tests can count on an
        // open document.
        vorn::IDataset* dataset = vorn::IDatasetManager::Get()->OpenDataset(L"ds-1");
        ASSERT_NE(dataset, nullptr);
        vorn::sim::UiDocuments::Show(dataset->GetDocument());
    }
};

TEST(CommandRegistrationTest, LinkedLibraryHasRegisteredItsThreeCommandsInOrder)
{
    InitializeAddin();
    const auto commands = vorn::sim::Host::RegisteredCommands();
    // Fatal, because the loop below indexes three entries and would read past the end of a shorter
    // list.
    ASSERT_EQ(commands.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(commands[i].first, CommandIds[i]);
        EXPECT_EQ(commands[i].second, L"KvUiCollaboration");
        // Looks the command up by its id and asks it for that id again, so an object registered
        // under another command's id is caught.
        EXPECT_EQ(Command(CommandIds[i])->GetCommandId(), CommandIds[i]);
    }
}

TEST_P(CommandFrameTest, NoApplicationObjectWarnsOnceAndStops)
{
    wyd::sim::Platform::SetApplicationAvailable(false);
    // No login form is expected here. Should one appear, it is counted and closed, so the test
    // fails on the count instead of waiting in a modal dialog.
    kvtest::ModalWatcher watcher([](QWidget* d) {
        IsLoginForm(d);
        d->close();
    });
    EXPECT_EQ(Command(GetParam())->ExecuteCommand(vorn::CommandParameters()), nullptr);
    EXPECT_EQ(g_loginForms, 0);
    const auto warnings = vorn::sim::Host::DebugWarnings();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].Message, L"pWydApp为空");
    EXPECT_TRUE(vorn::sim::Host::MessageBoxes().empty());
    // Setting the product code is the first call the platform normally gets, so an empty list
    // shows that the command stopped before it told the platform anything.
    EXPECT_TRUE(wyd::sim::Platform::ProductCodes().empty());
}

TEST_P(CommandFrameTest, BlockingMessageIsShownOnceAndStopsBeforeTheLogin)
{
    // With the marker set, a translated text comes back with "@" in front. The title carries it
    // and the message does not, which shows that the platform's own text is passed on
    // untranslated.
    vorn::sim::Host::SetTranslationMarker(L"@");
    wyd::sim::Platform::SetBlockingMessage(std::wstring(L"平台维护中，请稍后再试"));
    kvtest::ModalWatcher watcher([](QWidget* d) {
        IsLoginForm(d);
        d->close();
    });
    Command(GetParam())->ExecuteCommand(vorn::CommandParameters());

    EXPECT_EQ(g_loginForms, 0);
    const auto boxes = vorn::sim::Host::MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].Title, L"@云协同");
    EXPECT_EQ(boxes[0].Text, L"平台维护中，请稍后再试");
    EXPECT_EQ(boxes[0].Buttons, 1);
    EXPECT_TRUE(wyd::sim::Platform::LoginAttempts().empty());
    EXPECT_EQ(wyd::sim::Platform::PrepareCount(), 1);
    // The exact order is part of the check. The list ends with the fetching of the message;
    // IsLoggedIn, which follows in a run without a message, is absent.
    EXPECT_EQ(wyd::sim::Platform::Calls(), (std::vector<std::string>{"SetProductCode", "SetApplicationRecord", "Prepare",
                                                                     "HasBlockingMessage", "GetBlockingMessage"}));
}

TEST_P(CommandFrameTest, ThePlatformIsToldWhoCallsOnEveryRunAlsoWhenLoggedIn)
{
    kvtest::ModalWatcher watcher(&LogIn);
    vorn::ICommand* command = Command(GetParam());
    command->ExecuteCommand(vorn::CommandParameters());
    // The call log keeps growing over both runs, so its length after the first run marks where the
    // second one starts.
    const size_t firstRunCalls = wyd::sim::Platform::Calls().size();
    command->ExecuteCommand(vorn::CommandParameters());

    // The second run, logged in: the platform is told who calls before the
    // login is looked at.
    const auto calls = wyd::sim::Platform::Calls();
    // std::min keeps the start iterator inside the vector even if the log came back shorter than
    // before. GetBlockingMessage is missing from the expected calls because no message is set.
    EXPECT_EQ(std::vector<std::string>(calls.begin() + std::min(firstRunCalls, calls.size()), calls.end()),
              (std::vector<std::string>{"SetProductCode", "SetApplicationRecord", "Prepare", "HasBlockingMessage",
                                        "IsLoggedIn"}));

    // Two runs but one form: the second run finds the user logged in, while the product code and
    // application record are still sent twice.
    EXPECT_EQ(g_loginForms, 1);
    EXPECT_EQ(wyd::sim::Platform::PrepareCount(), 2);
    const auto codes = wyd::sim::Platform::ProductCodes();
    ASSERT_EQ(codes.size(), 2u);
    // Index 1 is the second run, the one made while already logged in.
    EXPECT_EQ(codes[1], L"KAVELIN");
    const auto records = wyd::sim::Platform::ApplicationRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].Major, 1);
    EXPECT_EQ(records[1].Minor, 10);
    EXPECT_EQ(records[1].Patch, 0);
    EXPECT_EQ(records[1].Build, 0);
}

TEST_P(CommandFrameTest, CancelledLoginStopsSilently)
{
    kvtest::ModalWatcher watcher([](QWidget* d) {
        IsLoginForm(d);
        d->close();
    });
    // Giving up the login is the user's choice, so the command returns null without a message box,
    // a notification or a debug warning.
    EXPECT_EQ(Command(GetParam())->ExecuteCommand(vorn::CommandParameters()), nullptr);
    EXPECT_EQ(g_loginForms, 1);
    EXPECT_TRUE(vorn::sim::Host::MessageBoxes().empty());
    EXPECT_TRUE(vorn::sim::Host::Notifications().empty());
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
}

TEST_P(CommandFrameTest, IsAlwaysVisible)
{
    // These two values disable the import command, as the enabled cases further down show, so
    // visibility is checked where it could most easily follow the enabled state.
    kv::sim::HostStatus::SetInDocumentEnvironment(false);
    kv::sim::HostStatus::SetInEditMode(true);
    EXPECT_TRUE(Command(GetParam())->IsVisible());
}

INSTANTIATE_TEST_SUITE_P(EveryCommand, CommandFrameTest, ::testing::ValuesIn(CommandIds),
                         [](const auto& info) { return QString::fromWCharArray(info.param).toStdString(); });

// One combination of the two host states and what it means for the import command: ImportEnabled
// is true just for a document environment outside edit mode.
struct EnabledCase
{
    bool InDocument;
    bool InEditMode;
    bool ImportEnabled;
};

class CommandEnabledTest : public kvtest::CollabFixture, public ::testing::WithParamInterface<EnabledCase>
{
};

TEST_P(CommandEnabledTest, OnlyTheImportDependsOnTheHostStatus)
{
    kv::sim::HostStatus::SetInDocumentEnvironment(GetParam().InDocument);
    kv::sim::HostStatus::SetInEditMode(GetParam().InEditMode);
    EXPECT_EQ(Command(L"kvCollabrationRvoCmd")->IsEnabled(), GetParam().ImportEnabled);
    // Checked in each of the four combinations, so neither command may start to depend on the host
    // status unnoticed.
    EXPECT_TRUE(Command(L"kvCollabrationOpenCmd")->IsEnabled());
    EXPECT_TRUE(Command(L"kvCollabrationUploadCmd")->IsEnabled());
}

// The four rows cover both values of both flags; a new host condition would need its own field and
// more rows.
INSTANTIATE_TEST_SUITE_P(Status, CommandEnabledTest,
                         ::testing::Values(EnabledCase{true, false, true}, EnabledCase{true, true, false},
                                           EnabledCase{false, false, false}, EnabledCase{false, true, false}),
                         [](const auto& info) {
                             // The std::string around the first part is needed because two
                             // literals cannot be joined with +. The row {true, false, true} is
                             // named InDocumentNoEditMode, and the names stay distinct because
                             // each row has its own pair of flags.
                             return std::string(info.param.InDocument ? "InDocument" : "NoDocument") +
                                    (info.param.InEditMode ? "InEditMode" : "NoEditMode");
                         });

} // namespace
