// The kvhost program as a user runs it: a subprocess that loads the real
// add-in. It inherits this process's environment, so its settings and key
// go to the test's temporary home.

#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "TestHome.h"
#include "wyd/sim/Platform.h"

namespace {

// The one account of store.json. The sample stores have their own, so answers made for one store
// do not log in to another.
const QString kUser = QStringLiteral("tester");
const QString kPassword = QStringLiteral("Kv-pass 7");
// A complete output line, since most tests look it up with OutLines().contains, which compares
// whole lines. A change in how kvhost prints notifications shows up here first.
const QString kLoggedIn = QStringLiteral("notification (type 1) 登录协同平台成功!");
// The ids are spelled as the add-in registers them; a corrected spelling would be an unknown
// command id.
const QString kRvo = QStringLiteral("kvCollabrationRvoCmd");
const QString kOpen = QStringLiteral("kvCollabrationOpenCmd");

// What is left of a finished subprocess. A default Result counts as a failure, because no test
// expects status -1.
struct Result
{
    int Status = -1; // -1: crashed or did not finish
    QString Out;
    QString Err;

    // Both streams for a failure message, as the reason for a wrong status may be in either of
    // them.
    std::string Both() const { return ("stdout:\n" + Out + "\nstderr:\n" + Err).toStdString(); }
    // Empty lines are dropped, so positions in this list can be compared with each other but are
    // not line numbers of the raw output.
    QStringList OutLines() const { return Out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// Runs the program to its end and collects everything it printed. The default environment is read
// anew at each call, so variables this process has set by then reach the child.
Result Kvhost(const QStringList& arguments, const QByteArray& input = {},
              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(KVHOST_BIN), arguments);
    // A program that can't be started is a failure of its own; the returned Result keeps status -1
    // and empty output.
    if (!process.waitForStarted())
    {
        ADD_FAILURE() << "cannot start " << KVHOST_BIN;
        return {};
    }
    process.write(input);
    // Ends the child's standard input once the data is written. A mode that reads its input to the
    // end would otherwise wait for more.
    process.closeWriteChannel();
    Result run;
    // Two minutes, well above the ten seconds of the in-process guard, since a run may load the
    // add-in, hash a password and import a project.
    if (!process.waitForFinished(120000))
    {
        process.kill();
        // Waits again after the kill, so that the process is gone and its last output is in before
        // the pipes are read.
        process.waitForFinished();
        ADD_FAILURE() << "kvhost did not finish: " << arguments.join(QLatin1Char(' ')).toStdString();
    }
    else if (process.exitStatus() == QProcess::NormalExit)
        run.Status = process.exitCode();
    // Read after a timeout or a crash as well: the partial output then often shows how far the run
    // got. Status stays -1 in both cases, as only a normal exit sets it.
    run.Out = QString::fromUtf8(process.readAllStandardOutput());
    run.Err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// The sample project with its demo account hashed in few iterations: the
// sample's own hash costs many seconds a login under the sanitizers, where
// every allocation of the hash records its whole stack.
nlohmann::ordered_json QuickSampleStore()
{
    QFile sample(QStringLiteral(KV_SAMPLES_DIR "/store.json"));
    EXPECT_TRUE(sample.open(QIODevice::ReadOnly));
    // The ordered variant keeps the fields in the order of the sample, so the copy differs from it
    // in the password entries alone.
    nlohmann::ordered_json store = nlohmann::ordered_json::parse(sample.readAll().toStdString());
    // Every account gets the same password, the one that SampleAnswers types. MakePasswordEntry
    // returns JSON as text, so it is parsed to become an object in the store and not a quoted
    // string.
    for (auto& account : store["accounts"])
        account["password"] =
            nlohmann::ordered_json::parse(wyd::sim::Platform::MakePasswordEntry(L"demo123", 1000));
    return store;
}

QString StoreJson(const std::wstring& password)
{
    // A thousand iterations keep each login quick; the count is stored in the entry itself, so the
    // store accepts entries with different counts.
    const std::string entry = wyd::sim::Platform::MakePasswordEntry(password, 1000);
    // Reported here because parsing an empty text throws, and the exception alone would not say
    // where it came from.
    EXPECT_FALSE(entry.empty());
    // The braces decide the shape: a list of pairs that start with a string becomes an object, and
    // the extra pair of braces around it makes the array. So accounts is a list with one account,
    // holding user and password.
    nlohmann::json store = {
        {"version", 1}, {"accounts", {{{"user", kUser.toStdString()}, {"password", nlohmann::json::parse(entry)}}}}};
    return QString::fromStdString(store.dump());
}

// Base of the fixtures that start kvhost. GoogleTest runs the suite setup once for each derived
// fixture too, so every suite gets a fresh folder with the same three stores, and files written by
// one suite are gone in the next.
class KvhostTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(s_dir->isValid());
        Write(QStringLiteral("store.json"), StoreJson(kPassword.toStdWString()));
        // Cut off in the middle on purpose, for the BrokenStore case.
        Write(QStringLiteral("broken.json"), QStringLiteral("{\"version\": 1, "));
        Write(QStringLiteral("sample.json"), QString::fromStdString(QuickSampleStore().dump()));
    }

