/*
 * Drives the collaboration login dialog through its widgets and checks its layout, its texts, the
 * login process and what it remembers. Control runs from typed fields or remembered settings
 * through SlotLogin or AutoLogin to the simulated platform, and the result is read from the
 * process state, the error label and the recorded login attempts. The dialog takes remembered
 * values and translated texts while it is built, so a test prepares settings, translator and
 * platform before it constructs one. A second dialog built afterwards shows what a successful
 * login stored. Parameterized suites repeat one check over tables of widgets, links, field
 * contents and keys.
 */
#include <optional>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "CollabFixture.h"
#include "Widgets.h"
#include "Dialog/CollaborationLoginDialog.h"
#include "wyd/sim/Platform.h"

namespace {

using kvtest::Child;

using kv::CollaborationLoginDialog;
using kv::LoginProcessState;

// Holds no dialog of its own: each test builds one after preparing the settings, since the
// constructor already reads them.
class LoginDialogTest : public kvtest::CollabFixture
{
protected:
    void SetUp() override
    {
        CollabFixture::SetUp();
        // The spaces belong to the password, so a dialog that trimmed it could not log in with
        // this account.
        kvtest::UseAccount(L"zhang.san", L" pass word ");
    }

    static QString ErrorText(QWidget& d) { return Child<QLabel>(d, "label_ErrorMessage")->text(); }
    // isHidden() reports an explicit hide on the label itself. isVisible() would be false for any
    // label while the dialog has not been shown, and many tests never show it.
    static bool StatusShown(QWidget& d) { return !Child<QLabel>(d, "label_loginStatus")->isHidden(); }

