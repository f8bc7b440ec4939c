/*
 * Answers the application and session interfaces from one shared State, which is both script and
 * log. Platform's setters and the loaded store decide what the interface methods report; those
 * methods append what they were called with, and Platform's getters return copies of it. Code that
 * touches State locks its mutex itself, and since std::mutex is not recursive, none of it may call
 * another locking function while it holds the lock. A store is parsed completely before Install
 * swaps it in, and Login then checks accounts against it.
 */
#include <nlohmann/json.hpp>

#include <QByteArray>

#include "Password.h"
#include "PlatformState.h"
#include "StoreLoader.h"
#include "wyd/IApplication.h"
#include "wyd/IUserSession.h"

namespace wyd {

namespace sim::detail {

State& State::Get()
{
    // Initialization of a local static is thread-safe in C++11 and later, so first calls from two
    // threads still end up with one State.
    static State* const state = new State;
    return *state;
}

} // namespace sim::detail

namespace {

using sim::detail::State;

class Application final : public IApplication
{
public:
    // Accepts whatever it is given, repeats and empty codes included; the order of ProductCodes()
    // is the order of the calls.
    bool SetProductCode(const std::wstring& productCode) override
    {
        State& s = State::Get();
        std::lock_guard<std::mutex> lock(s.Mutex);
        s.Calls.push_back("SetProductCode");
        s.ProductCodes.push_back(productCode);
        return true;
    }

    void SetApplicationRecord(const ApplicationRecord& record) override
    {
        State& s = State::Get();
        std::lock_guard<std::mutex> lock(s.Mutex);
        s.Calls.push_back("SetApplicationRecord");
        s.ApplicationRecords.push_back(record);
    }

    void Prepare() override
    {
        State& s = State::Get();
        std::lock_guard<std::mutex> lock(s.Mutex);
        s.Calls.push_back("Prepare");
        ++s.PrepareCount;
    }

    // Queries are logged too, const or not: the log lives in State, not in this object.
    bool HasBlockingMessage() const override
    {
        State& s = State::Get();
        std::lock_guard<std::mutex> lock(s.Mutex);
        s.Calls.push_back("HasBlockingMessage");
        return s.BlockingMessage.has_value();
    }

    // Overwrites the caller's string even when no message is set, leaving it empty. Only
    // HasBlockingMessage tells an absent message from an empty one.
    void GetBlockingMessage(std::wstring& message) const override
    {
        State& s = State::Get();
        std::lock_guard<std::mutex> lock(s.Mutex);
        s.Calls.push_back("GetBlockingMessage");
        message = s.BlockingMessage.value_or(std::wstring());
    }

    // Every destroyed command releases once; the object stays usable.
    void Release() override
    {
        State& s = State::Get();
        std::lock_guard<std::mutex> lock(s.Mutex);
        s.Calls.push_back("Release");
        ++s.ReleaseCount;
    }
};

class UserSession final : public IUserSession
{
public:
    // The checks form one chain and the first that applies supplies the refusal text, so a reason
    // set by RefuseLogins wins over a missing store and over right credentials. The lock is held
    // to the end because account is a plain pointer into CurrentStore, which a Reset on another
    // thread could otherwise free.
    bool Login(const std::wstring& userName, const std::wstring& password, LoginMessage& message) override
    {
        State& s = State::Get();
        std::lock_guard<std::mutex> lock(s.Mutex);
        s.Calls.push_back("Login");
        std::wstring refusal;
        const sim::Account* account = nullptr;
        if (s.LoginRefusal)
            refusal = *s.LoginRefusal;
        else if (!s.CurrentStore)
            refusal = L"协同平台服务不可用，请稍后再试";
        else if (!(account = s.CurrentStore->FindAccount(userName)))
            refusal = L"用户不存在";
        else if (!sim::detail::CheckPassword(password, account->Password))
            refusal = L"密码错误";

        const bool accepted = refusal.empty();
        s.LoginAttempts.push_back(sim::LoginAttempt{userName, accepted});
        // A refused attempt also ends a session that was open: after user A logs in and user B is
        // refused, nobody is logged in.
        s.LoggedIn = accepted;
        s.LoggedInUser = accepted ? userName : std::wstring();
        // On success the caller's message keeps whatever it held before.
        if (!accepted)
            message.Message = refusal;
        return accepted;
    }

