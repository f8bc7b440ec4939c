#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "wyd/sim/Platform.h"
#include "wyd/sim/Store.h"

namespace wyd::sim::detail {

// Everything the platform stand-in knows, behind one lock: the add-in has a
// worker thread besides the user-interface thread.
struct State
{
    std::mutex Mutex;

    std::shared_ptr<const Store> CurrentStore;

    bool ApplicationAvailable = true;
    bool UserSessionAvailable = true;
    bool ProjectManagerAvailable = true;
    std::optional<std::wstring> BlockingMessage;
    std::optional<std::wstring> LoginRefusal;

    bool LoggedIn = false;
    std::wstring LoggedInUser;

    std::vector<std::wstring> ProductCodes;
    std::vector<ApplicationRecord> ApplicationRecords;
    int PrepareCount = 0;
    int ReleaseCount = 0;
    std::vector<LoginAttempt> LoginAttempts;
    std::vector<std::string> Calls;

    // Never destroyed: command destructors may still call into the platform
    // while the process's static objects go away.
    static State& Get();
};

} // namespace wyd::sim::detail
