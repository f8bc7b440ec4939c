/*
 * Checks logins, password entries and application calls against the simulated platform. Calls go
 * in through the IUserSession and IApplication interfaces, while the static functions of Platform
 * load a store, force refusals, switch an interface off and read back what was recorded. That
 * state belongs to the process and not to a test, so it is reset around the tests that change it.
 * Login tests share a fixture that hashes three passwords afresh, loads the accounts as a store
 * and keeps the session pointer.
 */
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <QString>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "wyd/IApplication.h"
#include "wyd/IUserSession.h"
#include "wyd/sim/Platform.h"
#include "wyd/sim/Store.h"

namespace {

using Json = nlohmann::ordered_json;
using wyd::sim::Platform;

constexpr int kIterations = 1000; // quick; the bound is tested apart

// JSON text must be UTF-8; QString::toStdString gives that whatever the width of wchar_t, so 李四
// reaches the store intact.
std::string Narrow(const std::wstring& text) { return QString::fromStdWString(text).toStdString(); }

// MakePasswordEntry returns JSON as text, which is parsed again so that the entry nests as an
// object and not as one quoted string.
Json Account(const std::wstring& user, const std::wstring& password)
{
    const std::string entry = Platform::MakePasswordEntry(password, kIterations);
    // An empty entry is how a refused iteration count is reported. A function that returns a value
    // cannot use ASSERT, and the parse below would throw on empty text.
    EXPECT_FALSE(entry.empty());
    return Json{{"user", Narrow(user)}, {"password", Json::parse(entry)}};
}

class WydSessionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Clears what an earlier test left, such as a session switched off, which would make the
        // Get below return null.
        Platform::Reset();
        const Json store = {{"accounts",
                             {Account(L"zhangsan", L"Secret-1"), Account(L"李四", L"密码 with spaces "),
                              Account(L"empty", L"")}}};
        std::string error;
        ASSERT_TRUE(Platform::LoadStoreText(store.dump(), "accounts.json", error)) << error;
        m_session = wyd::IUserSession::Get();
        ASSERT_TRUE(m_session);
    }

    void TearDown() override { Platform::Reset(); }

    bool Login(const std::wstring& user, const std::wstring& password, std::wstring* message = nullptr)
    {
        wyd::LoginMessage answer;
        const bool accepted = m_session->Login(user, password, answer);
        if (message)
            *message = answer.Message;
        return accepted;
    }

    wyd::IUserSession* m_session = nullptr;
};

// Both names and passwords are compared exactly. Wrong case or one trailing space is enough for a
// refusal, an empty password works only where it is the account's own, and an unknown user gets
// another text than a wrong password.
TEST_F(WydSessionTest, ALoginIsAcceptedOnlyForTheAccountsOwnPassword)
{
    struct Case
    {
        std::wstring User;
        std::wstring Password;
        const wchar_t* Refusal; // null: accepted
    };
    const Case cases[] = {
        {L"zhangsan", L"Secret-1", nullptr},
        {L"李四", L"密码 with spaces ", nullptr},
        {L"empty", L"", nullptr},
        {L"zhangsan", L"secret-1", L"密码错误"},
        {L"zhangsan", L"Secret-1 ", L"密码错误"},
        {L"zhangsan", L"", L"密码错误"},
        {L"李四", L"密码 with spaces", L"密码错误"},
        {L"empty", L" ", L"密码错误"},
        {L"lisi", L"Secret-1", L"用户不存在"},
        {L"ZhangSan", L"Secret-1", L"用户不存在"},
        {L" zhangsan", L"Secret-1", L"用户不存在"},
        {L"", L"", L"用户不存在"},
    };
    for (const Case& c : cases) {
        // Ended first so that the checks below rest on this attempt alone and not on a login left
        // by the case before.
        Platform::EndSession();
        std::wstring message = L"untouched";
        const bool accepted = Login(c.User, c.Password, &message);
        const std::string what = Narrow(c.User) + " / " + Narrow(c.Password);
        EXPECT_EQ(accepted, c.Refusal == nullptr) << what;
        EXPECT_EQ(m_session->IsLoggedIn(), accepted) << what;
        EXPECT_EQ(Platform::LoggedInUser(), accepted ? c.User : std::wstring()) << what;
        if (c.Refusal) {
            EXPECT_EQ(message, c.Refusal) << what;
        }
    }
}

TEST_F(WydSessionTest, EveryAttemptIsRecordedWithoutThePassword)
{
    Login(L"zhangsan", L"wrong");
    Login(L"nobody", L"Secret-1");
    Login(L"zhangsan", L"Secret-1");
    const auto attempts = Platform::LoginAttempts();
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[0].UserName, L"zhangsan");
    EXPECT_FALSE(attempts[0].Accepted);
    EXPECT_EQ(attempts[1].UserName, L"nobody");
    EXPECT_FALSE(attempts[1].Accepted);
    EXPECT_TRUE(attempts[2].Accepted);
}

