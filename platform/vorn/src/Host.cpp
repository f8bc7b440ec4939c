/*
 * Owns the single HostState and offers the calls that set its switches, scripts and hooks and read
 * its records back. Setters and readers hold the state's mutex just for an assignment or a copy,
 * so callers get snapshots that later events do not change. Effect lines from the services pass
 * through HostState::Emit to the one installed sink.
 */
#include "HostState.h"

#include <QString>

namespace vorn::sim {

namespace detail {

HostState& HostState::Get()
{
    static HostState state;
    return state;
}

// The sink is copied under the lock and called after it, so it may replace itself through
// SetEffectSink while running. The mutex is recursive, so a caller that already holds it keeps it
// during the sink call; callers should leave their own locked block first. Two threads may be in
// the sink at once.
void HostState::Emit(const std::string& line)
{
    EffectSink sink;
    {
        std::lock_guard<std::recursive_mutex> lock(Mutex);
        sink = Sink;
    }
    if (sink)
        sink(line);
}

} // namespace detail

using detail::HostState;

std::string Utf8(const std::wstring& text)
{
    return QString::fromStdWString(text).toStdString();
}

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("KvHostMainWindow"));
    setWindowTitle(QStringLiteral("kvhost"));
    resize(1024, 720);
}

MainWindow::~MainWindow()
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    // Only the registered window clears the pointer, so destroying an old window does not
    // unregister the one that took its place.
    if (s.Window == this)
        s.Window = nullptr;
}

// Brings records, scripted answers, hooks, translations and switches back to their starting
// values. The main window pointer is kept, and so are registered commands, which live in the
// command manager's own list.
void Host::Reset()
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.Warnings.clear();
    s.Boxes.clear();
    s.Notes.clear();
    s.Translated.clear();
    s.CommandLog.clear();
    s.BoxAnswers.clear();
    s.BoxHandler = nullptr;
    s.Sink = nullptr;
    s.TranslationTable.clear();
    s.TranslationMarker.clear();
    s.InReplay = false;
    s.CommandManagerAvailable = true;
    s.DebugMessageMgrAvailable = true;
}

// The member pointer picks the field. The returned copy is made before the guard lets go of the
// mutex, so it cannot catch a vector halfway through a push.
template <typename T>
static T ReadLocked(T HostState::*member)
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    return s.*member;
}

std::vector<DebugWarning> Host::DebugWarnings() { return ReadLocked(&HostState::Warnings); }
std::vector<MessageBoxRecord> Host::MessageBoxes() { return ReadLocked(&HostState::Boxes); }
std::vector<NotificationRecord> Host::Notifications() { return ReadLocked(&HostState::Notes); }
std::vector<TranslationRequest> Host::Translations() { return ReadLocked(&HostState::Translated); }
std::vector<CommandEvent> Host::CommandEvents() { return ReadLocked(&HostState::CommandLog); }

// Empties the five logs only; scripted answers, hooks, translations and switches stay in force,
// unlike after Reset.
void Host::ClearRecords()
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.Warnings.clear();
    s.Boxes.clear();
    s.Notes.clear();
    s.Translated.clear();
    s.CommandLog.clear();
}

// Replaces whatever was left of an earlier script. ShowMessageBox uses up one answer per box from
// the front, and these go before the handler.
void Host::ScriptMessageBoxAnswers(std::deque<int> answers)
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.BoxAnswers = std::move(answers);
}

void Host::SetMessageBoxHandler(MessageBoxHandler handler)
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.BoxHandler = std::move(handler);
}

void Host::SetEffectSink(EffectSink sink)
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.Sink = std::move(sink);
}

void Host::ReportEffect(const std::string& line)
{
    HostState::Get().Emit(line);
}

void Host::SetTranslations(std::map<std::wstring, std::wstring> table)
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.TranslationTable = std::move(table);
}

void Host::SetTranslationMarker(std::wstring marker)
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.TranslationMarker = std::move(marker);
}

// The window is borrowed, not owned. A MainWindow unregisters itself on destruction; for another
// implementation the caller has to pass null before it goes away.
void Host::SetMainWindow(IMainWindow* window)
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.Window = window;
}

void Host::SetJournalReplay(bool inReplay)
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.InReplay = inReplay;
}

void Host::SetCommandManagerAvailable(bool available)
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.CommandManagerAvailable = available;
}

void Host::SetDebugMessageMgrAvailable(bool available)
{
    HostState& s = HostState::Get();
    std::lock_guard<std::recursive_mutex> lock(s.Mutex);
    s.DebugMessageMgrAvailable = available;
}

} // namespace vorn::sim
