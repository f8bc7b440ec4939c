/*
 * Appends usage records to one in-memory list, which the sim calls copy out or empty under the
 * same mutex.
 */
#include <mutex>

#include "pym/sim/UsageLog.h"

namespace pym {

namespace {
struct State
{
    std::mutex Mutex;
    std::vector<std::pair<std::wstring, std::wstring>> Records;
};

State& TheState()
{
    // Built on first use; C++ makes this initialization thread-safe.
    static State state;
    return state;
}
} // namespace

void PymClientUtil::LogCustomData(const std::wstring& key, const std::wstring& value, const std::function<bool()>& callback)
{
    {
        // The inner scope frees the lock before the callback runs, so a callback may log again
        // without deadlocking on this non-recursive mutex.
        State& s = TheState();
        std::lock_guard<std::mutex> lock(s.Mutex);
        s.Records.emplace_back(key, value);
    }
    // Kept in memory only; nothing leaves the machine.
    if (callback)
        callback();
}

void sim::UsageLog::Reset()
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.Mutex);
    s.Records.clear();
}

std::vector<std::pair<std::wstring, std::wstring>> sim::UsageLog::Records()
{
    State& s = TheState();
    std::lock_guard<std::mutex> lock(s.Mutex);
    // The copy is complete before the lock is released.
    return s.Records;
}

} // namespace pym