    // Deletes the folder with all files in it, and does so before the static objects of the
    // program are destroyed.
    static void TearDownTestSuite() { s_dir.reset(); }

    // Every run starts without a remembered login.
    void SetUp() override { ForgetLogin(); }

    // Removes the settings folder with everything in it, so TestHome must point to the temporary
    // home and never to a real one. A folder that doesn't exist yet is no error.
    static void ForgetLogin() { QDir(kvtest::TestHome() + QStringLiteral("/.config/Veltor")).removeRecursively(); }

    // Builds the name only; the file need not exist, which the cases with missing files make use
    // of.
    static QString Path(const QString& name) { return s_dir->filePath(name); }

    // Replaces a file of the same name. The data is flushed when the QFile goes out of scope on
    // return, so a subprocess started afterwards reads it complete.
    static QString Write(const QString& name, const QString& text)
    {
        QFile file(Path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text.toUtf8());
        return file.fileName();
    }

    // Each call overwrites the same answers.json, so build the answers for the run that comes next
    // and don't keep two sets. The extra text follows the steps directly and must begin with its
    // own comma.
    static QString Answers(const QString& steps, const QString& extra = {})
    {
        // Both texts go in with one call of arg, so a percent sign and digit inside the steps are
        // not taken for a place to fill. Two chained calls would not have that property.
        return Write(QStringLiteral("answers.json"), QStringLiteral("{\"steps\": %1%2}").arg(steps, extra));
    }

    // After the login a command asks for its project; these runs decline.
    static QString DeclineProjects()
    {
        const QString decline = QStringLiteral(
            R"({"dialog": "KvCollabrationProjectSelDlg", "optional": true, "actions": [{"close": true}]})");
        // Two copies, one for each command in the runs with two. Both are optional, so a run that
        // asks once or not at all still succeeds. The result has no brackets and fits into a
        // longer list.
        return decline + QStringLiteral(", ") + decline;
    }

    // The login followed by the declining steps, as a complete array. Account and password are put
    // between JSON quotes as they are, so they must not need escaping.
    static QString LoginSteps(const QString& password)
    {
        return QStringLiteral(R"([{"dialog": "KvCollaborationLoginForm", "actions": [
            {"type": {"lineEdit_account": "%1", "lineEdit_password": "%2"}}, {"press": "pushButton_Ok"}]}, %3])")
            .arg(kUser, password, DeclineProjects());
    }

    static Result RunCommands(const QStringList& ids, const QString& answers = {},
                              const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        QStringList arguments{QStringLiteral("run")};
        arguments << ids << QStringLiteral("--store") << Path(QStringLiteral("store.json"));
        // An empty path leaves the option out altogether, which is how NoAnswers runs the
        // autopilot without any steps.
        if (!answers.isEmpty())
            arguments << QStringLiteral("--answers") << answers;
        return Kvhost(arguments, {}, environment);
    }

    static std::unique_ptr<QTemporaryDir> s_dir;
};

std::unique_ptr<QTemporaryDir> KvhostTest::s_dir;

// The whole list is compared, so any extra line of output fails as well. A command added to the
// add-in has to be added here, in the trace test below and in ExpectUnloaded.
TEST_F(KvhostTest, CommandsListsTheAddinCommandsInRegistrationOrder)
{
    const Result run = Kvhost({QStringLiteral("commands")});
    EXPECT_EQ(run.Status, 0) << run.Both();
    EXPECT_EQ(run.OutLines(), (QStringList{QStringLiteral("kvCollabrationRvoCmd KvUiCollaboration"),
                                           QStringLiteral("kvCollabrationOpenCmd KvUiCollaboration"),
                                           QStringLiteral("kvCollabrationUploadCmd KvUiCollaboration")}))
        << run.Both();
}

// Nine lines in three groups: three registrations while loading, the plain listing, then three
// removals with the last registered first. The order across the groups shows that the add-in stays
// loaded while the commands are listed.
TEST_F(KvhostTest, TraceShowsRegistrationAtLoadAndUnregistrationInReverseAtUnload)
{
    const Result run = Kvhost({QStringLiteral("commands"), QStringLiteral("--trace")});
    EXPECT_EQ(run.Status, 0) << run.Both();
    EXPECT_EQ(run.OutLines(), (QStringList{QStringLiteral("register kvCollabrationRvoCmd (KvUiCollaboration)"),
                                           QStringLiteral("register kvCollabrationOpenCmd (KvUiCollaboration)"),
                                           QStringLiteral("register kvCollabrationUploadCmd (KvUiCollaboration)"),
                                           QStringLiteral("kvCollabrationRvoCmd KvUiCollaboration"),
                                           QStringLiteral("kvCollabrationOpenCmd KvUiCollaboration"),
                                           QStringLiteral("kvCollabrationUploadCmd KvUiCollaboration"),
                                           QStringLiteral("unregister kvCollabrationUploadCmd (KvUiCollaboration)"),
                                           QStringLiteral("unregister kvCollabrationOpenCmd (KvUiCollaboration)"),
                                           QStringLiteral("unregister kvCollabrationRvoCmd (KvUiCollaboration)")}))
        << run.Both();
}

struct BadUse
{
    // Also the end of the test name, so letters, digits and underscores only.
    const char* Name;
    QStringList Arguments; // "{dir}" stands for the suite's folder
    const char* Message;
};

