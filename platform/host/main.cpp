// kvhost: a small stand-in for the host application. It loads the add-in as
// the host does, lists or runs its commands, and with its autopilot answers
// the add-in's dialogs from an answers file (docs/answers-format.md).

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QFont>
#include <QPointer>
#include <QTimer>

#include "AddinLoader.h"
#include "Answers.h"
#include "Autopilot.h"
#include "StoreDatasets.h"
#include "kv/sim/HostStatus.h"
#include "kv/sim/LevelsAndGrids.h"
#include "kv/sim/Structures.h"
#include "vorn/ICommand.h"
#include "vorn/sim/Host.h"
#include "vorn/sim/Datasets.h"
#include "vorn/sim/Model.h"
#include "vorn/sim/Progress.h"
#include "vorn/sim/UiDocuments.h"
#include "wyd/sim/Platform.h"
#include "wyd/sim/Store.h"

namespace {

// Exit statuses. kBadUse covers what is found wrong before the first command runs: arguments,
// files, an add-in that does not load, an unknown command id. kRunFailed covers what goes wrong
// after that, and a password entry that could not be made.
constexpr int kRunFailed = 1;
constexpr int kBadUse = 2;
constexpr int kDefaultIterations = 600000;
constexpr int kDefaultUploadWaitSeconds = 30;
constexpr int kMaxUploadWaitSeconds = 86400;

const char* const kUsage = R"(usage:
  kvhost help
  kvhost commands [--trace] [--addin PATH]
      The add-in's commands in registration order, with their module names.
      --trace also shows each registration and unregistration as it happens.
  kvhost run COMMAND_ID... --store STORE.json [--answers ANSWERS.json]
             [--upload-wait SECONDS] [--windows] [--trace] [--addin PATH]
      Runs the commands in turn in one session. Offscreen, an autopilot answers
      the add-in's dialogs from the answers file (docs/answers-format.md); with
      --windows the windows are real and you answer them, unless --answers is
      given too. While an upload has not been reported after the last command,
      the session goes on until its outcome is shown, for at most
      --upload-wait seconds (default 30; 0 does not wait).
  kvhost hash-password [--iterations N]
      Reads a password line from standard input and prints the "password"
      entry of a store account for it.
Every mode takes --help.
Exit status: 0 when everything ran, 1 when a command or the autopilot failed,
2 for bad arguments or files.
)";

// Shared by Print and PrintError, so lines for the two streams do not mix either. It is not
// recursive: code that holds it must not call them.
std::mutex g_outputMutex;

// One line on standard output, whole even when another thread prints too.
void Print(const std::string& line)
{
    std::lock_guard<std::mutex> lock(g_outputMutex);
    std::cout << line << std::endl;
}

void Print(const QString& line) { Print(line.toStdString()); }

void PrintError(const QString& message)
{
    std::lock_guard<std::mutex> lock(g_outputMutex);
    // The two streams are buffered apart. Flushing output first keeps the lines in order when both
    // go to one terminal or file.
    std::cout.flush();
    std::cerr << "kvhost: " << message.toStdString() << std::endl;
}

// An empty string means that the option was not given. For Addin, Host() then takes
// AddinLoader::DefaultPath().
struct Options
{
    QString Mode;
    QStringList CommandIds;
    QString Store;
    QString Answers;
    QString Addin;
    bool Windows = false;
    bool Trace = false;
    int Iterations = kDefaultIterations;
    int UploadWaitSeconds = kDefaultUploadWaitSeconds;
};

