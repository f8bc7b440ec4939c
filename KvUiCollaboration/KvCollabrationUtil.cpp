#include "KvCollabrationUtil.h"

#include <QWidget>

#include "CollaborationLoginManager.h"
#include "Dialog/CollaborationLoginDialog.h"
#include "KvUiCollaborationCommon.h"
#include "vorn/UiServices.h"

namespace kv {

bool KvCollabrationUtil::CollabrationLogin()
{
    if (CollaborationLoginManager::Get()->GetIsLogged())
        return true;

    vorn::IMainWindow* pMainWindow = vorn::IMainWindow::GetMainWindow();
    if (!pMainWindow)
    {
        KV_DEBUG_WARN(L"pMainWindow为空！");
        return false;
    }

    CollaborationLoginDialog dialog(dynamic_cast<QWidget*>(pMainWindow));
    while (true)
    {
        switch (dialog.GetLoginProcessState())
        {
        case LoginProcessState::LoggedIn:
            vorn::NotificationUtils::PostNotification(1, KvTr(L"登录协同平台成功!"), {});
            return true;
        case LoginProcessState::ShowDialog:
            dialog.exec();
            break;
        case LoginProcessState::AutoLoginPending:
            dialog.AutoLogin();
            break;
        default: // Cancelled, or a refused automatic login
            return false;
        }
    }
}

} // namespace kv
