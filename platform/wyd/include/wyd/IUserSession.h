#pragma once

#include <string>

#include "wyd/WydExport.h"

namespace wyd {

// The platform's answer to a login; Message holds the reason of a refusal.
struct LoginMessage
{
    std::wstring Message;
};

class WYD_API IUserSession
{
public:
    virtual ~IUserSession() = default;

    // The user session, or null when the platform offers none.
    static IUserSession* Get();

    virtual bool Login(const std::wstring& userName, const std::wstring& password, LoginMessage& message) = 0;
    virtual bool IsLoggedIn() const = 0;
};

} // namespace wyd
