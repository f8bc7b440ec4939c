/*
 * Drives the login through KvCollabrationUtil::CollabrationLogin and CollaborationLoginManager
 * against a simulated host and platform. The call blocks while its dialog is open, so a test sets
 * up a ModalWatcher beforehand: the callback types and clicks while the call is still running, and
 * Seen() tells afterwards how many dialogs came up. The outcome is then read from the return value
 * and from what the host and the platform recorded, such as notifications, warnings and login
 * attempts.
 */
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "CollabFixture.h"
#include "CollaborationLoginManager.h"
#include "KvCollabrationUtil.h"
#include "ModalWatcher.h"
#include "wyd/sim/Platform.h"

namespace {

using kv::CollaborationLoginManager;
using kv::KvCollabrationUtil;

// Every test runs with a translation marker: the flow's own texts are
// translated, the platform's are not.
const std::wstring SuccessText = L"@登录协同平台成功!";

class LoginFlowTest : public kvtest::CollabFixture
{
protected:
    void SetUp() override
    {
        // The base setup comes first so that it cannot undo the account and the marker set after
        // it.
        CollabFixture::SetUp();
        kvtest::UseAccount(L"li.si", L"secret");
        vorn::sim::Host::SetTranslationMarker(L"@");
    }

    // What the user does with each login dialog that is shown.
    static void LogInAs(QWidget* dialog, const QString& account, const QString& password)
    {
        // These object names must match those in the dialog, since findChild gives null for a name
        // it does not find.
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_account"))->setText(account);
        dialog->findChild<QLineEdit*>(QStringLiteral("lineEdit_password"))->setText(password);
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_Ok")), Qt::LeftButton);
    }
    static void CloseIt(QWidget* dialog)
    {
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("pushButton_close")), Qt::LeftButton);
    }

    static int SuccessNotifications()
    {
        int count = 0;
        // A notification with details, another type or an untranslated text is left out of the
        // count.
        for (const auto& n : vorn::sim::Host::Notifications())
            if (n.Type == 1 && n.Text == SuccessText && n.DetailCount == 0)
                ++count;
        return count;
    }
};

TEST_F(LoginFlowTest, UserLogsInThroughTheDialog)
{
    QString errorSeen;
    kvtest::ModalWatcher watcher([&](QWidget* dialog) {
        // Read before anything is typed, so it shows that a first dialog opens without an error
        // message.
        errorSeen = dialog->findChild<QLabel*>(QStringLiteral("label_ErrorMessage"))->text();
        LogInAs(dialog, QStringLiteral("li.si"), QStringLiteral("secret"));
    });
    EXPECT_TRUE(KvCollabrationUtil::CollabrationLogin());
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_TRUE(errorSeen.isEmpty());
    EXPECT_EQ(SuccessNotifications(), 1);
    EXPECT_TRUE(CollaborationLoginManager::Get()->GetIsLogged());
}

TEST_F(LoginFlowTest, WrongPasswordKeepsTheDialogForAnotherTry)
{
    int shown = 0;
    kvtest::ModalWatcher watcher([&](QWidget* dialog) {
        ++shown;
        LogInAs(dialog, QStringLiteral("li.si"), QStringLiteral("wrong"));
        // The refused login must leave the same dialog open, because the second try below types
        // into it from within the same callback.
        EXPECT_TRUE(dialog->isVisible());
        LogInAs(dialog, QStringLiteral("li.si"), QStringLiteral("secret"));
    });
    EXPECT_TRUE(KvCollabrationUtil::CollabrationLogin());
    EXPECT_EQ(shown, 1);
    // The refused attempt counts too: two attempts, one dialog, one success notification.
    EXPECT_EQ(wyd::sim::Platform::LoginAttempts().size(), 2u);
    EXPECT_EQ(SuccessNotifications(), 1);
}