// The same valid login is tried in both halves, so only the forced text can explain the refusal. A
// set optional refuses, nullopt lifts it.
TEST_F(WydSessionTest, ForcedRefusalsWinOverAValidAccountUntilLifted)
{
    Platform::RefuseLogins(std::wstring(L"账号已被冻结，请联系管理员"));
    std::wstring message;
    EXPECT_FALSE(Login(L"zhangsan", L"Secret-1", &message));
    EXPECT_EQ(message, L"账号已被冻结，请联系管理员");
    EXPECT_FALSE(m_session->IsLoggedIn());

    Platform::RefuseLogins(std::nullopt);
    EXPECT_TRUE(Login(L"zhangsan", L"Secret-1"));
}

TEST_F(WydSessionTest, WithoutAStoreEveryLoginIsRefusedWithAReason)
{
    Platform::Reset();
    std::wstring message;
    EXPECT_FALSE(Login(L"zhangsan", L"Secret-1", &message));
    EXPECT_FALSE(message.empty());
    EXPECT_FALSE(m_session->IsLoggedIn());
}

TEST_F(WydSessionTest, TheSessionEndsOnRequestOnARefusedLoginAndOnReset)
{
    const std::vector<std::pair<const char*, std::function<void()>>> enders = {
        {"EndSession", [] { Platform::EndSession(); }},
        {"refused login",
         [this] {
             wyd::LoginMessage m;
             m_session->Login(L"zhangsan", L"wrong", m);
         }},
        {"Reset", [] { Platform::Reset(); }},
    };
    for (const auto& [name, end] : enders) {
        std::string error;
        // Loaded on each pass because the Reset entry also drops the store. With that entry
        // anywhere but last, the next login would fail without this.
        ASSERT_TRUE(Platform::LoadStoreText(Json{{"accounts", {Account(L"zhangsan", L"Secret-1")}}}.dump(), "a.json", error));
        ASSERT_TRUE(Login(L"zhangsan", L"Secret-1")) << name;
        EXPECT_TRUE(m_session->IsLoggedIn()) << name;
        end();
        EXPECT_FALSE(m_session->IsLoggedIn()) << name;
        EXPECT_EQ(Platform::LoggedInUser(), L"") << name;
    }
}

// The empty store has no accounts, so a new login is refused while the old session goes on. The
// order matters: a refused login ends the session, so IsLoggedIn is read first.
TEST_F(WydSessionTest, LoadingAnotherStoreKeepsTheSession)
{
    ASSERT_TRUE(Login(L"zhangsan", L"Secret-1"));
    std::string error;
    ASSERT_TRUE(Platform::LoadStoreText("{}", "empty.json", error));
    EXPECT_TRUE(m_session->IsLoggedIn());
    EXPECT_FALSE(Login(L"zhangsan", L"Secret-1"));
}

// Switching off hides the session without replacing it, and Reset switches it on again.
TEST_F(WydSessionTest, NoSessionWhileTheSessionIsSwitchedOff)
{
    Platform::SetUserSessionAvailable(false);
    EXPECT_EQ(wyd::IUserSession::Get(), nullptr);
    Platform::SetUserSessionAvailable(true);
    EXPECT_EQ(wyd::IUserSession::Get(), m_session);
    Platform::SetUserSessionAvailable(false);
    Platform::Reset();
    EXPECT_EQ(wyd::IUserSession::Get(), m_session);
}

// One iteration is the lowest count accepted, 0 and -1 are refused and so is one past the maximum.
// Two entries for the same password must differ because each gets its own salt.
TEST(WydPasswordEntryTest, EntriesAreSaltedAndBounded)
{
    const std::string a = Platform::MakePasswordEntry(L"same", 1);
    const std::string b = Platform::MakePasswordEntry(L"same", 1);
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find("same"), std::string::npos);
    const Json entry = Json::parse(a);
    EXPECT_EQ(entry["algorithm"], "PBKDF2-HMAC-SHA256");
    EXPECT_EQ(entry["iterations"], 1);

    for (const int iterations : {0, -1, wyd::sim::kMaxPasswordIterations + 1})
        EXPECT_EQ(Platform::MakePasswordEntry(L"x", iterations), "") << iterations;
}

// The hash of one account's entry does not open another's.
TEST(WydPasswordEntryTest, AnEntryWithAnotherPasswordsHashRefusesBoth)
{
    Platform::Reset();
    Json mine = Json::parse(Platform::MakePasswordEntry(L"mine", kIterations));
    const Json theirs = Json::parse(Platform::MakePasswordEntry(L"theirs", kIterations));
    // Now the salt belongs to "mine" and the hash to "theirs". Neither password hashed with the
    // first salt gives a hash made with the second.
    mine["hash"] = theirs["hash"];
    std::string error;
    ASSERT_TRUE(Platform::LoadStoreText(Json{{"accounts", {{{"user", "u"}, {"password", mine}}}}}.dump(), "s.json", error))
        << error;
    wyd::LoginMessage message;
    EXPECT_FALSE(wyd::IUserSession::Get()->Login(L"u", L"mine", message));
    EXPECT_FALSE(wyd::IUserSession::Get()->Login(L"u", L"theirs", message));
    Platform::Reset();
}

