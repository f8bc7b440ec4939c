/*
 * Lets the user log in to the collaboration platform and remembers the account between runs. The
 * constructor loads the stored settings into the members and the form; after that either
 * AutoLogin, with the stored values, or SlotLogin, with the typed ones, leads to Login. Success
 * sets the state, closes the dialog and then saves the settings, while failure shows the error and
 * leaves the dialog open. The outcome is kept in m_loginProcessState, which the caller reads after
 * each step.
 */
#include "Dialog/CollaborationLoginDialog.h"

#include <QKeyEvent>
#include <QSettings>

#include "CollaborationLoginManager.h"
#include "KvUiCollaborationCommon.h"
#include "kv/KvCryptoUtility.h"
// The form's texts go through the host translator (uic -tr kv::KvUiTr).
#include "ui_CollaborationLoginDialog.h"

namespace kv {

namespace {

// The plain names never serve as keys: the store sees their Base64 text.
QString SettingKey(const char* name) { return QString::fromLatin1(QString::fromLatin1(name).toLocal8Bit().toBase64()); }

// These keys name values already stored for users: after a change to any of the three names, the
// value saved under the old key would no longer be found.
const QString AutoLoginKey = SettingKey("KvAutoLogin");
const QString UserNameKey = SettingKey("KvUserName");
const QString PasswordKey = SettingKey("KvPassword");

// The account service's web host, for the forgotten-password link.
const QString AccountServiceHostKey = QStringLiteral("AccountServiceHost");
// Used when the setting is missing or blank.
const QString DefaultAccountServiceHost = QStringLiteral("https://account.dravik.example");

// QSettings cannot be copied or moved, so the object has to be returned straight from this
// expression; a named local would not compile.
QSettings OpenLoginSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Veltor"),
                     QStringLiteral("KAVELIN\\Collaboration"));
}

// Mirrors Encrypt: both sides go through UTF-8, so an account with non-Latin letters comes back
// unchanged.
QString Decrypt(const QString& stored)
{
    return QString::fromUtf8(QByteArray::fromStdString(KvCryptoUtility::AesDecryption(stored.toUtf8().toStdString())));
}

QString Encrypt(const QString& plain)
{
    return QString::fromUtf8(QByteArray::fromStdString(KvCryptoUtility::AesEncryption(plain.toUtf8().toStdString())));
}

} // namespace

// The window has no frame, so the form's own close button is connected to reject.
CollaborationLoginDialog::CollaborationLoginDialog(QWidget* parent)
    : QDialog(parent, Qt::FramelessWindowHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowMaximizeButtonHint),
      m_ui(new Ui::KvCollaborationLoginForm), m_autoLogin(false), m_loginProcessState(LoginProcessState::ShowDialog)
{
    m_ui->setupUi(this);

    QString host = OpenLoginSettings().value(AccountServiceHostKey).toString().trimmed();
    if (host.isEmpty())
        host = DefaultAccountServiceHost;
    // Removes every trailing slash, so "host//" becomes "host".
    while (host.endsWith(QLatin1Char('/')))
        host.chop(1);
    // The host comes from the settings and lands in the label's markup, so characters such as &
    // and < are escaped to stay plain text.
    m_ui->label_forgetPassword->setText(
        m_ui->label_forgetPassword->text().replace(QStringLiteral("{accountServiceHost}"), host.toHtmlEscaped()));

    // Runs before the textChanged connections, so filling in the stored values does not call
    // SlotUpdateErrorMessageState.
    InitDialog();

    connect(m_ui->pushButton_Ok, &QPushButton::clicked, this, &CollaborationLoginDialog::SlotLogin);
    connect(m_ui->pushButton_close, &QPushButton::clicked, this, &CollaborationLoginDialog::reject);
    connect(m_ui->lineEdit_account, &QLineEdit::textChanged, this,
            &CollaborationLoginDialog::SlotUpdateErrorMessageState);
    connect(m_ui->lineEdit_password, &QLineEdit::textChanged, this,
            &CollaborationLoginDialog::SlotUpdateErrorMessageState);

    // Hidden but still in use: SlotLogin reads its checked state, so the remembered flag is
    // carried over to the next save.
    m_ui->checkBox_autoLogin->hide();
}

// Defined here because the header only forward-declares the form, and deleting it needs the full
// type.
CollaborationLoginDialog::~CollaborationLoginDialog() = default;