    static void Type(QWidget& d, const char* field, const QString& text)
    {
        QLineEdit* edit = Child<QLineEdit>(d, field);
        // Clearing first removes text that the dialog filled in from remembered settings, which
        // the typed keys would otherwise extend.
        edit->clear();
        // The keys go straight to the field as events, so neither focus nor a visible dialog is
        // needed.
        QTest::keyClicks(edit, text);
    }
};

TEST_F(LoginDialogTest, WithoutRememberedSettingsEverythingStartsEmpty)
{
    CollaborationLoginDialog dialog(MainWindow());
    EXPECT_EQ(dialog.GetLoginProcessState(), LoginProcessState::ShowDialog);
    EXPECT_TRUE(dialog.GetAccount().isEmpty());
    EXPECT_TRUE(dialog.GetPassword().isEmpty());
    EXPECT_TRUE(Child<QLineEdit>(dialog, "lineEdit_account")->text().isEmpty());
    EXPECT_TRUE(Child<QLineEdit>(dialog, "lineEdit_password")->text().isEmpty());
    EXPECT_FALSE(Child<QCheckBox>(dialog, "checkBox_autoLogin")->isChecked());
    // The check box exists and carries the remembered flag, but the user does not get to see it.
    EXPECT_TRUE(Child<QCheckBox>(dialog, "checkBox_autoLogin")->isHidden());
    EXPECT_TRUE(ErrorText(dialog).isEmpty());
    EXPECT_FALSE(StatusShown(dialog));
}

TEST_F(LoginDialogTest, FormIsAFramelessFixedLayoutWithAHiddenPassword)
{
    CollaborationLoginDialog dialog(MainWindow());
    EXPECT_EQ(dialog.objectName(), QStringLiteral("KvCollaborationLoginForm"));
    EXPECT_EQ(dialog.parentWidget(), MainWindow());
    EXPECT_EQ(dialog.size(), QSize(360, 498));
    // Each bit of the mask has to be set; flags outside it are left unchecked.
    EXPECT_EQ(int(dialog.windowFlags() & 0xE800), 0xE800);
    EXPECT_EQ(Child<QLineEdit>(dialog, "lineEdit_password")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Child<QPushButton>(dialog, "pushButton_Ok")->geometry(), QRect(62, 365, 233, 30));
    EXPECT_EQ(Child<QPushButton>(dialog, "pushButton_close")->text(), QString(QChar(0x00D7)));
    EXPECT_EQ(Child<QLineEdit>(dialog, "lineEdit_account")->placeholderText(), QStringLiteral("请输入账号"));
    const QString link = Child<QLabel>(dialog, "label_forgetPassword")->text();
    EXPECT_TRUE(link.contains(QStringLiteral("/forgetInit\""))) << link.toStdString();
    EXPECT_FALSE(link.contains(QLatin1Char('{'))) << link.toStdString();
    EXPECT_TRUE(link.contains(QStringLiteral("忘记密码")));
}

// The form's fixed geometry is laid out for the desktop host's default font,
// which the tests use too: the heading is not cut.
TEST_F(LoginDialogTest, TheHeadingShowsItsWholeTextAtTheDefaultFont)
{
    // On other platforms the text width depends on the installed desktop font, so the comparison
    // would say nothing about the form.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "the desktop's own font is in use";
    // The width below is only meaningful at this size, so a different default stops the test here.
    ASSERT_EQ(QApplication::font().pointSize(), 9);
    CollaborationLoginDialog dialog(MainWindow());
    dialog.show();
    QLabel* heading = Child<QLabel>(dialog, "label");
    // The label is 96 pixels wide, so the heading's advance may not be more than that, less any
    // margins.
    EXPECT_LE(heading->fontMetrics().horizontalAdvance(heading->text()), heading->contentsRect().width())
        << heading->text().toStdString();
}

TEST_F(LoginDialogTest, FormTextsPassThroughTheHostTranslator)
{
    // The marker is put before each translated text. It has to be set before the dialog is built,
    // because the form fetches its texts then; a text without the @ has bypassed the translator.
    vorn::sim::Host::SetTranslationMarker(L"@");
    CollaborationLoginDialog dialog(MainWindow());
    EXPECT_EQ(Child<QPushButton>(dialog, "pushButton_Ok")->text(), QStringLiteral("@立即登录"));
    EXPECT_EQ(Child<QLabel>(dialog, "label_loginStatus")->text(), QStringLiteral("@登录失败，请重试"));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("@Dialog"));
    EXPECT_EQ(Child<QLabel>(dialog, "label")->text(), QStringLiteral("@登录Dravik账号"));
    EXPECT_EQ(Child<QLabel>(dialog, "label_4")->text(), QStringLiteral("@密码："));
    EXPECT_EQ(Child<QLabel>(dialog, "label_5")->text(), QStringLiteral("@账号："));
    EXPECT_EQ(Child<QLineEdit>(dialog, "lineEdit_account")->placeholderText(), QStringLiteral("@请输入账号"));
    EXPECT_EQ(Child<QLineEdit>(dialog, "lineEdit_password")->placeholderText(), QStringLiteral("@请输入密码"));
    EXPECT_EQ(Child<QPushButton>(dialog, "pushButton_close")->text(), QStringLiteral("@") + QChar(0x00D7));
    EXPECT_EQ(Child<QCheckBox>(dialog, "checkBox_autoLogin")->text(), QStringLiteral("@自动登录"));
    // The marker stands before the opening tag, so the link's markup goes to the translator as one
    // piece.
    EXPECT_TRUE(Child<QLabel>(dialog, "label_forgetPassword")->text().startsWith(QStringLiteral("@<html>")));
    // Looks at each recorded request, so a text asked for under another context fails even if its
    // widget is not compared above.
    for (const auto& request : vorn::sim::Host::Translations())
        EXPECT_EQ(request.Context, L"KvUiCollaboration");
}

// How a widget of the form gets its font.
enum class FontFrom
{
    Base,       // the form's family set on the widget, its size the platform's
    Points9,    // the form's family at 9 points, set on the widget
    Points16,   // the same at 16 points
    Dialog,     // nothing set on the widget
    StyleSheet, // its style sheet's 9 pt
};

// Name is the widget's object name and also ends the name of the generated test, so it must stay
// unique and limited to letters, digits and underscores.
struct WidgetCase
{
    const char* Name;
    QRect Geometry;
    FontFrom Font;
};

class LoginFormWidgetTest : public LoginDialogTest, public ::testing::WithParamInterface<WidgetCase>
{
};

