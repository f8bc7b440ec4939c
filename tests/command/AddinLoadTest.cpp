// Loads and unloads the real add-in library, as the host does. This test does
// not link the add-in, so the load here is the first.

#include <dlfcn.h>

#include <gtest/gtest.h>

#include "vorn/sim/Host.h"
#include "wyd/sim/Platform.h"

namespace {

using vorn::sim::CommandEvent;

// Host and Platform keep their state in static functions shared by the whole process, so each test
// resets both before it loads the library. A reset after dlopen would wipe the registrations and
// counts that the tests read.
class AddinLoadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vorn::sim::Host::Reset();
        wyd::sim::Platform::Reset();
    }
};

TEST_F(AddinLoadTest, LoadRegistersInOrderAndUnloadRemovesInReverse)
{
    ASSERT_TRUE(vorn::sim::Host::RegisteredCommands().empty());
    // Loading alone must register the commands, because they are read below before either entry
    // point is called. RTLD_NOW resolves function symbols immediately, so a missing one fails here
    // with a dlerror text instead of at a later call.
    void* library = dlopen(KV_ADDIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();

    using EntryPoint = void (*)();
    auto initialize = reinterpret_cast<EntryPoint>(dlsym(library, "InitializeAddin"));
    auto uninitialize = reinterpret_cast<EntryPoint>(dlsym(library, "UnInitializeAddin"));
    ASSERT_NE(initialize, nullptr);
    ASSERT_NE(uninitialize, nullptr);

    const std::vector<std::wstring> order = {L"kvCollabrationRvoCmd", L"kvCollabrationOpenCmd",
                                             L"kvCollabrationUploadCmd"};
    // This copy is also the reference for the check after the entry points have run. The size
    // assertion stops the test before the loop could index past the end.
    auto registered = vorn::sim::Host::RegisteredCommands();
    ASSERT_EQ(registered.size(), 3u);
    for (size_t i = 0; i < order.size(); ++i)
    {
        EXPECT_EQ(registered[i].first, order[i]);
        EXPECT_EQ(registered[i].second, L"KvUiCollaboration");
    }

    // The entry points change nothing, however often they run.
    initialize();
    uninitialize();
    initialize();
    EXPECT_EQ(vorn::sim::Host::RegisteredCommands(), registered);
    EXPECT_EQ(vorn::sim::Host::CommandEvents().size(), 3u);
    EXPECT_EQ(wyd::sim::Platform::ReleaseCount(), 0);

    // The function pointers from dlsym must not be called once this handle is closed.
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_TRUE(vorn::sim::Host::RegisteredCommands().empty());

    const auto events = vorn::sim::Host::CommandEvents();
    ASSERT_EQ(events.size(), 6u);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(events[i].What, CommandEvent::Kind::Added);
        EXPECT_EQ(events[i].CommandId, order[i]);
        EXPECT_EQ(events[3 + i].What, CommandEvent::Kind::Removed);
        // Removal mirrors the load order: events 3, 4 and 5 are compared with order[2], order[1]
        // and order[0], so the upload command goes first and the Rvo command last.
        EXPECT_EQ(events[3 + i].CommandId, order[2 - i]);
    }
    // Each destroyed command released the application object once.
    EXPECT_EQ(wyd::sim::Platform::ReleaseCount(), 3);
}

TEST_F(AddinLoadTest, DestroyedCommandsReleaseNothingWithoutAnApplicationObject)
{
    // Set before dlopen so that the object is absent for both load and unload; the release count
    // then stays 0 instead of reaching 3.
    wyd::sim::Platform::SetApplicationAvailable(false);
    void* library = dlopen(KV_ADDIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(wyd::sim::Platform::ReleaseCount(), 0);
    EXPECT_TRUE(vorn::sim::Host::RegisteredCommands().empty());
}

TEST_F(AddinLoadTest, WithoutACommandManagerLoadAndUnloadOnlyWarn)
{
    // Registration happens during dlopen, so the manager has to be gone before it. Each of the
    // three commands warns once on load and once on unload, which gives 3 and then 6.
    vorn::sim::Host::SetCommandManagerAvailable(false);
    void* library = dlopen(KV_ADDIN_PATH, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(vorn::sim::Host::DebugWarnings().size(), 3u);
    ASSERT_EQ(dlclose(library), 0);
    EXPECT_EQ(vorn::sim::Host::DebugWarnings().size(), 6u);
    for (const auto& warning : vorn::sim::Host::DebugWarnings())
        EXPECT_EQ(warning.Message, L"pCommandManager为空");
    EXPECT_TRUE(vorn::sim::Host::RegisteredCommands().empty());
    // The commands that could not be handed over were still destroyed.
    EXPECT_EQ(wyd::sim::Platform::ReleaseCount(), 3);
}

} // namespace