void CollaborationLoginDialog::InitDialog()
{
    QSettings settings = OpenLoginSettings();
    m_autoLogin = settings.value(AutoLoginKey, false).toBool();
    // The account is trimmed, here and in SlotLogin; the password is not, since spaces may belong
    // to it.
    m_account = Decrypt(settings.value(UserNameKey).toString()).trimmed();
    m_password = Decrypt(settings.value(PasswordKey).toString());

    if (!m_account.isEmpty())
        m_ui->lineEdit_account->setText(m_account);
    if (!m_password.isEmpty())
        m_ui->lineEdit_password->setText(m_password);
    m_ui->checkBox_autoLogin->setChecked(m_autoLogin);

    m_ui->label_ErrorMessage->clear();
    m_ui->label_loginStatus->hide();

    // Otherwise the state stays at ShowDialog, as the constructor set it.
    if (m_autoLogin)
        m_loginProcessState = LoginProcessState::AutoLoginPending;
}

bool CollaborationLoginDialog::AutoLogin()
{
    if (!m_autoLogin)
        return false;
    if (!m_account.isEmpty() && !m_password.isEmpty())
    {
        // Set before Login, because success replaces it with LoggedIn. If the state is still
        // AutoLoginTried afterwards, the attempt failed.
        m_loginProcessState = LoginProcessState::AutoLoginTried;
        Login();
        return false;
    }
    // Without both stored values no attempt is made, and the state goes back to ShowDialog so the
    // user can type them.
    m_ui->label_ErrorMessage->setText(KvQTr(QStringLiteral("账号或密码不能为空！")));
    m_loginProcessState = LoginProcessState::ShowDialog;
    return false;
}

QString CollaborationLoginDialog::GetAccount() const { return m_account; }
QString CollaborationLoginDialog::GetPassword() const { return m_password; }
LoginProcessState CollaborationLoginDialog::GetLoginProcessState() const { return m_loginProcessState; }

// Copies the form into the members before checking it, so GetAccount and GetPassword return what
// was typed even when no login follows. With both fields empty, only the account message is shown.
void CollaborationLoginDialog::SlotLogin()
{
    m_account = m_ui->lineEdit_account->text().trimmed();
    m_password = m_ui->lineEdit_password->text();
    m_autoLogin = m_ui->checkBox_autoLogin->isChecked();

    if (m_account.isEmpty())
    {
        m_ui->label_ErrorMessage->setText(KvQTr(QStringLiteral("请输入账号！")));
        return;
    }
    if (m_password.isEmpty())
    {
        m_ui->label_ErrorMessage->setText(KvQTr(QStringLiteral("请输入密码！")));
        return;
    }
    Login();
}

// Editing either field removes the message of the previous attempt.
void CollaborationLoginDialog::SlotUpdateErrorMessageState()
{
    m_ui->label_ErrorMessage->clear();
    m_ui->label_loginStatus->hide();
}

// Overridden so that each way of dismissing the dialog through reject, such as the close button or
// Escape, records Cancelled before the dialog closes.
void CollaborationLoginDialog::reject()
{
    m_loginProcessState = LoginProcessState::Cancelled;
    QDialog::reject();
}

void CollaborationLoginDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
    {
        // Handled here instead of in QDialog, which would click the default button.
        SlotLogin();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CollaborationLoginDialog::Login()
{
    CollaborationLoginManager* pLoginMgr = CollaborationLoginManager::Get();
    if (!pLoginMgr)
    {
        // The state is left as it was and the dialog stays open.
        KV_DEBUG_WARN(L"pLoginMgr为空");
        return;
    }
    std::wstring errorText;
    if (pLoginMgr->Login(m_account.toStdWString(), m_password.toStdWString(), errorText))
    {
        // accept() hides the dialog and returns, so the members are still there to be saved.
        // Nothing is stored after a failed login.
        OnLoginSuccess();
        SaveLoginSetting();
        return;
    }
    m_ui->label_ErrorMessage->setText(QString::fromStdWString(errorText));
    m_ui->label_loginStatus->show();
}

void CollaborationLoginDialog::OnLoginSuccess()
{
    // Set before accept(), so whoever resumes when the dialog closes already sees LoggedIn.
    m_loginProcessState = LoginProcessState::LoggedIn;
    accept();
}

void CollaborationLoginDialog::SaveLoginSetting()
{
    QSettings settings = OpenLoginSettings();
    settings.setValue(AutoLoginKey, m_autoLogin);
    settings.setValue(UserNameKey, Encrypt(m_account));
    settings.setValue(PasswordKey, Encrypt(m_password));
    // Writes the values out now instead of leaving it to a later moment.
    settings.sync();
}

} // namespace kv