void PrintTo(const BadUse& c, std::ostream* os) { *os << c.Name; }

class KvhostBadUseTest : public KvhostTest, public ::testing::WithParamInterface<BadUse>
{
};

// Status 2 stands for a run refused before it began, unlike status 1, which KvhostFailTest expects
// from a run that went wrong on the way.
TEST_P(KvhostBadUseTest, ExitsWithStatusTwoAndSaysWhy)
{
    // Written for each case although just one of them names it.
    Write(QStringLiteral("unknown-action.json"),
          QStringLiteral(R"({"steps": [{"dialog": "KvCollaborationLoginForm", "actions": [{"presss": "x"}]}]})"));
    QStringList arguments;
    // Taken by value because replace changes the string in place and the parameters are const.
    // "{dir}/store.json" becomes the path of the store in the suite's folder.
    for (QString argument : GetParam().Arguments)
        arguments << argument.replace(QStringLiteral("{dir}"), s_dir->path());

    const Result run = Kvhost(arguments);
    EXPECT_EQ(run.Status, 2) << run.Both();
    EXPECT_TRUE(run.Err.contains(QString::fromUtf8(GetParam().Message))) << run.Both();
    // kvhost prints "run" and the id before each command, so this prefix anywhere in the output
    // would mean that a command was started.
    EXPECT_FALSE(run.Out.contains(QStringLiteral("run kv"))) << "nothing may run: " << run.Both();
}

// The folder can't be written into the cases directly: they are made before the suite setup
// creates it.
const QString kStoreArg = QStringLiteral("{dir}/store.json");

// Two cases look alike but differ: --verbose is known to no mode, while --store belongs to run and
// must still be refused by commands. NotAnAddin names a file that exists but is no library, so
// loading it has to fail with a message and not just the check for the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, KvhostBadUseTest,
    ::testing::Values(
        BadUse{"NoMode", {}, "no mode given"}, BadUse{"UnknownMode", {"launch"}, "unknown mode \"launch\""},
        BadUse{"UnknownOption", {"commands", "--verbose"}, "\"--verbose\""},
        BadUse{"OptionOfAnotherMode", {"commands", "--store", kStoreArg}, "\"--store\""},
        BadUse{"NoCommandId", {"run", "--store", kStoreArg}, "at least one command id"},
        BadUse{"NoStore", {"run", "kvCollabrationRvoCmd"}, "--store"},
        BadUse{"StoreWithoutValue", {"run", "kvCollabrationRvoCmd", "--store"}, "--store needs a value"},
        BadUse{"MissingStore", {"run", "kvCollabrationRvoCmd", "--store", "{dir}/missing.json"}, "missing.json"},
        BadUse{"BrokenStore", {"run", "kvCollabrationRvoCmd", "--store", "{dir}/broken.json"}, "broken.json"},
        BadUse{"UnknownCommandId", {"run", "kvNoSuchCmd", "--store", kStoreArg}, "unknown command id \"kvNoSuchCmd\""},
        BadUse{"MissingAnswers",
               {"run", "kvCollabrationRvoCmd", "--store", kStoreArg, "--answers", "{dir}/none.json"},
               "none.json"},
        BadUse{"AnswersWithUnknownAction",
               {"run", "kvCollabrationRvoCmd", "--store", kStoreArg, "--answers", "{dir}/unknown-action.json"},
               "unknown-action.json: steps[0].actions[0].presss: unknown action"},
        BadUse{"MissingAddin", {"commands", "--addin", "{dir}/libNothing.so"}, "libNothing.so"},
        BadUse{"NotAnAddin", {"commands", "--addin", "{dir}/store.json"}, "store.json"},
        BadUse{"BadIterations", {"hash-password", "--iterations", "0"}, "--iterations"},
        BadUse{"BadUploadWait",
               {"run", "kvCollabrationUploadCmd", "--store", kStoreArg, "--upload-wait", "-1"},
               "--upload-wait takes a whole number of seconds"}),
    [](const ::testing::TestParamInfo<BadUse>& info) { return std::string(info.param.Name); });

// Answers files a user may get wrong: each one ends kvhost with status 2 and a
// message naming the file and the place, before anything runs.
struct BadAnswersFile
{
    const char* Name;
    // A std::string and not a character pointer, because one case holds a NUL byte in the middle
    // and a pointer would end there.
    std::string Text;
    std::string Message;   // follows "<file>: "
    const char* Path = {}; // instead of a file with Text; "{dir}" is the suite's folder
};

void PrintTo(const BadAnswersFile& c, std::ostream* os) { *os << c.Name; }

class KvhostBadAnswersTest : public KvhostTest, public ::testing::WithParamInterface<BadAnswersFile>
{
};

