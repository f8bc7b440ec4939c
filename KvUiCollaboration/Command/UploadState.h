#pragma once

// What the upload command, its waiting thread and the save timer share. Not
// part of the add-in's interface: nothing here is exported.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace kv {

// The last upload's state; every read and write is one atomic load or store.
extern std::atomic<std::int32_t> UploadStatus;

inline constexpr std::int32_t UploadStatusIdle = 0; // none since the library was loaded
inline constexpr std::int32_t UploadStatusRunning = -1;
inline constexpr std::int32_t UploadStatusSucceeded = 1;
inline constexpr std::int32_t UploadStatusFailed = 2; // null version, time-out, deferred or error

namespace detail {

struct UploadTimings
{
    // How long the waiting thread waits for the submission.
    std::chrono::milliseconds WaitLimit;
    // How often the save timer looks at the status.
    std::chrono::milliseconds PollInterval;
    // The user-interface thread's sleep while it waits during a journal replay.
    std::chrono::milliseconds ReplayStep;
};

// 1800 s, 3000 ms and 1000 ms.
UploadTimings DefaultUploadTimings();
UploadTimings CurrentUploadTimings();
// For tests, which cannot wait half an hour: uploads started afterwards use
// these. Call on the user-interface thread.
void SetUploadTimings(const UploadTimings& timings);

// For tests: waiting threads that have not ended yet, and whether the save
// timer is polling.
int RunningUploadWaits();
bool IsDatasetSaveTimerPolling();
// For tests: waiting threads fail to start from now on, as when the system
// has no thread left for them.
void SetWaitingThreadsRefused(bool refused);

} // namespace detail

} // namespace kv