// Only what the form sets itself, so the application's default font does
// not matter.
TEST_P(LoginFormWidgetTest, SitsWhereTheFormPutsItWithTheFormsFont)
{
    const WidgetCase& c = GetParam();
    CollaborationLoginDialog dialog(MainWindow());
    // Looked up as a plain QWidget, so one test body serves labels, fields, buttons and scroll
    // areas alike.
    QWidget* widget = Child<QWidget>(dialog, c.Name);
    ASSERT_NE(widget, nullptr);
    // Style sheet fonts are applied when a widget is polished, which normally happens on showing.
    // This dialog is never shown, so without the call the style sheet case would see the font from
    // before.
    widget->ensurePolished();
    EXPECT_EQ(widget->geometry(), c.Geometry);

    const QFont font = widget->font();
    // Set by setFont() on this very widget, which tells its own font from one that it inherits.
    const bool setHere = widget->testAttribute(Qt::WA_SetFont);
    // The resolve mask records which font attributes were given explicitly. For Base the size bit
    // must be clear, so the platform's size still applies, whatever number pointSize() returns.
    const bool sizeSet = font.resolve() & QFont::SizeResolved;
    // With FontFrom::Dialog the form sets no font on the widget, so its family may be the
    // application's.
    if (c.Font != FontFrom::Dialog)
    {
        EXPECT_EQ(font.family().toStdString(), "微软雅黑");
    }
    switch (c.Font)
    {
    case FontFrom::Base:
        EXPECT_TRUE(setHere);
        EXPECT_FALSE(sizeSet);
        break;
    case FontFrom::Points9:
    case FontFrom::Points16:
        EXPECT_TRUE(setHere);
        EXPECT_TRUE(sizeSet);
        EXPECT_EQ(font.pointSize(), c.Font == FontFrom::Points9 ? 9 : 16);
        break;
    case FontFrom::Dialog:
        EXPECT_FALSE(setHere);
        break;
    case FontFrom::StyleSheet:
        EXPECT_FALSE(setHere);
        EXPECT_EQ(font.pointSize(), 9);
        break;
    }
}

// Positions are relative to the parent widget, so the scroll area's contents start at 0, 0 like
// the area itself. Each entry becomes a test of its own, for example one ending in /label_4, and a
// failure names the widget.
INSTANTIATE_TEST_SUITE_P(
    Form, LoginFormWidgetTest,
    ::testing::Values(WidgetCase{"label", QRect(61, 210, 96, 17), FontFrom::Base},
                      WidgetCase{"label_4", QRect(61, 295, 31, 17), FontFrom::Base},
                      WidgetCase{"label_5", QRect(61, 256, 31, 17), FontFrom::Points9},
                      WidgetCase{"lineEdit_account", QRect(99, 250, 196, 30), FontFrom::Base},
                      WidgetCase{"lineEdit_password", QRect(99, 290, 196, 30), FontFrom::Base},
                      WidgetCase{"scrollArea_Brand", QRect(0, 0, 360, 138), FontFrom::Dialog},
                      WidgetCase{"scrollAreaWidgetContents", QRect(0, 0, 360, 138), FontFrom::Dialog},
                      WidgetCase{"label_ErrorMessage", QRect(61, 340, 166, 25), FontFrom::Base},
                      WidgetCase{"label_loginStatus", QRect(0, 150, 356, 20), FontFrom::Base},
                      WidgetCase{"pushButton_Ok", QRect(62, 365, 233, 30), FontFrom::Base},
                      WidgetCase{"pushButton_close", QRect(329, 0, 32, 32), FontFrom::Points16},
                      WidgetCase{"label_forgetPassword", QRect(62, 420, 51, 17), FontFrom::StyleSheet},
                      WidgetCase{"checkBox_autoLogin", QRect(230, 325, 66, 16), FontFrom::Base}),
    [](const auto& info) { return std::string(info.param.Name); });

// Host is what the settings hold before the dialog is built, and Href is the full address that a
// click must open. An absent Host and a blank one are different inputs with the same expected
// result.
struct LinkCase
{
    const char* Name;
    std::optional<QString> Host; // the setting; none: not set
    QString Href;
};