TEST_P(KvhostBadAnswersTest, ExitsWithStatusTwoNamingFileAndPlace)
{
    const BadAnswersFile& c = GetParam();
    QString path = QString::fromUtf8(c.Path ? c.Path : "");
    path.replace(QStringLiteral("{dir}"), s_dir->path());
    if (!c.Path)
    {
        path = Path(QString::fromUtf8(c.Name) + QStringLiteral(".json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Written as raw bytes with an explicit size, not through Write: that helper takes a
        // QString, and the invalid UTF-8 byte of one case would not survive the conversion.
        file.write(c.Text.data(), static_cast<qint64>(c.Text.size()));
    }

    const Result run = RunCommands({kRvo}, path);
    EXPECT_EQ(run.Status, 2) << run.Both();
    EXPECT_TRUE(run.Err.contains(path + QStringLiteral(": ") + QString::fromStdString(c.Message))) << run.Both();
    // Some cases hold half a million characters or more. Quoting the offending text in the message
    // would pass the other checks but not this one.
    EXPECT_LT(run.Err.size(), 1000) << "a message, not the file: " << run.Both();
    EXPECT_FALSE(run.Out.contains(QStringLiteral("run kv"))) << "nothing may run: " << run.Both();
}

// Nested(2) gives {"_n": [[]]}. With 40 arrays the object is level 1, the array at _n level 2 and
// each [0] adds one, so the path with 31 of them is level 33, the first one refused.
std::string Nested(int depth) { return "{\"_n\": " + std::string(depth, '[') + std::string(depth, ']') + "}"; }

std::string Repeated(const std::string& text, int count)
{
    std::string all;
    for (int i = 0; i < count; ++i)
        all += text;
    return all;
}

// ManyValues(3) gives {"_n": [0,0,0]}. The object and the array count as values too, so element i
// is value i + 3, and _n[99998] is number 100001, the first beyond the limit.
std::string ManyValues(int count) { return "{\"_n\": [0" + Repeated(",0", count - 1) + "]}"; }

using namespace std::string_literals;

// Columns count from 1 and point at the first bad place. {"steps": []} has 13 characters, so the
// NUL byte is in column 14; the unterminated text begins in column 9 and has 500000 characters, so
// its end is column 500009. TooLarge is two bytes over the limit. /dev/zero never ends, so the
// reader has to stop at the limit and can't read the file whole first.
INSTANTIATE_TEST_SUITE_P(
    Cases, KvhostBadAnswersTest,
    ::testing::Values(
        BadAnswersFile{"HugeNumberInANote", R"({"_n": 1e400})", "_n: number too large for a double"},
        BadAnswersFile{"HugeMessageBoxAnswer", R"({"hostMessageBoxes": [2, -1e400]})",
                       "hostMessageBoxes[1]: number too large for a double"},
        BadAnswersFile{"CancelAtOf400Digits",
                       R"({"steps": [{"dialog": "QProgressDialog", "actions": [{"cancelAt": )" + std::string(400, '9') +
                           "}]}]}",
                       "steps[0].actions[0].cancelAt: number too large for a double"},
        BadAnswersFile{"CancelAtBeyondAnInt",
                       R"({"steps": [{"dialog": "QProgressDialog", "actions": [{"cancelAt": 2147483648}]}]})",
                       "steps[0].actions[0].cancelAt: number out of range"},
        BadAnswersFile{"TopFieldTwice", R"({"steps": [], "hostMessageBoxes": [], "steps": []})",
                       "steps: field given twice"},
        BadAnswersFile{"TypedFieldTwice",
                       R"({"steps": [{"dialog": "D", "actions": [{"type": {"a": "x", "a": "y"}}]}]})",
                       "steps[0].actions[0].type.a: field given twice"},
        BadAnswersFile{"NoteTwice", R"({"_n": 1, "_n": 2})", "_n: field given twice"},
        BadAnswersFile{"NestedTooDeep", Nested(40), "_n" + Repeated("[0]", 31) + ": nested deeper than 32 levels"},
        BadAnswersFile{"TooManyValues", ManyValues(100001), "_n[99998]: more than 100000 values"},
        BadAnswersFile{"TooLarge", "{}" + std::string(1024 * 1024, ' '), "larger than 1048576 bytes"},
        BadAnswersFile{"TextAfterANulByte", "{\"steps\": []}\0{\"steps\": 5"s, "line 1, column 14: a NUL byte"},
        BadAnswersFile{"SyntaxErrorOnLineTwo", "{\"steps\": [\n  {\"dialog\": \"D\",}\n]}",
                       "line 2, column 18: not valid JSON"},
        BadAnswersFile{"Empty", "", "line 1, column 1: not valid JSON"},
        BadAnswersFile{"UnterminatedLongText", "{\"_n\": \"" + std::string(500000, 'x'),
                       "line 1, column 500009: not valid JSON"},
        BadAnswersFile{"BrokenUtf8", "{\"_n\": \"\xff\"}", "line 1, column 9: not valid JSON"},
        BadAnswersFile{"NotAnObject", "[]", "(top): expected an object"},
        BadAnswersFile{"AFolder", {}, "is a folder, not an answers file", "{dir}"},
        BadAnswersFile{"EndlessZeros", {}, "larger than 1048576 bytes", "/dev/zero"},
        BadAnswersFile{"Missing", {}, "cannot open the answers file", "{dir}/none.json"}),
    [](const ::testing::TestParamInfo<BadAnswersFile>& info) { return std::string(info.param.Name); });

// A complete login through the real form, then the declined project. The settings file looked for
// at the end has a backslash in its name; it is a character of the name there and not a folder
// separator.
TEST_F(KvhostTest, AutopilotLogsInWithoutShowingThePassword)
{
    const Result run = RunCommands({kRvo}, Answers(LoginSteps(kPassword)));

    EXPECT_EQ(run.Status, 0) << run.Both();
    EXPECT_TRUE(run.OutLines().contains(kLoggedIn)) << run.Both();
    EXPECT_TRUE(
        run.Out.contains(QStringLiteral("autopilot: KvCollaborationLoginForm: type lineEdit_account \"tester\"")))
        << run.Both();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("autopilot: KvCollaborationLoginForm: type lineEdit_password ***")))
        << run.Both();
    // Both streams are searched for the whole password, so neither the autopilot's log nor an
    // error message may repeat it.
    EXPECT_FALSE(run.Out.contains(kPassword) || run.Err.contains(kPassword)) << run.Both();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("credential key"))) << "the key is usable: " << run.Both();
    // The remembered login went to the temporary home.
    EXPECT_TRUE(QFileInfo::exists(kvtest::TestHome() + QStringLiteral("/.config/Veltor/KAVELIN\\Collaboration.conf")));
}

