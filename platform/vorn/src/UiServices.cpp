/*
 * Answers the user-interface services out of HostState instead of showing anything. Translations,
 * boxes, notifications and developer warnings each leave a record there, and all but translations
 * also send an effect line once the local lock is released. The remaining calls just read a switch
 * or the window pointer under the lock.
 */
#include "HostState.h"

namespace vorn {

using sim::detail::HostState;
using sim::Utf8;

TranslatorManager* TranslatorManager::Get()
{
    static TranslatorManager manager;
    return &manager;
}

// Looks up by source text alone; the context is recorded but does not affect the result. The
// marker goes in front whether or not an entry exists: with marker "*" and "Open" mapped to
// "Start", "Open" gives "*Start" and an unlisted "Save" gives "*Save".
std::wstring TranslatorManager::Translate(const std::wstring& context, const std::wstring& sourceText) const
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.Translated.push_back(sim::TranslationRequest{context, sourceText});
    auto it = s.TranslationTable.find(sourceText);
    const std::wstring& text = it == s.TranslationTable.end() ? sourceText : it->second;
    return s.TranslationMarker + text;
}

// The answer comes from the scripted queue first, then from the handler, then from the default
// button. It is passed on unchecked, even if the box has no such button.
int UiCommonDialog::ShowMessageBox(const std::wstring& title, const std::wstring& text, int buttons)
{
    HostState& s = HostState::Get();
    int answer = 0;
    sim::MessageBoxHandler handler;
    {
        std::lock_guard<std::recursive_mutex> lock(s.Mutex);
        if (!s.BoxAnswers.empty())
        {
            answer = s.BoxAnswers.front();
            s.BoxAnswers.pop_front();
        }
        else
        {
            handler = s.BoxHandler;
            // Without an answer the box's first button answers.
            answer = buttons == YesNo ? Yes : Ok;
        }
    }
    // Still empty when a scripted answer was used. It runs outside the lock because it may take
    // long or call back into the host. A box it opens itself is therefore recorded before this
    // one.
    if (handler)
        answer = handler(title, text, buttons);
    {
        std::lock_guard<std::recursive_mutex> lock(s.Mutex);
        s.Boxes.push_back(sim::MessageBoxRecord{title, text, buttons, answer});
    }
    s.Emit("message box [" + Utf8(title) + "] " + Utf8(text) + " (buttons " + std::to_string(buttons) +
           ") -> " + std::to_string(answer));
    return answer;
}

void NotificationUtils::PostNotification(int type, const std::wstring& text, const std::vector<std::wstring>& details)
{
    HostState& s = HostState::Get();
    {
        std::lock_guard<std::recursive_mutex> lock(s.Mutex);
        // Only the number of detail lines is kept, not their text.
        s.Notes.push_back(sim::NotificationRecord{type, text, details.size()});
    }
    s.Emit("notification (type " + std::to_string(type) + ") " + Utf8(text));
}

DebugMessageMgr* DebugMessageMgr::GetDebugMessageMgr()
{
    static DebugMessageMgr manager;
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.DebugMessageMgrAvailable ? &manager : nullptr;
}

void DebugMessageMgr::ShowDebugWarn(const std::string& file, int line, const std::string& function,
                                    const std::wstring& message, const std::wstring& owner, const std::wstring& date)
{
    HostState& s = HostState::Get();
    {
        std::lock_guard<std::recursive_mutex> lock(s.Mutex);
        s.Warnings.push_back(sim::DebugWarning{file, line, function, message, owner, date});
    }
    s.Emit("developer warning " + file + ":" + std::to_string(line) + " " + function + ": " + Utf8(message));
}

bool JournalUtils::IsInReplay()
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.InReplay;
}

IMainWindow* IMainWindow::GetMainWindow()
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.Window;
}

} // namespace vorn