class ForgottenPasswordLinkTest : public LoginDialogTest, public ::testing::WithParamInterface<LinkCase>
{
};

// Where the browser is sent when the link is clicked.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Addresses in order of arrival; comparing the whole list also catches a click that opens
    // twice.
    QList<QUrl> Opened;
public slots:
    // QDesktopServices calls this by its name through the meta-object system. It has to stay a
    // slot taking one QUrl, and renaming it means changing the string passed to setUrlHandler too.
    void Open(const QUrl& url) { Opened << url; }
};

TEST_P(ForgottenPasswordLinkTest, ClickingTheLinkOpensTheAccountServicesPage)
{
    if (GetParam().Host)
    {
        // The settings object ends with this block, which writes the value out before the dialog
        // is built.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Veltor"),
                           QStringLiteral("KAVELIN\\Collaboration"));
        settings.setValue(QStringLiteral("AccountServiceHost"), *GetParam().Host);
    }
    CollaborationLoginDialog dialog(MainWindow());
    dialog.show();
    QLabel* link = Child<QLabel>(dialog, "label_forgetPassword");
    EXPECT_TRUE(link->openExternalLinks());
    EXPECT_EQ(link->textInteractionFlags(), Qt::LinksAccessibleByMouse);

    UrlCatcher catcher;
    // Takes over the https scheme for the click, so no browser starts. An address with another
    // scheme would not reach the catcher.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &catcher, "Open");
    // On the link's first character.
    QTest::mouseClick(link, Qt::LeftButton, Qt::NoModifier, QPoint(6, link->height() / 2));
    // Removed before the comparison, so that the handler does not outlast the local catcher or
    // carry over into another test.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    EXPECT_EQ(catcher.Opened, QList<QUrl>{QUrl(GetParam().Href)});
}