TEST_F(KvhostTest, HashPasswordMakesAnEntryTheStoreAccepts)
{
    // The password arrives on standard input with a newline, as from a terminal. The login further
    // down types it without one, so the newline must not have been hashed. 1200 differs from the
    // default and from the count the helpers use, so the option has to take effect.
    const Result hashed = Kvhost(
        {QStringLiteral("hash-password"), QStringLiteral("--iterations"), QStringLiteral("1200")}, "another pass\n");
    ASSERT_EQ(hashed.Status, 0) << hashed.Both();
    // parse throws on anything after the JSON value, so the entry must be all that standard output
    // holds.
    const nlohmann::json entry = nlohmann::json::parse(hashed.Out.toStdString());
    EXPECT_EQ(entry.at("iterations"), 1200);
    EXPECT_FALSE(hashed.Out.contains(QStringLiteral("another pass")));

    nlohmann::json store = {{"version", 1}, {"accounts", {{{"user", kUser.toStdString()}, {"password", entry}}}}};
    const QString storePath = Write(QStringLiteral("hashed-store.json"), QString::fromStdString(store.dump()));
    // Calls Kvhost directly, because RunCommands always passes the suite's own store.json.
    const Result run = Kvhost({QStringLiteral("run"), kRvo, QStringLiteral("--store"), storePath,
                               QStringLiteral("--answers"), Answers(LoginSteps(QStringLiteral("another pass")))});
    EXPECT_EQ(run.Status, 0) << run.Both();
    EXPECT_TRUE(run.OutLines().contains(kLoggedIn)) << run.Both();
}

TEST_F(KvhostTest, HashPasswordTakesSixHundredThousandIterationsByDefault)
{
    const Result hashed = Kvhost({QStringLiteral("hash-password")}, "demo123\n");
    ASSERT_EQ(hashed.Status, 0) << hashed.Both();
    // Only the count is read from the entry. A login with it would have to repeat all the
    // iterations.
    EXPECT_EQ(nlohmann::json::parse(hashed.Out.toStdString()).at("iterations"), 600000) << hashed.Both();
}

// The sample project with its demo answers, as the demo runs it.
TEST_F(KvhostTest, TheSampleProjectImportsWithTheDemoAccount)
{
    // Uses the sample files themselves and not the quicker copy, so this run pays for the sample's
    // own hash. A change to either sample file can change what is expected here.
    const Result run =
        Kvhost({QStringLiteral("run"), kRvo, QStringLiteral("--store"), QStringLiteral(KV_SAMPLES_DIR "/store.json"),
                QStringLiteral("--answers"), QStringLiteral(KV_SAMPLES_DIR "/demo-answers.json")});
    EXPECT_EQ(run.Status, 0) << run.Both();
    EXPECT_TRUE(run.OutLines().contains(kLoggedIn)) << run.Both();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("document 模型: 2 levels, 4 grids"))) << run.Both();
}

class KvhostHelpTest : public KvhostTest, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(KvhostHelpTest, EveryModePrintsTheUsageAndSucceeds)
{
    QStringList arguments;
    // Split at single spaces, so a case can't hold an argument with a space in it.
    for (const QString& argument : QString::fromUtf8(GetParam()).split(QLatin1Char(' ')))
        arguments << argument;
    const Result run = Kvhost(arguments);
    EXPECT_EQ(run.Status, 0) << run.Both();
    EXPECT_TRUE(run.Out.startsWith(QStringLiteral("usage:\n"))) << run.Both();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("kvhost hash-password [--iterations N]"))) << run.Both();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("--upload-wait SECONDS"))) << run.Both();
    // Help that was asked for is no error, so nothing may go to standard error.
    EXPECT_TRUE(run.Err.isEmpty()) << run.Both();
}

// The last case gives no --store, which alone would end with status 2, as NoStore shows. Asking
// for help has to win over that check.
INSTANTIATE_TEST_SUITE_P(Modes, KvhostHelpTest,
                         ::testing::Values("help", "--help", "hash-password --help", "commands --help",
                                           "run kvCollabrationUploadCmd -h"));

TEST_F(KvhostTest, HashPasswordNeedsAPassword)
{
    // The input is closed without a byte, so the read ends at once and the program must not go on
    // to hash an empty password.
    const Result run = Kvhost({QStringLiteral("hash-password")}, "");
    EXPECT_EQ(run.Status, 2) << run.Both();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("no password"))) << run.Both();
}