// Each option is accepted only in the modes it belongs to. A repeated option overwrites the
// earlier value, while command ids add up in the order given. On false, error is set and options
// may be partly filled, so the caller must not use them.
bool ParseOptions(int argc, char** argv, Options& options, QString& error)
{
    if (argc < 2)
    {
        error = QStringLiteral("no mode given (try: kvhost help)");
        return false;
    }
    options.Mode = QString::fromLocal8Bit(argv[1]);
    if (options.Mode == QLatin1String("--help") || options.Mode == QLatin1String("-h"))
        options.Mode = QStringLiteral("help");
    if (options.Mode != QLatin1String("help") && options.Mode != QLatin1String("commands") &&
        options.Mode != QLatin1String("run") && options.Mode != QLatin1String("hash-password"))
    {
        error = QStringLiteral("unknown mode \"%1\" (try: kvhost help)").arg(options.Mode);
        return false;
    }
    const bool run = options.Mode == QLatin1String("run");
    const bool loads = run || options.Mode == QLatin1String("commands");
    const bool hashes = options.Mode == QLatin1String("hash-password");

    for (int i = 2; i < argc; ++i)
    {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        // Returns before the checks for required arguments, so "run --help" works without a store.
        // Arguments to its left have already been checked, and a wrong one there is reported
        // instead.
        if (arg == QLatin1String("--help") || arg == QLatin1String("-h"))
        {
            options.Mode = QStringLiteral("help");
            return true;
        }
        // Steps i past the value, so the loop does not see it as an argument of its own. The next
        // argument is taken whatever it looks like: in "--store --help" the store is named
        // "--help".
        auto value = [&](QString& into) {
            if (i + 1 >= argc)
            {
                error = QStringLiteral("%1 needs a value").arg(arg);
                return false;
            }
            into = QString::fromLocal8Bit(argv[++i]);
            return true;
        };
        if (loads && arg == QLatin1String("--trace"))
            options.Trace = true;
        else if (loads && arg == QLatin1String("--addin"))
        {
            if (!value(options.Addin))
                return false;
        }
        else if (run && arg == QLatin1String("--store"))
        {
            if (!value(options.Store))
                return false;
        }
        else if (run && arg == QLatin1String("--answers"))
        {
            if (!value(options.Answers))
                return false;
        }
        else if (run && arg == QLatin1String("--windows"))
            options.Windows = true;
        else if (run && arg == QLatin1String("--upload-wait"))
        {
            QString text;
            if (!value(text))
                return false;
            // toInt() gives 0 for text that is not a number, and 0 is a valid wait here, so only
            // ok tells "0" from "30s".
            bool ok = false;
            options.UploadWaitSeconds = text.toInt(&ok);
            if (!ok || options.UploadWaitSeconds < 0 || options.UploadWaitSeconds > kMaxUploadWaitSeconds)
            {
                // The user's text is filled in last, so a "%1" typed in it is printed as it is and
                // not replaced.
                error = QStringLiteral("--upload-wait takes a whole number of seconds from 0 to %1, not \"%2\"")
                            .arg(kMaxUploadWaitSeconds)
                            .arg(text);
                return false;
            }
        }
        else if (hashes && arg == QLatin1String("--iterations"))
        {
            QString text;
            if (!value(text))
                return false;
            bool ok = false;
            options.Iterations = text.toInt(&ok);
            // ok is also false for a number too large for an int, so such input ends in the same
            // message.
            if (!ok || options.Iterations < wyd::sim::kMinPasswordIterations ||
                options.Iterations > wyd::sim::kMaxPasswordIterations)
            {
                error = QStringLiteral("--iterations takes a whole number from %1 to %2, not \"%3\"")
                            .arg(wyd::sim::kMinPasswordIterations)
                            .arg(wyd::sim::kMaxPasswordIterations)
                            .arg(text);
                return false;
            }
        }
        else if (run && !arg.startsWith(QLatin1Char('-')))
            options.CommandIds << arg;
        else
        {
            // Options of another mode end here too: "commands --store x" is refused at "--store".
            // Both texts go into one arg() call, so a "%2" in the first is not filled with the
            // second.
            error = QStringLiteral("%1 does not take \"%2\" (try: kvhost help)").arg(options.Mode, arg);
            return false;
        }
    }
    // Checked after the loop because ids and options may come in any order.
    if (run && options.CommandIds.isEmpty())
    {
        error = QStringLiteral("run needs at least one command id (kvhost commands lists them)");
        return false;
    }
    if (run && options.Store.isEmpty())
    {
        error = QStringLiteral("run needs --store STORE.json");
        return false;
    }
    return true;
}