// A blank setting counts as not set and gives the default host. Otherwise outer spaces and
// trailing slashes go before the page is appended: a host ending in sso// followed by a space
// leads to sso/forgetInit, with a single slash.
INSTANTIATE_TEST_SUITE_P(
    Cases, ForgottenPasswordLinkTest,
    ::testing::Values(
        LinkCase{"NotSet", std::nullopt, QStringLiteral("https://account.dravik.example/forgetInit")},
        LinkCase{"Empty", QStringLiteral("  "), QStringLiteral("https://account.dravik.example/forgetInit")},
        LinkCase{"Set", QStringLiteral("https://id.example.cn:8443"), QStringLiteral("https://id.example.cn:8443/forgetInit")},
        LinkCase{"TrailingSlashes", QStringLiteral(" https://id.example.cn/sso// "),
                 QStringLiteral("https://id.example.cn/sso/forgetInit")},
        // Characters of HTML stay part of the address.
        LinkCase{"HtmlCharacters", QStringLiteral("https://id.example.cn/a?b=1&c=\"2\"<3>"),
                 QStringLiteral("https://id.example.cn/a?b=1&c=\"2\"<3>/forgetInit")}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(LoginDialogTest, TabGoesFromCloseToAccountToPasswordToLogin)
{
    CollaborationLoginDialog dialog(MainWindow());
    dialog.show();
    // Focus moves only within the active window, so the test waits for activation before it sets
    // the first focus.
    QApplication::setActiveWindow(&dialog);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    Child<QWidget>(dialog, "pushButton_close")->setFocus();
    for (const char* next : {"lineEdit_account", "lineEdit_password", "pushButton_Ok"})
    {
        // Sent to whichever widget has the focus now, since each Tab moves it on: close to
        // account, account to password, password to login. The check on the next line guards the
        // use of the pointer here in the following round as well.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(next));
    }
}

struct FieldCase
{
    const char* Name;
    QString Account;
    QString Password;
    QString Error; // empty: the login goes to the platform
};

class LoginDialogFieldTest : public LoginDialogTest, public ::testing::WithParamInterface<FieldCase>
{
};

// Shows which inputs the dialog refuses by itself and which it passes on. An error case must leave
// the platform without an attempt, and an empty Error means exactly one attempt.
TEST_P(LoginDialogFieldTest, FieldChecksComeBeforeThePlatform)
{
    const FieldCase& c = GetParam();
    CollaborationLoginDialog dialog(MainWindow());
    Type(dialog, "lineEdit_account", c.Account);
    Type(dialog, "lineEdit_password", c.Password);
    dialog.SlotLogin();
    if (c.Error.isEmpty())
    {
        ASSERT_EQ(wyd::sim::Platform::LoginAttempts().size(), 1u);
    }
    else
    {
        EXPECT_EQ(ErrorText(dialog), c.Error);
        EXPECT_TRUE(wyd::sim::Platform::LoginAttempts().empty());
    }
    // Holds for both branches: a password of three spaces reaches the platform but is not the
    // account's password, so the dialog stays open for another try.
    EXPECT_EQ(dialog.GetLoginProcessState(), LoginProcessState::ShowDialog);
}

// The two fields follow different rules. An account of three spaces trims to nothing and is
// refused as empty, while a password of three spaces counts as typed.
INSTANTIATE_TEST_SUITE_P(Cases, LoginDialogFieldTest,
                         ::testing::Values(FieldCase{"EmptyAccount", "", "pw", QStringLiteral("请输入账号！")},
                                           FieldCase{"SpacesOnlyAccount", "   ", "pw", QStringLiteral("请输入账号！")},
                                           FieldCase{"EmptyPassword", "zhang.san", "", QStringLiteral("请输入密码！")},
                                           FieldCase{"SpacesOnlyPasswordIsAPassword", "zhang.san", "   ", QString()}),
                         [](const auto& info) { return std::string(info.param.Name); });

// Follows one successful login from the typed text to the platform, the getters and the stored
// settings.
TEST_F(LoginDialogTest, AccountIsTrimmedAndPasswordKeptAsTyped)
{
    CollaborationLoginDialog dialog(MainWindow());
    Type(dialog, "lineEdit_account", QStringLiteral("  zhang.san  "));
    Type(dialog, "lineEdit_password", QStringLiteral(" pass word "));
    dialog.SlotLogin();

    EXPECT_EQ(dialog.GetLoginProcessState(), LoginProcessState::LoggedIn);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetAccount(), QStringLiteral("zhang.san"));
    EXPECT_EQ(dialog.GetPassword(), QStringLiteral(" pass word "));
    ASSERT_EQ(wyd::sim::Platform::LoginAttempts().size(), 1u);
    // The platform gets the trimmed name too, so trimming happens before the request and not just
    // in the getter.
    EXPECT_EQ(wyd::sim::Platform::LoginAttempts()[0].UserName, L"zhang.san");

    // A later dialog reads both back exactly.
    CollaborationLoginDialog later(MainWindow());
    // The fields are filled from what the login stored. The auto-login flag was never on, so this
    // dialog waits for the user instead of logging in by itself.
    EXPECT_EQ(Child<QLineEdit>(later, "lineEdit_account")->text(), QStringLiteral("zhang.san"));
    EXPECT_EQ(Child<QLineEdit>(later, "lineEdit_password")->text(), QStringLiteral(" pass word "));
    EXPECT_EQ(later.GetLoginProcessState(), LoginProcessState::ShowDialog);
}

TEST_F(LoginDialogTest, SettingsOnDiskHoldNoClearCredentialsAndOnlyBase64Keys)
{
    CollaborationLoginDialog dialog(MainWindow());
    Type(dialog, "lineEdit_account", QStringLiteral("zhang.san"));
    Type(dialog, "lineEdit_password", QStringLiteral(" pass word "));
    dialog.SlotLogin();
    ASSERT_EQ(dialog.GetLoginProcessState(), LoginProcessState::LoggedIn);

    const QString text = kvtest::LoginSettingsFileText();
    // An empty text would pass the checks below without proving anything, so the file must have
    // content first.
    ASSERT_FALSE(text.isEmpty());
    EXPECT_FALSE(text.contains(QStringLiteral("zhang.san")));
    // Searched without the outer spaces, so it would be found whether or not they had been stored.
    EXPECT_FALSE(text.contains(QStringLiteral("pass word")));
    // The setting names may not appear in readable form either, just like their values.
    EXPECT_FALSE(text.contains(QStringLiteral("KvUserName")));
    EXPECT_FALSE(text.contains(QStringLiteral("KvPassword")));
    EXPECT_FALSE(text.contains(QStringLiteral("KvAutoLogin")));

    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Veltor"),
                       QStringLiteral("KAVELIN\\Collaboration"));
    QStringList keys = settings.allKeys();
    // allKeys() promises no useful order, so the list is sorted before the comparison. Equality
    // also rules out additional keys.
    keys.sort();
    EXPECT_EQ(keys, QStringList({QStringLiteral("S3ZBdXRvTG9naW4="), QStringLiteral("S3ZQYXNzd29yZA=="),
                                 QStringLiteral("S3ZVc2VyTmFtZQ==")}));
    // The auto-login flag was not remembered, so it is written back as false.
    EXPECT_EQ(settings.value(QStringLiteral("S3ZBdXRvTG9naW4=")), QVariant(false));
}