class WydApplicationTest : public ::testing::Test
{
protected:
    void SetUp() override { Platform::Reset(); }
    void TearDown() override { Platform::Reset(); }
};

// Values are recorded as given, not judged or merged: a Major of -1 is kept, and a second product
// code is added after the first.
TEST_F(WydApplicationTest, RecordsWhatTheCallerTellsIt)
{
    wyd::IApplication* app = wyd::IApplication::Get();
    ASSERT_TRUE(app);
    EXPECT_EQ(wyd::IApplication::Get(), app);
    EXPECT_TRUE(app->SetProductCode(L"KAVELIN"));
    app->SetApplicationRecord({1, 10, 0, 0});
    app->Prepare();
    app->SetProductCode(L"其他");
    app->SetApplicationRecord({-1, 2, 3, 2147483647});
    app->Prepare();
    // Five releases against two prepares: the counts are independent and need not balance.
    for (int i = 0; i < 5; ++i)
        app->Release();

    EXPECT_EQ(Platform::ProductCodes(), (std::vector<std::wstring>{L"KAVELIN", L"其他"}));
    const auto records = Platform::ApplicationRecords();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].Major, 1);
    EXPECT_EQ(records[0].Minor, 10);
    EXPECT_EQ(records[0].Patch, 0);
    EXPECT_EQ(records[0].Build, 0);
    EXPECT_EQ(records[1].Major, -1);
    EXPECT_EQ(records[1].Build, 2147483647);
    EXPECT_EQ(Platform::PrepareCount(), 2);
    EXPECT_EQ(Platform::ReleaseCount(), 5);
    EXPECT_EQ(wyd::IApplication::Get(), app); // still usable after releases

    Platform::Reset();
    EXPECT_TRUE(Platform::ProductCodes().empty());
    EXPECT_TRUE(Platform::ApplicationRecords().empty());
    EXPECT_EQ(Platform::PrepareCount(), 0);
    EXPECT_EQ(Platform::ReleaseCount(), 0);
}

TEST_F(WydApplicationTest, AbsentWhileSwitchedOffUntilReset)
{
    Platform::SetApplicationAvailable(false);
    EXPECT_EQ(wyd::IApplication::Get(), nullptr);
    Platform::SetApplicationAvailable(true);
    EXPECT_NE(wyd::IApplication::Get(), nullptr);
    Platform::SetApplicationAvailable(false);
    Platform::Reset();
    EXPECT_NE(wyd::IApplication::Get(), nullptr);
}

// GetBlockingMessage must overwrite the caller's text even when there is no message, hence the
// stale start value. A message set by the test takes the place of the store's.
TEST_F(WydApplicationTest, BlockingMessageComesFromTheStoreOrTheTest)
{
    wyd::IApplication* app = wyd::IApplication::Get();
    std::wstring message = L"stale";
    EXPECT_FALSE(app->HasBlockingMessage());
    app->GetBlockingMessage(message);
    EXPECT_EQ(message, L"");

    std::string error;
    ASSERT_TRUE(Platform::LoadStoreText(R"({"blockingMessage": "系统升级中，暂停使用"})", "b.json", error));
    EXPECT_TRUE(app->HasBlockingMessage());
    app->GetBlockingMessage(message);
    EXPECT_EQ(message, L"系统升级中，暂停使用");

    Platform::SetBlockingMessage(std::wstring(L"另一条"));
    app->GetBlockingMessage(message);
    EXPECT_EQ(message, L"另一条");
    Platform::SetBlockingMessage(std::wstring());
    EXPECT_TRUE(app->HasBlockingMessage()); // an empty text is still a message
    Platform::SetBlockingMessage(std::nullopt);
    EXPECT_FALSE(app->HasBlockingMessage());

    Platform::Reset();
    Platform::SetBlockingMessage(std::wstring(L"x"));
    Platform::Reset();
    EXPECT_FALSE(app->HasBlockingMessage());
}

// Two threads each make 2000 rounds, so exactly 4000 of each call are expected; a lost update
// would show as a smaller number.
TEST_F(WydApplicationTest, CountsStayExactUnderTwoThreads)
{
    wyd::IApplication* app = wyd::IApplication::Get();
    const auto work = [app] {
        for (int i = 0; i < 2000; ++i) {
            app->Prepare();
            app->Release();
            app->SetProductCode(L"KAVELIN");
        }
    };
    std::thread other(work);
    work();
    // Joined before the counts are read, or the other thread could still be adding to them.
    other.join();
    EXPECT_EQ(Platform::PrepareCount(), 4000);
    EXPECT_EQ(Platform::ReleaseCount(), 4000);
    EXPECT_EQ(Platform::ProductCodes().size(), 4000u);
}

} // namespace