// Needs neither the Qt application nor the add-in, so main() calls it directly and nothing is
// loaded.
int HashPassword(const Options& options)
{
    std::string line;
    if (!std::getline(std::cin, line))
    {
        PrintError(QStringLiteral("no password on standard input"));
        return kBadUse;
    }
    // Input with CRLF line ends leaves the "\r" behind after getline(); it would otherwise become
    // part of the password.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    if (line.empty())
    {
        PrintError(QStringLiteral("the password is empty"));
        return kBadUse;
    }
    // The line is read as UTF-8 whatever the locale, unlike the command line arguments, which are
    // decoded with the local encoding.
    const std::string entry =
        wyd::sim::Platform::MakePasswordEntry(QString::fromUtf8(line.c_str()).toStdWString(), options.Iterations);
    if (entry.empty())
    {
        PrintError(QStringLiteral("could not make a password entry"));
        return kRunFailed;
    }
    Print(entry);
    return 0;
}

// Whether an upload still waits for its report, as the host sees it: a
// publication was asked for, and no notification of an outcome (type 0 or 2)
// has come since. Looked at on every effect, so in the order they happen.
class UploadReports
{
public:
    // Compares the totals with those of the previous look. With 1 publication and 0 notifications
    // the upload becomes pending; when a notification of type 0 follows, the next look clears it.
    // Publications are handled first, so an outcome that arrived within the same look still clears
    // the flag. It is one flag, not a count: one outcome clears it however many publications came
    // before.
    void Look()
    {
        // Both lists are fetched before the lock is taken, so m_mutex is not held during calls
        // into the host.
        const std::size_t published = vorn::sim::Datasets::Publishes().size();
        const std::vector<vorn::sim::NotificationRecord> notifications = vorn::sim::Host::Notifications();
        std::lock_guard<std::mutex> lock(m_mutex);
        if (published > m_published)
            m_pending = true;
        // Starts after the notifications already handled, so an old outcome cannot clear a newer
        // upload. If the list has become shorter, the loop does nothing and the totals below start
        // from the new size.
        for (std::size_t i = m_notified; i < notifications.size(); ++i)
            if (notifications[i].Type == 0 || notifications[i].Type == 2)
                m_pending = false;
        m_published = published;
        m_notified = notifications.size();
    }

    bool Pending() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_pending;
    }

private:
    mutable std::mutex m_mutex;
    // The totals at the last look, not the number of uploads still open.
    std::size_t m_published = 0;
    std::size_t m_notified = 0;
    bool m_pending = false;
};

// Global because the effect sink set in Host() updates it while QuitWhenUploadsAreReported() reads
// it.
UploadReports g_uploadReports;

// After the last command: the event loop goes on while an upload waits for
// its report, so the add-in can post it, then quits.
void QuitWhenUploadsAreReported(int waitSeconds)
{
    // Must be called with the event loop running, as RunCommands() does from its timer: quit()
    // before exec() has no effect.
    if (!g_uploadReports.Pending() || waitSeconds <= 0)
    {
        QCoreApplication::quit();
        return;
    }
    Print(QStringLiteral("waiting for the upload's outcome (at most %1 s)").arg(waitSeconds));
    // The timer and what its handler captures must outlive this function, which returns at once.
    // Hence the heap object with qApp as parent, and captures by value.
    auto* poll = new QTimer(qApp);
    const QDeadlineTimer deadline(waitSeconds * 1000LL);
    QObject::connect(poll, &QTimer::timeout, [poll, deadline, waitSeconds] {
        // Read before the deadline is tested, so an outcome that arrives just as time runs out
        // still counts as reported. A timeout is only printed; it does not change the exit status.
        const bool reported = !g_uploadReports.Pending();
        if (!reported && !deadline.hasExpired())
            return;
        if (!reported)
            Print(QStringLiteral("no outcome of the upload within %1 s").arg(waitSeconds));
        // The timer is emitting the signal that runs this handler, so it must not be deleted on
        // the spot.
        poll->deleteLater();
        QCoreApplication::quit();
    });
    // Between the ticks, 20 ms apart, the event loop is free to deliver what the add-in posts.
    poll->start(20);
}