// The password does not match the account, so the login fails and the entry that a successful
// login would store must be missing.
TEST_F(LoginDialogTest, NothingIsWrittenWithoutASuccessfulLogin)
{
    CollaborationLoginDialog dialog(MainWindow());
    Type(dialog, "lineEdit_account", QStringLiteral("zhang.san"));
    Type(dialog, "lineEdit_password", QStringLiteral("wrong"));
    dialog.SlotLogin();
    EXPECT_FALSE(kvtest::LoginSettingsFileText().contains(QStringLiteral("S3ZVc2VyTmFtZQ==")));
}

TEST_F(LoginDialogTest, RefusedLoginShowsBothTextsUntilAFieldChanges)
{
    // The platform's text is shown as it comes, untranslated.
    vorn::sim::Host::SetTranslationMarker(L"@");
    // Both the marker and the refusal are in place before the dialog exists. The error expected
    // below has no @, which shows that the platform's text skipped the translator.
    wyd::sim::Platform::RefuseLogins(std::wstring(L"账号已停用"));
    CollaborationLoginDialog dialog(MainWindow());
    dialog.show();
    Type(dialog, "lineEdit_account", QStringLiteral("zhang.san"));
    Type(dialog, "lineEdit_password", QStringLiteral(" pass word "));
    dialog.SlotLogin();

    EXPECT_EQ(ErrorText(dialog), QStringLiteral("账号已停用"));
    // A refusal fills two labels, the specific reason and the general status line, and leaves the
    // dialog open.
    EXPECT_TRUE(StatusShown(dialog));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.GetLoginProcessState(), LoginProcessState::ShowDialog);

    // Typed directly rather than through Type(), which would clear the field first. A single added
    // character is enough to remove both messages, even though the account is unchanged.
    QTest::keyClicks(Child<QLineEdit>(dialog, "lineEdit_password"), QStringLiteral("x"));
    EXPECT_TRUE(ErrorText(dialog).isEmpty());
    EXPECT_FALSE(StatusShown(dialog));
}

// Without a session the failure comes from the dialog's side, yet it is presented like a refusal,
// with a specific text and the status line.
TEST_F(LoginDialogTest, NoUserSessionGivesTheInterfaceErrorText)
{
    wyd::sim::Platform::SetUserSessionAvailable(false);
    CollaborationLoginDialog dialog(MainWindow());
    Type(dialog, "lineEdit_account", QStringLiteral("zhang.san"));
    Type(dialog, "lineEdit_password", QStringLiteral(" pass word "));
    dialog.SlotLogin();
    EXPECT_EQ(ErrorText(dialog), QStringLiteral("获取用户登陆接口失败！"));
    EXPECT_TRUE(StatusShown(dialog));
}

class LoginDialogKeyTest : public LoginDialogTest, public ::testing::WithParamInterface<Qt::Key>
{
};