    bool IsLoggedIn() const override
    {
        State& s = State::Get();
        std::lock_guard<std::mutex> lock(s.Mutex);
        s.Calls.push_back("IsLoggedIn");
        return s.LoggedIn;
    }
};

// One object serves the whole process and is never deleted, so pointers from IApplication::Get
// stay good during static destruction. TheSession works the same way.
Application& TheApplication()
{
    static Application* const app = new Application;
    return *app;
}

UserSession& TheSession()
{
    static UserSession* const session = new UserSession;
    return *session;
}

} // namespace

// The flag is tested here and nowhere in Application, so a pointer fetched before it was switched
// off goes on working.
IApplication* IApplication::Get()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.ApplicationAvailable ? &TheApplication() : nullptr;
}

IUserSession* IUserSession::Get()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.UserSessionAvailable ? &TheSession() : nullptr;
}

namespace sim {

// Returns each field of State to its initial value. A field added to State needs a line here, or
// its value leaks into the next run.
void Platform::Reset()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.CurrentStore.reset();
    s.ApplicationAvailable = true;
    s.UserSessionAvailable = true;
    s.ProjectManagerAvailable = true;
    s.BlockingMessage.reset();
    s.LoginRefusal.reset();
    s.LoggedIn = false;
    s.LoggedInUser.clear();
    s.ProductCodes.clear();
    s.ApplicationRecords.clear();
    s.PrepareCount = 0;
    s.ReleaseCount = 0;
    s.LoginAttempts.clear();
    s.Calls.clear();
}

namespace {

// A null store means that loading failed: the previous store and everything else stay as they
// were. Success replaces the blocking message by the store's, even one set through
// SetBlockingMessage, but leaves the session, the refusal reason and the logs alone.
bool Install(std::shared_ptr<const Store> store)
{
    if (!store)
        return false;
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    // Must come before the move below, which empties the pointer read here.
    s.BlockingMessage = store->BlockingMessage;
    s.CurrentStore = std::move(store);
    return true;
}

} // namespace

// Parsing runs outside the lock; only the finished store is swapped in.
bool Platform::LoadStore(const std::string& path, std::string& error)
{
    return Install(detail::LoadStoreFile(path, error));
}

bool Platform::LoadStoreText(const std::string& json, const std::string& name, std::string& error)
{
    return Install(detail::ParseStore(json, name, error));
}

// The returned share keeps this store alive after a Reset or another load.
std::shared_ptr<const Store> Platform::CurrentStore()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.CurrentStore;
}

// Writes the same four fields that the store loader reads back for an account's "password". An
// empty string means that MakePassword failed.
std::string Platform::MakePasswordEntry(const std::wstring& password, int iterations)
{
    PasswordEntry entry;
    if (!detail::MakePassword(password, iterations, entry))
        return std::string();
    const auto base64 = [](const std::vector<unsigned char>& bytes) {
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()))
            .toBase64()
            .toStdString();
    };
    nlohmann::ordered_json j;
    j["algorithm"] = detail::kPasswordAlgorithm;
    j["iterations"] = entry.Iterations;
    j["salt"] = base64(entry.Salt);
    j["hash"] = base64(entry.Hash);
    return j.dump();
}

void Platform::SetApplicationAvailable(bool available)
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.ApplicationAvailable = available;
}

void Platform::SetUserSessionAvailable(bool available)
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.UserSessionAvailable = available;
}

void Platform::SetProjectManagerAvailable(bool available)
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.ProjectManagerAvailable = available;
}

// No value removes the message; an empty text still blocks, because HasBlockingMessage tests for
// presence.
void Platform::SetBlockingMessage(std::optional<std::wstring> message)
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.BlockingMessage = std::move(message);
}

// Stays in force across store loads until it is called with no value or Reset runs. A session
// already open is not ended.
void Platform::RefuseLogins(std::optional<std::wstring> reason)
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.LoginRefusal = std::move(reason);
}

// Both session fields change under one lock, so a reader never sees a user name without a login.
void Platform::EndSession()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.LoggedIn = false;
    s.LoggedInUser.clear();
}

// The copy is made under the lock, so the caller can walk it while other threads append. The other
// list getters do the same.
std::vector<std::wstring> Platform::ProductCodes()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.ProductCodes;
}

std::vector<ApplicationRecord> Platform::ApplicationRecords()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.ApplicationRecords;
}

int Platform::PrepareCount()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.PrepareCount;
}

int Platform::ReleaseCount()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.ReleaseCount;
}

std::vector<LoginAttempt> Platform::LoginAttempts()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.LoginAttempts;
}

std::vector<std::string> Platform::Calls()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.Calls;
}

std::wstring Platform::LoggedInUser()
{
    State& s = State::Get();
    std::lock_guard<std::mutex> lock(s.Mutex);
    return s.LoggedInUser;
}

} // namespace sim

} // namespace wyd
