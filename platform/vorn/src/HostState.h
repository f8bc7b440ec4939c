#pragma once

#include <mutex>

#include "vorn/sim/Host.h"

namespace vorn::sim::detail {

// Everything the host stand-in knows, behind one lock: the upload's waiting
// thread may report while the user-interface thread works.
struct HostState
{
    std::recursive_mutex Mutex;

    std::vector<DebugWarning> Warnings;
    std::vector<MessageBoxRecord> Boxes;
    std::vector<NotificationRecord> Notes;
    std::vector<TranslationRequest> Translated;
    std::vector<CommandEvent> CommandLog;

    std::deque<int> BoxAnswers;
    MessageBoxHandler BoxHandler;
    EffectSink Sink;

    std::map<std::wstring, std::wstring> TranslationTable;
    std::wstring TranslationMarker;

    IMainWindow* Window = nullptr;
    bool InReplay = false;
    bool CommandManagerAvailable = true;
    bool DebugMessageMgrAvailable = true;

    static HostState& Get();
    void Emit(const std::string& line);
};

} // namespace vorn::sim::detail