TEST_P(LoginDialogKeyTest, ReturnAndEnterLogIn)
{
    CollaborationLoginDialog dialog(MainWindow());
    dialog.show();
    Type(dialog, "lineEdit_account", QStringLiteral("zhang.san"));
    Type(dialog, "lineEdit_password", QStringLiteral(" pass word "));
    // The key goes to the password field, where the user would press it after typing.
    QTest::keyClick(Child<QLineEdit>(dialog, "lineEdit_password"), GetParam());
    EXPECT_EQ(dialog.GetLoginProcessState(), LoginProcessState::LoggedIn);
    // One attempt shows that the key is not handled twice, once for the field and once for the
    // dialog.
    EXPECT_EQ(wyd::sim::Platform::LoginAttempts().size(), 1u);
}

// Qt reports the main key and the keypad key as different codes, so both need handling.
INSTANTIATE_TEST_SUITE_P(Keys, LoginDialogKeyTest, ::testing::Values(Qt::Key_Return, Qt::Key_Enter));

// Each block has its own dialog, because a cancelled one keeps its state. Escape, the button and a
// window close must all end as Cancelled.
TEST_F(LoginDialogTest, EscapeAndTheCloseButtonCancel)
{
    {
        CollaborationLoginDialog dialog(MainWindow());
        dialog.show();
        // Sent to a line edit on purpose: the field leaves Escape unhandled, so it travels up to
        // the dialog.
        QTest::keyClick(Child<QLineEdit>(dialog, "lineEdit_account"), Qt::Key_Escape);
        EXPECT_EQ(dialog.GetLoginProcessState(), LoginProcessState::Cancelled);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    {
        CollaborationLoginDialog dialog(MainWindow());
        dialog.show();
        QTest::mouseClick(Child<QPushButton>(dialog, "pushButton_close"), Qt::LeftButton);
        EXPECT_EQ(dialog.GetLoginProcessState(), LoginProcessState::Cancelled);
        EXPECT_FALSE(dialog.isVisible());
    }
    {
        // Closed as a window manager closes it.
        CollaborationLoginDialog dialog(MainWindow());
        dialog.show();
        // close() returns true when the close event was accepted, so cancelling does not keep the
        // window open.
        EXPECT_TRUE(dialog.close());
        EXPECT_EQ(dialog.GetLoginProcessState(), LoginProcessState::Cancelled);
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
    }
    // Covers the three blocks together, as the platform's list of attempts outlives the dialogs.
    EXPECT_TRUE(wyd::sim::Platform::LoginAttempts().empty());
}

TEST_F(LoginDialogTest, AutoLoginWithBothCredentialsLogsInWithoutShowing)
{
    // Stored before construction, since the constructor is what turns the flag and credentials
    // into AutoLoginPending.
    kvtest::RememberLogin(true, QStringLiteral("zhang.san"), QStringLiteral(" pass word "));
    CollaborationLoginDialog dialog(MainWindow());
    EXPECT_EQ(dialog.GetLoginProcessState(), LoginProcessState::AutoLoginPending);
    EXPECT_TRUE(Child<QCheckBox>(dialog, "checkBox_autoLogin")->isChecked());
    // AutoLogin returns false here although the login succeeds, and also in the refused and
    // skipped cases below. The outcome has to be read from GetLoginProcessState().
    EXPECT_FALSE(dialog.AutoLogin());
    EXPECT_EQ(dialog.GetLoginProcessState(), LoginProcessState::LoggedIn);
    EXPECT_FALSE(dialog.isVisible());
    // The flag is written back as it was read.
    CollaborationLoginDialog later(MainWindow());
    EXPECT_EQ(later.GetLoginProcessState(), LoginProcessState::AutoLoginPending);
}

// The stored password is not the account's, so the platform refuses it. AutoLoginTried keeps this
// apart from ShowDialog, and the messages are already set while the dialog is still invisible.
TEST_F(LoginDialogTest, RefusedAutoLoginStaysTried)
{
    kvtest::RememberLogin(true, QStringLiteral("zhang.san"), QStringLiteral("old password"));
    CollaborationLoginDialog dialog(MainWindow());
    EXPECT_FALSE(dialog.AutoLogin());
    EXPECT_EQ(dialog.GetLoginProcessState(), LoginProcessState::AutoLoginTried);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(ErrorText(dialog), QStringLiteral("密码错误")); // the manager's text
    EXPECT_TRUE(StatusShown(dialog));
}

TEST_F(LoginDialogTest, AutoLoginWithoutARememberedPasswordAsksForTheDialog)
{
    // A nullopt leaves the entry out altogether, unlike an empty string. The missing password is
    // noticed before the platform is asked, and the state goes to ShowDialog so that the user can
    // type it.
    kvtest::RememberLogin(true, QStringLiteral("zhang.san"), std::nullopt);
    CollaborationLoginDialog dialog(MainWindow());
    EXPECT_FALSE(dialog.AutoLogin());
    EXPECT_EQ(dialog.GetLoginProcessState(), LoginProcessState::ShowDialog);
    EXPECT_EQ(ErrorText(dialog), QStringLiteral("账号或密码不能为空！"));
    EXPECT_TRUE(wyd::sim::Platform::LoginAttempts().empty());
}

// Both credentials are present, so the flag alone holds the login back. No error text appears,
// because nothing was tried.
TEST_F(LoginDialogTest, AutoLoginWhileTheFlagIsOffChangesNothing)
{
    kvtest::RememberLogin(false, QStringLiteral("zhang.san"), QStringLiteral(" pass word "));
    CollaborationLoginDialog dialog(MainWindow());
    EXPECT_FALSE(dialog.AutoLogin());
    EXPECT_EQ(dialog.GetLoginProcessState(), LoginProcessState::ShowDialog);
    EXPECT_TRUE(ErrorText(dialog).isEmpty());
    EXPECT_TRUE(wyd::sim::Platform::LoginAttempts().empty());
}

// The account is trimmed on reading as well as on login, so an entry stored with spaces still
// gives a clean name. The password keeps its spaces.
TEST_F(LoginDialogTest, RememberedAccountIsReadTrimmed)
{
    kvtest::RememberLogin(std::nullopt, QStringLiteral("  zhang.san "), QStringLiteral(" pw "));
    CollaborationLoginDialog dialog(MainWindow());
    EXPECT_EQ(dialog.GetAccount(), QStringLiteral("zhang.san"));
    EXPECT_EQ(dialog.GetPassword(), QStringLiteral(" pw "));
}

TEST_F(LoginDialogTest, DamagedEntryLeavesItsFieldEmpty)
{
    // Starts from two valid entries, so that the empty fields at the end come from the damage and
    // not from missing settings.
    kvtest::RememberLogin(std::nullopt, QStringLiteral("zhang.san"), QStringLiteral("pw"));
    {
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Veltor"),
                           QStringLiteral("KAVELIN\\Collaboration"));
        QString stored = settings.value(QStringLiteral("S3ZQYXNzd29yZA==")).toString();
        // Guards the index below and makes sure that there is a stored text to damage.
        ASSERT_GT(stored.size(), 8);
        // Puts A at the third place from the end, or B where an A already stands, so the text
        // surely changes while its length stays the same. With 24 characters that is index 21.
        stored[stored.size() - 3] = stored[stored.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
        settings.setValue(QStringLiteral("S3ZQYXNzd29yZA=="), stored);
        // The account gets the other kind of damage, a text that never was encrypted, so both
        // kinds are covered at once.
        settings.setValue(QStringLiteral("S3ZVc2VyTmFtZQ=="), QStringLiteral("not encrypted at all"));
    }
    CollaborationLoginDialog dialog(MainWindow());
    // Neither damaged entry may show up as garbled text: the getters and the password field stay
    // empty, as if nothing had been remembered.
    EXPECT_TRUE(dialog.GetAccount().isEmpty());
    EXPECT_TRUE(dialog.GetPassword().isEmpty());
    EXPECT_TRUE(Child<QLineEdit>(dialog, "lineEdit_password")->text().isEmpty());
}

} // namespace

#include "LoginDialogTest.moc"
