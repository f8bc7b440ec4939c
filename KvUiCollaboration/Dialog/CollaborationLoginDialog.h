#pragma once

#include <cstdint>

#include <QDialog>
#include <QString>

#include "KvUiCollaborationExport.h"
#include "vorn/OwnerPtr.h"

class QKeyEvent;

namespace Ui {
class KvCollaborationLoginForm;
}

namespace kv {

// Where a login stands; the login flow reads it after every step.
enum class LoginProcessState : int32_t
{
    ShowDialog = 1,
    AutoLoginPending = 2,
    Cancelled = 7,
    LoggedIn = 8,
    AutoLoginTried = 9,
};

// The modal login to the collaboration platform. Remembers the account, the
// password (both only encrypted) and the auto-login flag.
class KV_UICOLLABORATION_API CollaborationLoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CollaborationLoginDialog(QWidget* parent = nullptr);
    ~CollaborationLoginDialog() override;

    // Logs in with the remembered account; always false, read the state.
    bool AutoLogin();

    QString GetAccount() const;
    QString GetPassword() const;
    LoginProcessState GetLoginProcessState() const;

public slots:
    void SlotLogin();
    void SlotUpdateErrorMessageState();
    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void InitDialog();
    void Login();
    void SaveLoginSetting();
    void OnLoginSuccess();

    vorn::OwnerPtr<Ui::KvCollaborationLoginForm> m_ui;
    QString m_account;
    QString m_password;
    bool m_autoLogin;
    LoginProcessState m_loginProcessState;
};

} // namespace kv
