/*
 * Puts the simulated host and collaboration platform into a starting state around a test, and
 * stages accounts, sessions and remembered logins for it. SetUp runs the resets before the test
 * body calls the free helpers. The remembered login lives in user-scope QSettings, outside the
 * simulators, so it is cleared separately.
 */
#include "CollabFixture.h"

#include <QFile>
#include <QSettings>

#include "kv/KvCryptoUtility.h"
#include "kv/sim/FamilyDocuments.h"
#include "kv/sim/HostStatus.h"
#include "kv/sim/LevelsAndGrids.h"
#include "kv/sim/ParameterDisplays.h"
#include "kv/sim/WorkUnits.h"
#include "pym/sim/UsageLog.h"
#include "vorn/sim/Model.h"
#include "vorn/sim/Datasets.h"
#include "vorn/sim/Progress.h"
#include "vorn/sim/StandardCodes.h"
#include "vorn/sim/UiDocuments.h"
#include "wyd/IUserSession.h"
#include "wyd/sim/Platform.h"

namespace kvtest {

namespace {

// QSettings cannot be copied; returning the temporary directly builds it in the caller's variable.
QSettings LoginSettings()
{
    return QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Veltor"),
                     QStringLiteral("KAVELIN\\Collaboration"));
}

QString Encrypted(const QString& plain)
{
    return QString::fromStdString(kv::KvCryptoUtility::AesEncryption(plain.toUtf8().toStdString()));
}

} // namespace

void UseAccount(const std::wstring& userName, const std::wstring& password, const std::string& projects,
                const std::string& access)
{
    const std::string entry = wyd::sim::Platform::MakePasswordEntry(password, 1000);
    const std::string json = R"({"version":1,"projects":)" + projects + R"(,"accounts":[{"user":")" +
                             QString::fromStdWString(userName).toStdString() + R"(","password":)" + entry +
                             R"(,"projects":)" + access + "}]}";
    std::string error;
    // A fatal assertion leaves only this function, so the calling test runs on unless it checks
    // for the failure itself.
    ASSERT_TRUE(wyd::sim::Platform::LoadStoreText(json, "test-store.json", error)) << error;
}

bool LogInDirectly(const std::wstring& userName, const std::wstring& password)
{
    wyd::IUserSession* session = wyd::IUserSession::Get();
    wyd::LoginMessage message;
    // A missing session counts as a failed login; the message is dropped.
    return session && session->Login(userName, password, message);
}

void RememberLogin(std::optional<bool> autoLogin, std::optional<QString> account, std::optional<QString> password)
{
    QSettings settings = LoginSettings();
    settings.clear();
    // Tests presence, not value: false still writes an entry, while nullopt writes none.
    if (autoLogin)
        settings.setValue(QStringLiteral("S3ZBdXRvTG9naW4="), *autoLogin);
    if (account)
        settings.setValue(QStringLiteral("S3ZVc2VyTmFtZQ=="), Encrypted(*account));
    if (password)
        settings.setValue(QStringLiteral("S3CXRNHkb91lYW=="), Encrypted(*password));
    // Flushes to disk now, so that LoginSettingsFileText can read the entries straight from the
    // file.
    settings.sync();
}

QString LoginSettingsFileText()
{
    QFile file(LoginSettings().fileName());
    // A file that cannot be opened gives the same empty text as an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(file.readAll());
}

void ForgetLogin()
{
    QSettings settings = LoginSettings();
    settings.clear();
    settings.sync();
}

void CollabFixture::SetUp()
{
    vorn::sim::Host::Reset();
    vorn::sim::Model::Reset();
    kv::sim::HostStatus::Reset();
    kv::sim::FamilyDocuments::Reset();
    kv::sim::ParameterDisplays::Reset();
    kv::sim::LevelsAndGrids::Reset();
    kv::sim::WorkUnits::Reset();
    vorn::sim::StandardCodes::Reset();
    vorn::sim::UiDocuments::Reset();
    vorn::sim::Datasets::Reset();
    vorn::sim::Progress::Reset();
    wyd::sim::Platform::Reset();
    pym::sim::UsageLog::Reset();
    ForgetLogin();
    m_window = std::make_unique<vorn::sim::MainWindow>();
    // The host gets a raw pointer; the fixture keeps ownership.
    vorn::sim::Host::SetMainWindow(m_window.get());
}

void CollabFixture::TearDown()
{
    // Detach the window before destroying it, or the host would hold a dangling pointer.
    vorn::sim::Host::SetMainWindow(nullptr);
    m_window.reset();
    vorn::sim::Model::Reset();
    wyd::sim::Platform::Reset();
    vorn::sim::Host::Reset();
}

} // namespace kvtest