TEST_F(LoginFlowTest, ClosingTheDialogFailsWithoutNotification)
{
    // The callback closes the dialog without typing, so the failure comes from giving up and not
    // from a refused password.
    kvtest::ModalWatcher watcher(&LoginFlowTest::CloseIt);
    EXPECT_FALSE(KvCollabrationUtil::CollabrationLogin());
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_TRUE(vorn::sim::Host::Notifications().empty());
    EXPECT_TRUE(vorn::sim::Host::DebugWarnings().empty());
}

TEST_F(LoginFlowTest, LoggedInShortcutShowsNothingAndPostsNothing)
{
    kvtest::ModalWatcher first([](QWidget* d) { LogInAs(d, QStringLiteral("li.si"), QStringLiteral("secret")); });
    ASSERT_TRUE(KvCollabrationUtil::CollabrationLogin());
    // Drops the first login's success notification, so that the empty list expected below speaks
    // for the second call alone.
    vorn::sim::Host::ClearRecords();

    EXPECT_TRUE(KvCollabrationUtil::CollabrationLogin());
    EXPECT_EQ(first.Seen(), 1);
    EXPECT_TRUE(vorn::sim::Host::Notifications().empty());
    // The one attempt is that of the first login; the second call must not reach the platform's
    // login again.
    EXPECT_EQ(wyd::sim::Platform::LoginAttempts().size(), 1u);
}

TEST_F(LoginFlowTest, EndedSessionAsksAgain)
{
    kvtest::ModalWatcher watcher([](QWidget* d) { LogInAs(d, QStringLiteral("li.si"), QStringLiteral("secret")); });
    ASSERT_TRUE(KvCollabrationUtil::CollabrationLogin());
    // The session ends on the platform's side while the manager still remembers a successful
    // login, so GetIsLogged must ask the platform and not trust its own memory.
    wyd::sim::Platform::EndSession();
    EXPECT_FALSE(CollaborationLoginManager::Get()->GetIsLogged());
    EXPECT_TRUE(KvCollabrationUtil::CollabrationLogin());
    EXPECT_EQ(watcher.Seen(), 2);
    EXPECT_EQ(SuccessNotifications(), 2);
}

TEST_F(LoginFlowTest, NoSessionObjectShowsTheDialogWithTheInterfaceError)
{
    kvtest::ModalWatcher first([](QWidget* d) { LogInAs(d, QStringLiteral("li.si"), QStringLiteral("secret")); });
    ASSERT_TRUE(KvCollabrationUtil::CollabrationLogin());
    // Taken away after a successful login, so that GetIsLogged has to cope with a session object
    // that is gone.
    wyd::sim::Platform::SetUserSessionAvailable(false);
    EXPECT_FALSE(CollaborationLoginManager::Get()->GetIsLogged());

    QString errorSeen;
    kvtest::ModalWatcher second([&](QWidget* d) {
        // The credentials are right, so the missing session object is what makes this login fail;
        // the error label is filled by the click and must be read after it.
        LogInAs(d, QStringLiteral("li.si"), QStringLiteral("secret"));
        errorSeen = d->findChild<QLabel*>(QStringLiteral("label_ErrorMessage"))->text();
        // A failed login leaves the dialog open, and the login call would not return without this.
        CloseIt(d);
    });
    EXPECT_FALSE(KvCollabrationUtil::CollabrationLogin());
    EXPECT_EQ(errorSeen, QStringLiteral("@获取用户登陆接口失败！"));
}

TEST_F(LoginFlowTest, RememberedAccountLogsInWithoutTheDialog)
{
    kvtest::RememberLogin(true, QStringLiteral("li.si"), QStringLiteral("secret"));
    // No dialog is expected, but if one did open the callback would close it, and the test would
    // fail on Seen() instead of hanging.
    kvtest::ModalWatcher watcher(&LoginFlowTest::CloseIt);
    EXPECT_TRUE(KvCollabrationUtil::CollabrationLogin());
    EXPECT_EQ(watcher.Seen(), 0);
    EXPECT_EQ(SuccessNotifications(), 1);
}