// The login goes on without a usable key, but the user learns once why the
// account is not remembered.
TEST_F(KvhostTest, AnUnusableKeyFileIsToldOnceWithFileAndReason)
{
    struct Case
    {
        const char* Name;
        // Puts something unusable where the key belongs. An ASSERT inside returns from the
        // function alone, so the loop still goes on to run kvhost after a failed preparation.
        std::function<void(const QString& key)> Make;
        QString Reason;
    };
    const Case cases[] = {
        {"folder", [](const QString& key) { ASSERT_TRUE(QDir().mkpath(key)); }, QStringLiteral("it is a folder")},
        {"open-to-others",
         [](const QString& key) {
             // Only the parent folders are made here; in the other case the key path itself
             // becomes a folder.
             ASSERT_TRUE(QDir().mkpath(QFileInfo(key).path()));
             QFile file(key);
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write(QByteArray(32, 'k'));
             file.close();
             // Owner read and write are 0600 and read for others adds 0004, which gives the mode
             // 0604 in the expected message. Set after writing, so it doesn't depend on the umask.
             ASSERT_TRUE(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther));
         },
         QStringLiteral("others may use it (mode 0604")},
    };
    for (const Case& c : cases)
    {
        // SetUp runs once for the test, not once for each case, so the second case needs its own
        // clean start.
        ForgetLogin();
        // Each case has its own data folder, as the first puts a folder in the place where the
        // second needs a file.
        const QString data = Path(QStringLiteral("data-%1").arg(QString::fromUtf8(c.Name)));
        const QString key = data + QStringLiteral("/kvhost/credential.key");
        c.Make(key);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Given to the child alone; the environment of the test process stays as it is for the
        // tests that follow.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), data);

        const Result run = RunCommands({kRvo}, Answers(LoginSteps(kPassword)), environment);
        EXPECT_EQ(run.Status, 0) << c.Name << "\n" << run.Both();
        EXPECT_TRUE(run.OutLines().contains(kLoggedIn)) << c.Name << "\n" << run.Both();
        // Counted in the whole error output, so a second message about the key fails even if it is
        // worded differently.
        EXPECT_EQ(run.Err.count(QStringLiteral("credential key")), 1) << c.Name << "\n" << run.Both();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("kvhost: credential key %1 is not used: %2").arg(key, c.Reason)))
            << c.Name << "\n"
            << run.Both();
        // kvhost must neither delete nor replace what it can't use.
        EXPECT_TRUE(QFileInfo(key).exists()) << "left as it is: " << c.Name;
    }
}

TEST_F(KvhostTest, TwoCommandsInOneRunLogInOnce)
{
    const Result run = RunCommands({kRvo, kOpen}, Answers(LoginSteps(kPassword)));

    EXPECT_EQ(run.Status, 0) << run.Both();
    EXPECT_EQ(run.OutLines().count(kLoggedIn), 1) << run.Both();
    const QStringList lines = run.OutLines();
    // indexOf gives -1 for a line that isn't there. The count above rules that out for the login,
    // and a missing run line would make this comparison fail, so the check can't pass by accident.
    EXPECT_LT(lines.indexOf(kLoggedIn), lines.indexOf(QStringLiteral("run kvCollabrationOpenCmd"))) << run.Both();
    EXPECT_TRUE(lines.contains(QStringLiteral("end kvCollabrationOpenCmd"))) << run.Both();
}

TEST_F(KvhostTest, AWrongPasswordCanBeFollowedByAnotherTry)
{
    // Opens the array and ends with a comma; the retry below closes it. Each half is invalid JSON
    // by itself.
    const QString wrong = QStringLiteral(R"([{"dialog": "KvCollaborationLoginForm", "actions": [
        {"type": {"lineEdit_account": "tester", "lineEdit_password": "wrong"}}, {"press": "pushButton_Ok"}]},)");
    // The form stays open after the wrong password and the second step for it carries on there.
    // Only the password is typed again, since the account is still in its field, and Return takes
    // the place of the button.
    const QString retry = QStringLiteral(R"({"dialog": "KvCollaborationLoginForm", "actions": [
        {"type": {"lineEdit_password": "%1"}}, {"key": "Return"}]}, %2])")
                              .arg(kPassword, DeclineProjects());

    const Result run = RunCommands({kRvo}, Answers(wrong + retry));
    EXPECT_EQ(run.Status, 0) << run.Both();
    EXPECT_EQ(run.OutLines().count(kLoggedIn), 1) << run.Both();
}

struct Dismissal
{
    const char* Name;
    const char* Action;
};

void PrintTo(const Dismissal& c, std::ostream* os) { *os << c.Name; }

class KvhostCancelTest : public KvhostTest, public ::testing::WithParamInterface<Dismissal>
{
};

