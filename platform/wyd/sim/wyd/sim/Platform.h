#pragma once

// Control side of the collaboration platform stand-in, for tests and the
// stand-in host program. The add-in never sees this header.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "wyd/IApplication.h"

namespace wyd::sim {

struct Store; // wyd/sim/Store.h

struct LoginAttempt
{
    std::wstring UserName;
    bool Accepted = false;
};

class WYD_API Platform
{
public:
    // Back to no store, no session, no records, no faults.
    static void Reset();

    // Loads a collaboration store (docs/collaboration-store.md). On failure
    // the error names the file and the place, and the previous store stays.
    // A successful load also sets the blocking message to the store's.
    static bool LoadStore(const std::string& path, std::string& error);
    static bool LoadStoreText(const std::string& json, const std::string& name, std::string& error);
    // The store in effect, or null before the first load and after Reset.
    static std::shared_ptr<const Store> CurrentStore();

    // The JSON object text of a store account's "password" entry for this
    // password, with a fresh random salt. Empty when iterations is out of
    // range or no random bytes can be had.
    static std::string MakePasswordEntry(const std::wstring& password, int iterations);

    // Faults.
    static void SetApplicationAvailable(bool available);
    static void SetUserSessionAvailable(bool available);
    // Off: ICollaborationProjectManager::Get answers null. Projects still load.
    static void SetProjectManagerAvailable(bool available);
    // Replaces the store's blocking message; nullopt removes it. The next
    // successful load brings the store's own back.
    static void SetBlockingMessage(std::optional<std::wstring> message);
    // Every login is refused with this text, whatever the account.
    static void RefuseLogins(std::optional<std::wstring> reason);
    // The session ends, as when the server drops it; a refused login ends
    // it too.
    static void EndSession();

    // Records.
    static std::vector<std::wstring> ProductCodes();
    static std::vector<ApplicationRecord> ApplicationRecords();
    static int PrepareCount();
    static int ReleaseCount();
    static std::vector<LoginAttempt> LoginAttempts();
    // The calls made on the application object and the user session, by
    // member name ("SetProductCode", "Prepare", "IsLoggedIn", ...), in order.
    static std::vector<std::string> Calls();
    // Empty while nobody is logged in.
    static std::wstring LoggedInUser();
};

} // namespace wyd::sim
