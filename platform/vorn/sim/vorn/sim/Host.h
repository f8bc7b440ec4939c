#pragma once

// Control side of the host stand-in: what a test or the stand-in host program
// uses to script the host's answers, inject faults and read back what the
// add-in did. The add-in never sees this header.

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QMainWindow>

#include "vorn/ICommand.h"
#include "vorn/UiServices.h"

namespace vorn::sim {

struct DebugWarning
{
    std::string File;
    int Line = 0;
    std::string Function;
    std::wstring Message;
    std::wstring Owner;
    std::wstring Date;
};

struct MessageBoxRecord
{
    std::wstring Title;
    std::wstring Text;
    int Buttons = 0;
    int Answer = 0;
};

struct NotificationRecord
{
    int Type = 0;
    std::wstring Text;
    size_t DetailCount = 0;
};

struct TranslationRequest
{
    std::wstring Context;
    std::wstring Source;
};

struct CommandEvent
{
    enum class Kind { Added, Removed };
    Kind What = Kind::Added;
    std::wstring Module;
    std::wstring CommandId;
};

// Answers a host message box instead of the script: (title, text, buttons) -> answer.
using MessageBoxHandler = std::function<int(const std::wstring&, const std::wstring&, int)>;
// Receives one line of text per effect the add-in had on the host, as it happens.
using EffectSink = std::function<void(const std::string&)>;

// The host main window.
class VORN_API MainWindow : public QMainWindow, public IMainWindow
{
public:
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;
};

class VORN_API Host
{
public:
    // Forgets records, scripts and faults. Registered commands stay.
    static void Reset();

    // Recorded effects.
    static std::vector<DebugWarning> DebugWarnings();
    static std::vector<MessageBoxRecord> MessageBoxes();
    static std::vector<NotificationRecord> Notifications();
    static std::vector<TranslationRequest> Translations();
    static std::vector<CommandEvent> CommandEvents();
    static void ClearRecords();

    // Registered commands in registration order, with their module names.
    static std::vector<std::pair<std::wstring, std::wstring>> RegisteredCommands();

    // Message boxes take the next scripted answer; with none left, the
    // handler decides, or else the box's first button answers.
    static void ScriptMessageBoxAnswers(std::deque<int> answers);
    static void SetMessageBoxHandler(MessageBoxHandler handler);

    static void SetEffectSink(EffectSink sink);
    // Other stand-ins report their user-visible effects through the same sink.
    static void ReportEffect(const std::string& line);

    // Translations: a table, and a marker put in front of every translated
    // text so tests can tell translated texts from texts shown as written.
    static void SetTranslations(std::map<std::wstring, std::wstring> table);
    static void SetTranslationMarker(std::wstring marker);

    static void SetMainWindow(IMainWindow* window);
    static void SetJournalReplay(bool inReplay);

    // Faults: services that are missing.
    static void SetCommandManagerAvailable(bool available);
    static void SetDebugMessageMgrAvailable(bool available);

    // Destroys every registered command, as the host does when it shuts down.
    static void RemoveAllCommands();
};

// Readable UTF-8 of wide text, for messages and effect lines.
VORN_API std::string Utf8(const std::wstring& text);

} // namespace vorn::sim
