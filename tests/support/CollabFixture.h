#pragma once

#include <optional>
#include <string>

#include <QString>
#include <gtest/gtest.h>

#include "vorn/sim/Host.h"

namespace kvtest {

// Makes `userName` with `password` the one account of the collaboration
// store, with the store's projects and the account's project access as JSON
// lists (docs/collaboration-store.md).
void UseAccount(const std::wstring& userName, const std::wstring& password, const std::string& projects = "[]",
                const std::string& access = "[]");
// Logs in through the platform session, as a successful login dialog would.
bool LogInDirectly(const std::wstring& userName, const std::wstring& password);

// Writes the login dialog's remembered settings as a previous login would
// have; a missing value leaves its entry out.
void RememberLogin(std::optional<bool> autoLogin, std::optional<QString> account, std::optional<QString> password);
// The raw text of the login settings file, as it lies on disk.
QString LoginSettingsFileText();
void ForgetLogin();

// Every platform stand-in back to its starting state, a main window in
// place and no remembered login.
class CollabFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    vorn::sim::MainWindow* MainWindow() { return m_window.get(); }

private:
    std::unique_ptr<vorn::sim::MainWindow> m_window;
};

} // namespace kvtest