// There is no step for the project dialog: without a login it must not appear, and if it did, it
// would be unanswered and the run would not end with status 0.
TEST_P(KvhostCancelTest, ACancelledLoginEndsTheCommandWithoutLoggingIn)
{
    const Result run =
        RunCommands({kRvo}, Answers(QStringLiteral(R"([{"dialog": "KvCollaborationLoginForm", "actions": [%1]}])")
                                        .arg(QString::fromUtf8(GetParam().Action))));

    // The command ran to its end; it just did not log in.
    EXPECT_EQ(run.Status, 0) << run.Both();
    EXPECT_FALSE(run.Out.contains(kLoggedIn)) << run.Both();
    EXPECT_TRUE(run.OutLines().contains(QStringLiteral("end kvCollabrationRvoCmd"))) << run.Both();
}

INSTANTIATE_TEST_SUITE_P(Ways, KvhostCancelTest,
                         ::testing::Values(Dismissal{"CloseButton", R"({"press": "pushButton_close"})"},
                                           Dismissal{"EscapeKey", R"({"key": "Escape"})"},
                                           Dismissal{"CloseWindow", R"({"close": true})"}),
                         [](const ::testing::TestParamInfo<Dismissal>& info) { return std::string(info.param.Name); });

struct Failing
{
    const char* Name;
    const char* Steps;   // null: no answers file
    const char* Extra;   // more top-level fields of the answers file
    const char* Printed; // what the output must say
};

void PrintTo(const Failing& c, std::ostream* os) { *os << c.Name; }

class KvhostFailTest : public KvhostTest, public ::testing::WithParamInterface<Failing>
{
};

// Status 1 means that the commands ran but the dialogs did not go as the answers said. The end
// line must be there too, so the autopilot has to close what it can't answer.
TEST_P(KvhostFailTest, ARunThatDoesNotGoAsAnsweredFails)
{
    const Failing& c = GetParam();
    // Cuts the outer brackets off the login steps, so that "{login}" can stand as one entry in a
    // longer array. It expands to three steps: the login and two optional ones.
    const QString steps =
        c.Steps ? QString::fromUtf8(c.Steps).replace(QStringLiteral("{login}"), LoginSteps(kPassword).mid(1).chopped(1))
                : QString();
    // Without steps the path is empty, so kvhost gets no answers option at all, not an empty file.
    const Result run = RunCommands({kRvo}, c.Steps ? Answers(steps, QString::fromUtf8(c.Extra)) : QString());

    EXPECT_EQ(run.Status, 1) << run.Both();
    EXPECT_TRUE(run.Out.contains(QString::fromUtf8(c.Printed))) << run.Both();
    EXPECT_TRUE(run.OutLines().contains(QStringLiteral("end kvCollabrationRvoCmd"))) << "no hang: " << run.Both();
}

// In DialogLeftOpen the wrong password keeps the form open and no second step follows. UnusedStep
// gives no step number in its text, because {login} counts as three and the number would change
// with it. The extra field of the last case begins with a comma, as Answers needs.
INSTANTIATE_TEST_SUITE_P(
    Cases, KvhostFailTest,
    ::testing::Values(Failing{"NoAnswers", nullptr, "", "autopilot: unanswered dialog KvCollaborationLoginForm"},
                      Failing{"StepsForAnotherDialog", R"([{"dialog": "KvCollabrationProjectSelDlg", "actions": []}])",
                              "", "autopilot: unanswered dialog KvCollaborationLoginForm"},
                      Failing{"DialogLeftOpen", R"([{"dialog": "KvCollaborationLoginForm", "actions": [
                    {"type": {"lineEdit_account": "tester", "lineEdit_password": "wrong"}},
                    {"press": "pushButton_Ok"}]}])",
                              "", "still open after its step"},
                      Failing{"UnusedStep", R"([{login}, {"dialog": "QMessageBox", "actions": []}])", "",
                              "(QMessageBox) was not used"},
                      Failing{"UnusedHostMessageBoxAnswer", R"([{login}])", R"(, "hostMessageBoxes": [1])",
                              "1 of the host message box answers were not used"}),
    [](const ::testing::TestParamInfo<Failing>& info) { return std::string(info.param.Name); });

class KvhostUploadTest : public KvhostTest
{
protected:
    // The sample project as a new user runs it: log in, open the work unit,
    // save and submit it. Runs with --trace; more arguments follow.
    static Result OpenThenUpload(const QString& answers, const QStringList& more = {})
    {
        // Both commands run in one process, open before upload, so the upload finds the work unit
        // that was opened. Extra arguments go to the end.
        return Kvhost(QStringList{QStringLiteral("run"), kOpen, QStringLiteral("kvCollabrationUploadCmd"),
                                  QStringLiteral("--store"), Path(QStringLiteral("sample.json")),
                                  QStringLiteral("--answers"), answers, QStringLiteral("--trace")} +
                      more);
    }

    static QString SampleAnswers()
    {
        // Neither step is optional, so both dialogs have to appear, and a single login must do for
        // the two commands.
        return Answers(QStringLiteral(R"([
            {"dialog": "KvCollaborationLoginForm", "actions": [
                {"type": {"lineEdit_account": "demo", "lineEdit_password": "demo123"}}, {"press": "pushButton_Ok"}]},
            {"dialog": "KvCollabrationProjectSelDlg", "actions": [{"press": "okButton"}]}])"));
    }