TEST_F(LoginFlowTest, RefusedRememberedAccountFailsWithoutTheDialog)
{
    // The remembered password differs from the "secret" set in SetUp, as after a password change
    // elsewhere. The refusal ends the call at once and does not fall back to the dialog.
    kvtest::RememberLogin(true, QStringLiteral("li.si"), QStringLiteral("changed since"));
    kvtest::ModalWatcher watcher(&LoginFlowTest::CloseIt);
    EXPECT_FALSE(KvCollabrationUtil::CollabrationLogin());
    EXPECT_EQ(watcher.Seen(), 0);
    EXPECT_TRUE(vorn::sim::Host::Notifications().empty());
}

TEST_F(LoginFlowTest, AutoLoginMissingACredentialShowsTheDialogWithItsError)
{
    // Automatic login is on but the account is absent, so the flow must fall back to the dialog
    // and explain why.
    kvtest::RememberLogin(true, std::nullopt, QStringLiteral("secret"));
    QString errorSeen;
    kvtest::ModalWatcher watcher([&](QWidget* d) {
        errorSeen = d->findChild<QLabel*>(QStringLiteral("label_ErrorMessage"))->text();
        LogInAs(d, QStringLiteral("li.si"), QStringLiteral("secret"));
    });
    EXPECT_TRUE(KvCollabrationUtil::CollabrationLogin());
    EXPECT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(errorSeen, QStringLiteral("@账号或密码不能为空！"));
}

TEST_F(LoginFlowTest, NoMainWindowWarnsAndFails)
{
    // Without a main window the flow gives up before any dialog, and the developer warning is the
    // one trace it leaves.
    vorn::sim::Host::SetMainWindow(nullptr);
    kvtest::ModalWatcher watcher(&LoginFlowTest::CloseIt);
    EXPECT_FALSE(KvCollabrationUtil::CollabrationLogin());
    EXPECT_EQ(watcher.Seen(), 0);
    const auto warnings = vorn::sim::Host::DebugWarnings();
    // Stops the test here on a wrong count, since the next lines index the first warning.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].Message, L"pMainWindow为空！");
    EXPECT_EQ(warnings[0].Function, "kv::KvCollabrationUtil::CollabrationLogin");
}

TEST_F(LoginFlowTest, ManagerLeavesTheErrorTextAloneOnSuccessAndFillsItOnFailure)
{
    CollaborationLoginManager* manager = CollaborationLoginManager::Get();
    // A recognisable start value shows whether Login wrote to its output argument at all.
    std::wstring error = L"untouched";
    EXPECT_TRUE(manager->Login(L"li.si", L"secret", error));
    EXPECT_EQ(error, L"untouched");

    // The platform's own text, untranslated.
    EXPECT_FALSE(manager->Login(L"li.si", L"wrong", error));
    EXPECT_EQ(error, L"密码错误");

    wyd::sim::Platform::SetUserSessionAvailable(false);
    // Set again because the refused login above has overwritten it.
    error = L"untouched";
    EXPECT_FALSE(manager->Login(L"li.si", L"secret", error));
    EXPECT_EQ(error, L"@获取用户登陆接口失败！");
}

TEST_F(LoginFlowTest, UntilALoginSucceedsThePlatformIsNotAskedWhetherItIsLoggedIn)
{
    // The flag that a login succeeded lives as long as the process, and an
    // earlier test of this process may have set it: look in a new process,
    // where the platform's session is logged in but the manager never was.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style starts the test program anew for this one test, SetUp included. The
    // block reports through its exit code, 0 when all three conditions hold, and _Exit leaves
    // without running destructors or exit handlers. The values go to stderr so that a failure
    // shows which condition broke.
    EXPECT_EXIT(
        {
            const bool platformLoggedIn = kvtest::LogInDirectly(L"li.si", L"secret");
            const bool managerLoggedIn = CollaborationLoginManager::Get()->GetIsLogged();
            const auto calls = wyd::sim::Platform::Calls();
            const bool asked = std::find(calls.begin(), calls.end(), "IsLoggedIn") != calls.end();
            std::fprintf(stderr, "platform %d, manager %d, asked %d\n", platformLoggedIn, managerLoggedIn, asked);
            std::_Exit(platformLoggedIn && !managerLoggedIn && !asked ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

} // namespace
