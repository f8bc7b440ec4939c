/*
 * Signs the user in through the platform's session and answers whether that login still holds. The
 * answer joins two sources: a file-wide flag, raised by a successful Login and not lowered again
 * here, and the session's own live state.
 */
#include "CollaborationLoginManager.h"

#include "KvUiCollaborationCommon.h"
#include "wyd/IUserSession.h"

namespace kv {

namespace {
bool g_loggedIn = false;
} // namespace

CollaborationLoginManager::CollaborationLoginManager() = default;
CollaborationLoginManager::~CollaborationLoginManager() = default;

CollaborationLoginManager* CollaborationLoginManager::Get()
{
    static CollaborationLoginManager manager;
    return &manager;
}

bool CollaborationLoginManager::GetIsLogged()
{
    // A session that was logged in by other means does not count: without an earlier success
    // through Login the session is not even asked.
    if (!g_loggedIn)
        return false;
    wyd::IUserSession* session = wyd::IUserSession::Get();
    return session && session->IsLoggedIn();
}

bool CollaborationLoginManager::Login(const std::wstring& userName, const std::wstring& password,
                                      std::wstring& errorText)
{
    wyd::IUserSession* session = wyd::IUserSession::Get();
    if (!session)
    {
        errorText = KvTr(L"获取用户登陆接口失败！");
        return false;
    }
    wyd::LoginMessage message;
    if (!session->Login(userName, password, message))
    {
        errorText = message.Message;
        return false;
    }
    g_loggedIn = true;
    return true;
}

} // namespace kv