    // The add-in was unloaded: its commands went, the last registered first.
    static void ExpectUnloaded(const Result& run)
    {
        // The last three lines of standard output must be the removals, so nothing may be printed
        // there after the unloading, a late notification included.
        const QStringList lines = run.OutLines();
        EXPECT_EQ(lines.mid(lines.size() - 3),
                  (QStringList{QStringLiteral("unregister kvCollabrationUploadCmd (KvUiCollaboration)"),
                               QStringLiteral("unregister kvCollabrationOpenCmd (KvUiCollaboration)"),
                               QStringLiteral("unregister kvCollabrationRvoCmd (KvUiCollaboration)")}))
            << run.Both();
        EXPECT_FALSE(run.Err.contains(QStringLiteral("still registered"))) << run.Both();
    }
};

// kvhost stays until the upload's outcome is shown, then unloads the add-in;
// every time, whenever the waiting thread ends.
TEST_F(KvhostUploadTest, OpenThenUploadShowsTheOutcomeAndUnloadsTheAddin)
{
    // One answers file serves all attempts, as nothing in the loop writes another.
    const QString answers = SampleAnswers();
    const QString success = QStringLiteral("notification (type 0) 保存并提交成功！");
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        SCOPED_TRACE(attempt);
        // Without this, attempts after the first would start with the remembered login, and the
        // steps might no longer match what is asked.
        ForgetLogin();
        const Result run = OpenThenUpload(answers);
        // Asserted, so a failing attempt ends the test at once and the remaining ones don't repeat
        // the same failure.
        ASSERT_EQ(run.Status, 0) << run.Both();
        const QStringList lines = run.OutLines();
        const int end = lines.indexOf(QStringLiteral("end kvCollabrationUploadCmd"));
        // A missing end line would give -1, and then the comparison that follows would hold for
        // any position of the notification.
        ASSERT_GE(end, 0) << run.Both();
        // The outcome must come after the command has ended, which shows that kvhost waited for it
        // and that the command did not.
        EXPECT_GT(lines.indexOf(success), end) << run.Both();
        EXPECT_EQ(lines.count(success), 1) << run.Both();
        ExpectUnloaded(run);
    }
}

// Says nothing of the outcome notification, since without a wait it depends on timing whether it
// is still shown. The unloading must be complete either way.
TEST_F(KvhostUploadTest, WithoutAWaitTheAddinUnloadsRightAfterTheUpload)
{
    const Result run = OpenThenUpload(SampleAnswers(), {QStringLiteral("--upload-wait"), QStringLiteral("0")});
    ASSERT_EQ(run.Status, 0) << run.Both();
    EXPECT_TRUE(run.OutLines().contains(QStringLiteral("end kvCollabrationUploadCmd"))) << run.Both();
    ExpectUnloaded(run);
}

} // namespace

// Numbers the store gives where the add-in reads text: the host's text of a
// whole number must be its digits, or the opening finds another host and
// the floor key no level.
TEST(KvhostNumbersTest, WholeNumbersInTheStoreNameTheirHostAndFloor)
{
    nlohmann::ordered_json store = QuickSampleStore();
    nlohmann::ordered_json& floors = store["projects"][0]["spaces"][0]["children"][0]["children"][0]["children"];
    // Pins down the long path above. Indexing a JSON value that can be changed creates missing
    // fields as null, so a sample laid out differently would otherwise go unnoticed until much
    // later.
    ASSERT_EQ(floors[0]["id"], "F1");
    // The floor's id is text, while the elements below refer to it with a number. They meet only
    // if the number is turned into the digits 100000; a text such as 1e+05 would match no floor.
    floors[0]["id"] = "100000";
    for (auto& element : store["datasets"][0]["elements"])
    {
        auto& parameters = element["parameters"];
        // value refers to the field in the store, so assigning to it changes the store. Fields
        // that aren't text simply compare as unequal.
        for (auto& [code, value] : parameters.items())
            if (value == "F1")
                value = 100000;
        if (element["id"] == 301)
            element["id"] = 700000;
        // Asked with contains first, because indexing would add the field as null to elements that
        // don't have it. The reference was the text "301" and becomes the same number as the new
        // id, so the two still belong together.
        if (parameters.contains("43312519") && parameters["43312519"] == "301")
            parameters["43312519"] = 700000;
    }
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("numbers.json")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(store.dump()));
    // The QFile lives until the end of the test, so it must be closed here; otherwise kvhost could
    // read a file whose last part is still in the buffer.
    file.close();

    const Result run = Kvhost({QStringLiteral("run"), kRvo, QStringLiteral("--store"), file.fileName(),
                               QStringLiteral("--answers"), QStringLiteral(KV_SAMPLES_DIR "/demo-answers.json")});
    EXPECT_EQ(run.Status, 0) << run.Both();
    // As the sample imports: only the opening of a slab the project lacks is left out.
    EXPECT_TRUE(run.OutLines().contains(QStringLiteral("import log [导入协同数据] 1 left out"))) << run.Both();
    // The counts are those of the sample with its own ids. A floor or host that isn't found would
    // change them, most likely without an error status, so the status alone is not enough.
    EXPECT_TRUE(run.OutLines().contains(QStringLiteral(
        "document 模型: 2 levels, 4 grids, 2 beam, 1 floor, 1 plate-hole, 4 vertical-column, 1 wall, 1 wall-hole")))
        << run.Both();
    EXPECT_FALSE(run.Out.contains(QStringLiteral("developer warning"))) << run.Both();
}