void ListCommands()
{
    for (const auto& [id, module] : vorn::sim::Host::RegisteredCommands())
        Print(vorn::sim::Utf8(id) + " " + vorn::sim::Utf8(module));
}

// The document the user works on: empty but for what a new host model has.
vorn::IDocument* PrepareHostDocument()
{
    vorn::IDocument* document = vorn::sim::Model::CreateDocument(L"模型");
    kv::sim::LevelsAndGrids::AddLevelType(document, L"标高");
    kv::sim::LevelsAndGrids::AddBuilding(document, L"建筑");
    vorn::sim::UiDocuments::Show(document);
    return document;
}

// One line about what the commands left in the document.
void PrintDocumentSummary(const vorn::IDocument* document)
{
    // The map sorts by kind, so the order in the line does not depend on the order of creation.
    // Kinds A, B, A give ", 2 A, 1 B".
    std::map<std::string, int> counts;
    for (const auto& created : kv::sim::Structures::Created(document))
        ++counts[created.Kind];
    QString line = QStringLiteral("document %1: %2 levels, %3 grids")
                       .arg(QString::fromStdWString(document->GetName()))
                       .arg(kv::sim::LevelsAndGrids::Levels(document).size())
                       .arg(kv::sim::LevelsAndGrids::Grids(document).size());
    for (const auto& [kind, count] : counts)
        line += QStringLiteral(", %1 %2").arg(count).arg(QString::fromStdString(kind));
    Print(line);
}

// Returns the exit status. The add-in must be loaded and the QApplication must exist, since the
// commands are looked up in the host's manager and run from the event loop.
int RunCommands(const Options& options, const kvhost::Answers& answers)
{
    vorn::ICommandManager* manager = vorn::ICommandManager::Get();
    // All ids are checked before anything runs, so a misspelled last id does not leave the earlier
    // commands done. A null manager ends here too: ParseOptions() guarantees at least one id, so
    // the uses of manager below need no test.
    for (const QString& id : options.CommandIds)
        if (!manager || !manager->GetCommand(id.toStdWString()))
        {
            PrintError(QStringLiteral("unknown command id \"%1\" (kvhost commands lists them)").arg(id));
            return kBadUse;
        }

    std::unique_ptr<kvhost::Autopilot> pilot;
    // Without --windows there is always a pilot, even with no answers file; its list of steps is
    // then empty. With --windows there is one only if --answers is given.
    if (!options.Windows || !options.Answers.isEmpty())
    {
        // Answers and pilot are in place before the document is made and the first command runs,
        // so the first dialog already finds them.
        vorn::sim::Host::ScriptMessageBoxAnswers(answers.HostMessageBoxes);
        pilot = std::make_unique<kvhost::Autopilot>(answers.Steps, [](const QString& line) { Print(line); });
        pilot->Start();
    }

    vorn::IDocument* document = PrepareHostDocument();

    // The host calls commands from its event loop, on the UI thread.
    bool allRan = true;
    // Fires once exec() has started. The captured references stay valid because exec() returns
    // within this function.
    QTimer::singleShot(0, [&] {
        for (const QString& id : options.CommandIds)
        {
            Print(QStringLiteral("run %1").arg(id));
            // Looked up again, since an earlier command may have changed the registrations after
            // the check above.
            vorn::ICommand* command = manager->GetCommand(id.toStdWString());
            if (!command)
            {
                Print(QStringLiteral("%1 is no longer registered").arg(id));
                allRan = false;
                continue;
            }
            // A disabled command is skipped and the rest still run, but the session ends with
            // kRunFailed.
            if (!command->IsEnabled())
            {
                Print(QStringLiteral("%1 is disabled").arg(id));
                allRan = false;
                continue;
            }
            // Nothing the call returns counts towards the exit status; "end" says only that it
            // came back.
            command->ExecuteCommand(vorn::CommandParameters());
            Print(QStringLiteral("end %1").arg(id));
        }
        // Has to be reached on every path through the loop: closing windows does not end the
        // session, so exec() would not return without it.
        QuitWhenUploadsAreReported(options.UploadWaitSeconds);
    });
    QCoreApplication::exec();
    // The document may have been closed during the session, so the pointer is checked before it is
    // used.
    if (vorn::sim::Model::IsDocument(document))
        PrintDocumentSummary(document);

    bool ok = allRan;
    if (pilot)
    {
        // Finish() stands on the left so that it runs, and prints its report, even when a command
        // has already failed.
        ok = pilot->Finish() && ok;
        // The test before the subtraction keeps the unsigned difference from wrapping. With 3
        // answers and 1 box asked, 2 are reported as unused.
        const std::size_t asked = vorn::sim::Host::MessageBoxes().size();
        if (asked < answers.HostMessageBoxes.size())
        {
            Print(QStringLiteral("autopilot: %1 of the host message box answers were not used")
                      .arg(answers.HostMessageBoxes.size() - asked));
            ok = false;
        }
    }
    return ok ? 0 : kRunFailed;
}

