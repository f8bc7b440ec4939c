#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vorn/UniIdentity.h"

namespace {

using vorn::UniIdentity;

std::wstring NameOf(int i) { return L"ThreadedIdentity:" + std::to_wstring(i); }

// Equality and order are the names', whoever made each identity and
// whatever became of the text it was made from.
TEST(UniIdentityTest, EqualityAndOrderFollowTheNames)
{
    struct Case
    {
        std::wstring A;
        std::wstring B;
        bool Equal;
        bool Less;
    };
    const std::vector<Case> cases = {
        {L"StandardCode:43111117", L"StandardCode:43111117", true, false},
        {L"StandardCode:43111117", L"StandardCode:43111118", false, true},
        {L"StandardCode:43111118", L"StandardCode:43111117", false, false},
        {L"a", L"ab", false, true},
        {L"", L"", true, false},
        {L"", L"a", false, true},
        {L"a", L"", false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.A.begin(), c.A.end()) + " / " + std::string(c.B.begin(), c.B.end()));
        // Each made from a text of its own that is gone before they are compared.
        const UniIdentity a = UniIdentity::Create(std::wstring(c.A.begin(), c.A.end()));
        const UniIdentity b = UniIdentity::Create(std::wstring(c.B.begin(), c.B.end()));
        EXPECT_EQ(a == b, c.Equal);
        EXPECT_EQ(a != b, !c.Equal);
        EXPECT_EQ(a < b, c.Less);
        EXPECT_FALSE(a < a);
        EXPECT_EQ(a.GetName(), c.A);
        EXPECT_EQ(a.IsValid(), !c.A.empty());
    }
    EXPECT_EQ(UniIdentity::Create(L""), UniIdentity());
    EXPECT_TRUE(UniIdentity().GetName().empty());

    std::set<UniIdentity> ordered = {UniIdentity::Create(L"c"), UniIdentity::Create(L"a"), UniIdentity::Create(L"b"),
                                     UniIdentity::Create(L"a")};
    std::vector<std::wstring> names;
    for (const UniIdentity& uid : ordered)
        names.push_back(uid.GetName());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"a", L"b", L"c"}));
}

TEST(UniIdentityTest, CopiesAndAssignmentsKeepTheIdentity)
{
    UniIdentity uid = UniIdentity::Create(L"BuiltInCategory:Copied");
    const UniIdentity copy = uid;
    UniIdentity assigned;
    assigned = copy;
    uid = UniIdentity();
    EXPECT_FALSE(uid.IsValid());
    EXPECT_EQ(copy.GetName(), L"BuiltInCategory:Copied");
    EXPECT_EQ(assigned, copy);
    EXPECT_EQ(assigned, UniIdentity::Create(L"BuiltInCategory:Copied"));

    // The text it was made from changes afterwards: the identity does not.
    std::wstring text = L"StandardCode:43111117";
    const UniIdentity made = UniIdentity::Create(text);
    text.back() = L'8';
    EXPECT_EQ(made.GetName(), L"StandardCode:43111117");
    EXPECT_EQ(made, UniIdentity::Create(L"StandardCode:43111117"));
    EXPECT_NE(made, UniIdentity::Create(text));
    EXPECT_TRUE(made < UniIdentity::Create(text));
}

// Identities are made on the upload thread as well as the user-interface
// thread: made at once from many threads, one name is one identity.
TEST(UniIdentityTest, IdentitiesMadeFromManyThreadsAtOnceAreOne)
{
    constexpr int kThreads = 8;
    constexpr int kNames = 2000;
    std::vector<std::vector<UniIdentity>> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t, &made] {
            // Each thread in its own order, so that they meet on new names.
            for (int i = 0; i < kNames; ++i)
                made[t].push_back(UniIdentity::Create(NameOf(t % 2 ? i : kNames - 1 - i)));
        });
    for (std::thread& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kNames; ++i)
        {
            const int name = t % 2 ? i : kNames - 1 - i;
            ASSERT_EQ(made[t][i].GetName(), NameOf(name));
            ASSERT_EQ(made[t][i], made[0][kNames - 1 - name]);
            ASSERT_EQ(made[t][i], UniIdentity::Create(NameOf(name)));
        }
}

} // namespace