// Reads the files first, so a bad one ends the run before Qt starts. Then it sets up the
// application, main window and sinks, loads the add-in, does the work of the mode and takes
// everything down in the order that unloading needs.
int Host(int argc, char** argv, const Options& options)
{
    kvhost::Answers answers;
    if (!options.Answers.isEmpty())
    {
        QString error;
        if (!kvhost::LoadAnswers(options.Answers, answers, error))
        {
            PrintError(error);
            return kBadUse;
        }
    }
    if (!options.Store.isEmpty())
    {
        std::string error;
        // Turns the name back into the local encoding it was decoded from in ParseOptions().
        const std::string path = options.Store.toLocal8Bit().toStdString();
        if (!wyd::sim::Platform::LoadStore(path, error))
        {
            const QString message = QString::fromStdString(error);
            // The path is put in front only if the message does not name it yet.
            PrintError(message.contains(options.Store) ? message
                                                       : QStringLiteral("%1: %2").arg(options.Store, message));
            return kBadUse;
        }
        // Reads the store that LoadStore() has just made current, so it must come second.
        if (!kvhost::LoadStoreDatasets(error))
        {
            PrintError(QString::fromStdString(error));
            return kBadUse;
        }
    }

    // Qt picks its platform plugin while QApplication is constructed, so this must be set before.
    // It replaces a value from the environment, and applies to "commands" as well.
    if (!options.Windows)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Qt sees only the program name, so it does not interpret arguments meant for kvhost.
    // QApplication keeps a reference to this variable, which therefore has to live as long as app.
    int qtArgc = argc > 0 ? 1 : 0;
    // The offscreen platform says on every fixed-size dialog that it cannot
    // pass size hints on; that says nothing about the add-in.
    static const QtMessageHandler defaultHandler = qInstallMessageHandler(nullptr);
    // A message handler is a plain function pointer, so this lambda can capture nothing; it
    // reaches defaultHandler because that is static.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (message != QLatin1String("This plugin does not support propagateSizeHints()"))
            defaultHandler(type, context, message);
    });
    QApplication app(qtArgc, argv);
    // Closing the last dialog must not end the session: the host's own
    // window may be hidden.
    QApplication::setQuitOnLastWindowClosed(false);
    // The dialogs ask for a family that Linux lacks; map it to the CJK font.
    QFont::insertSubstitution(QStringLiteral("微软雅黑"), QStringLiteral("WenQuanYi Micro Hei"));
    // Offscreen, Qt's default is 12 pt; the add-in's fixed geometry is laid
    // out for the desktop host's 9 pt, which a user sees.
    if (QGuiApplication::platformName() == QLatin1String("offscreen"))
    {
        QFont font = QApplication::font();
        font.setPointSize(9);
        QApplication::setFont(font);
    }

    auto window = std::make_unique<vorn::sim::MainWindow>();
    vorn::sim::Host::SetMainWindow(window.get());
    if (options.Windows)
        window->show();

    const bool trace = options.Trace;
    vorn::sim::Host::SetEffectSink([trace](const std::string& line) {
        // Comes before the filter, so uploads are followed even when the line is not printed.
        g_uploadReports.Look();
        // rfind() with position 0 looks only at the start of the line, which makes it a prefix
        // test.
        if (!trace && (line.rfind("register ", 0) == 0 || line.rfind("unregister ", 0) == 0))
            return;
        Print(line);
    });

    // Without a usable key the add-in cannot remember the login: say why.
    kv::sim::HostStatus::SetCredentialKeyProblemSink([](const std::string& file, const std::string& reason) {
        PrintError(QStringLiteral("credential key %1 is not used: %2; the account and password are not remembered")
                       .arg(QString::fromLocal8Bit(file.c_str()), QString::fromStdString(reason)));
    });

    int status = 0;
    kvhost::AddinLoader addin;
    QString error;
    if (!addin.Load(options.Addin.isEmpty() ? kvhost::AddinLoader::DefaultPath() : options.Addin, error))
    {
        PrintError(error);
        // No return here: what was set up is taken down below in the same way as after a run.
        status = kBadUse;
    }
    else if (options.Mode == QLatin1String("commands"))
        ListCommands();
    else
        status = RunCommands(options, answers);

    // Nothing whose code lives in the add-in may outlive its unloading: the
    // host lets go of the close strategies, observers and datasets it holds.
    vorn::sim::UiDocuments::Reset();
    vorn::sim::Progress::Reset();
    vorn::sim::Datasets::Reset();
    window.reset();
    // Deleting one window may delete others in the list. Their QPointers then turn null, and
    // deleting null does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        windows << widget;
    for (const QPointer<QWidget>& widget : windows)
        delete widget.data();
    // The event loop has ended, so objects given to deleteLater() would still be waiting. Their
    // destructors may lie in the add-in and must run while it is loaded.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    addin.Unload();

    const auto left = vorn::sim::Host::RegisteredCommands();
    if (!left.empty())
    {
        // Their destructors are gone with the library: do not run them.
        for (const auto& [id, module] : left)
            PrintError(QStringLiteral("%1 (%2) is still registered after the add-in was unloaded")
                           .arg(QString::fromStdWString(id), QString::fromStdWString(module)));
        // _Exit() neither flushes the stdio buffers nor runs destructors, so they are flushed by
        // hand. This status replaces the one from the run, even if that was 0.
        std::fflush(nullptr);
        std::_Exit(kRunFailed);
    }
    // Cleared only after unloading, so that --trace also shows the unregistrations made by it.
    vorn::sim::Host::SetEffectSink(nullptr);
    kv::sim::HostStatus::SetCredentialKeyProblemSink(nullptr);
    return status;
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    QString error;
    if (!ParseOptions(argc, argv, options, error))
    {
        PrintError(error);
        return kBadUse;
    }
    if (options.Mode == QLatin1String("help"))
    {
        std::cout << kUsage;
        return 0;
    }
    if (options.Mode == QLatin1String("hash-password"))
        return HashPassword(options);
    // Gives a missing file a short message before anything is set up. Only "run" accepts --store,
    // so in "commands" the name is empty and the test is skipped.
    if (!options.Store.isEmpty() && !QFileInfo::exists(options.Store))
    {
        PrintError(QStringLiteral("%1: no such store file").arg(options.Store));
        return kBadUse;
    }
    return Host(argc, argv, options);
}
