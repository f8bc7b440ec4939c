/*
 * Turns JSON text into the steps and message box answers, or into an error that names the faulty
 * place. ParseAnswers works in two passes: nlohmann parses the text while Bounds watches its
 * events, then the finished tree is walked by ReadStep and ReadAction. Both passes refuse by
 * throwing Invalid, which ParseAnswers turns into the error text. The result is built apart and
 * moved out at the end, so a refusal leaves the caller's answers as they were. LoadAnswers reads a
 * file up to the size bound and hands its text on.
 */
#include "Answers.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <unordered_set>
#include <vector>

#include <QFileInfo>
#include <QKeySequence>
#include <nlohmann/json.hpp>

namespace kvhost {

namespace {

// Keys keep their file order: a "type" object types its fields in that order.
using Json = nlohmann::ordered_json;

// Thrown by Fail and caught in ParseAnswers. It does not derive from std::exception, so the
// handlers for nlohmann's own errors cannot take it.
struct Invalid
{
    std::string Where;
    std::string What;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw Invalid{where, what}; }

// Member("steps[0]", "dialog") gives steps[0].dialog; at the top, where the path is empty, it
// gives the bare key.
std::string Member(const std::string& path, const std::string& key) { return path.empty() ? key : path + "." + key; }
std::string Item(const std::string& path, std::size_t index) { return path + "[" + std::to_string(index) + "]"; }
std::string Place(const std::string& path) { return path.empty() ? std::string("(top)") : path; }

// "line 2, column 5" of the byte at offset.
std::string LineAndColumn(const std::string& text, std::size_t offset)
{
    offset = std::min(offset, text.size());
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset; ++i)
        if (text[i] == '\n')
        {
            ++line;
            lineStart = i + 1;
        }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

// Follows nlohmann's parse as its callback and refuses what nlohmann takes on
// its own: keys given twice, deep nesting and too many values. It knows the
// place of the value being read, for a number nlohmann cannot hold.
class Bounds
{
public:
    // Refuses by throwing; the result true keeps whatever nlohmann has read.
    bool operator()(int depth, nlohmann::json::parse_event_t event, Json& parsed)
    {
        using Event = nlohmann::json::parse_event_t;
        switch (event)
        {
        case Event::object_start:
        case Event::array_start:
        {
            Count();
            // The outermost value has depth 0, so 32 nested levels pass and the 33rd is refused.
            if (static_cast<std::size_t>(depth) >= kMaxAnswersDepth)
                Fail(NextPath(), "nested deeper than " + std::to_string(kMaxAnswersDepth) + " levels");
            Container opened;
            // Taken before the push, while the top of m_open is still the parent.
            opened.Path = NextPath();
            opened.IsObject = event == Event::object_start;
            m_open.push_back(std::move(opened));
            break;
        }
        case Event::key:
        {
            Container& top = m_open.back();
            top.Key = parsed.get<std::string>();
            // Each container has its own key set, so two steps may both hold "dialog" but one step
            // may not hold it twice.
            if (!top.Keys.insert(top.Key).second)
                Fail(Member(top.Path, top.Key), "field given twice");
            break;
        }
        case Event::value:
            Count();
            Passed();
            break;
        case Event::object_end:
        case Event::array_end:
            // Popped first, so that Passed counts the closed container as an item of its parent
            // and not of itself.
            m_open.pop_back();
            Passed();
            break;
        }
        return true;
    }

    // Where the value now being read goes.
    std::string NextPath() const
    {
        if (m_open.empty())
            return std::string();
        const Container& top = m_open.back();
        return top.IsObject ? Member(top.Path, top.Key) : Item(top.Path, top.Items);
    }

private:
    struct Container
    {
        std::string Path;
        bool IsObject = false;
        std::string Key;       // object: the key of the value being read
        std::size_t Items = 0; // list: values read so far
        std::unordered_set<std::string> Keys;
    };

    void Count()
    {
        // Objects and lists count as values too; keys do not.
        if (++m_values > kMaxAnswersValues)
            Fail(NextPath(), "more than " + std::to_string(kMaxAnswersValues) + " values");
    }

    void Passed()
    {
        // Only lists number their values; in an object the next key event moves the place on.
        if (!m_open.empty() && !m_open.back().IsObject)
            ++m_open.back().Items;
    }

    std::vector<Container> m_open;
    std::size_t m_values = 0;
};

// Keys with a leading underscore are skipped by the walk over the file, a step and an action,
// though Bounds has checked them like the rest.
bool IsNote(const std::string& key) { return !key.empty() && key[0] == '_'; }

QString Text(const Json& j, const std::string& where)
{
    if (!j.is_string())
        Fail(where, "expected text");
    return QString::fromStdString(j.get<std::string>());
}

// An empty name is refused here because an empty Target already means the focus widget to a key
// action.
QString Name(const Json& j, const std::string& where)
{
    QString name = Text(j, where);
    if (name.isEmpty())
        Fail(where, "expected an object name");
    return name;
}

int Int(const Json& j, const std::string& where)
{
    if (!j.is_number_integer())
        Fail(where, "expected a whole number");
    // Unsigned numbers are tested as such: 18446744073709551615 read as int64_t would become -1
    // and pass for a valid number.
    if (j.is_number_unsigned() ? j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())
                               : (j.get<int64_t>() < std::numeric_limits<int>::min() ||
                                  j.get<int64_t>() > std::numeric_limits<int>::max()))
        Fail(where, "number out of range");
    return static_cast<int>(j.get<int64_t>());
}

// Hands back the same reference, so a caller may loop from Object(arg, at).begin() to arg.end().
const Json& Object(const Json& j, const std::string& where)
{
    if (!j.is_object())
        Fail(where, "expected an object");
    if (j.empty())
        Fail(where, "expected at least one entry");
    return j;
}

Action ReadAction(const Json& j, const std::string& where)
{
    if (!j.is_object())
        Fail(where, "expected an action object such as {\"press\": \"pushButton_Ok\"}");

    static const std::map<std::string, Action::Kind> kinds = {
        {"type", Action::Kind::Type},         {"press", Action::Kind::Press}, {"button", Action::Kind::Button},
        {"key", Action::Kind::Key},           {"close", Action::Kind::Close}, {"check", Action::Kind::Check},
        {"select", Action::Kind::Select},     {"tick", Action::Kind::Tick},   {"untick", Action::Kind::Untick},
        {"cancelAt", Action::Kind::CancelAt},
    };

    // Finds the one key that names the action. Notes and "on" are passed over, so {"key":
    // "Return", "on": "list"} yields "key".
    std::string name;
    for (auto it = j.begin(); it != j.end(); ++it)
    {
        if (IsNote(it.key()) || it.key() == "on")
            continue;
        if (!kinds.count(it.key()))
            Fail(Member(where, it.key()), "unknown action");
        if (!name.empty())
            Fail(where, "one action per entry (found \"" + name + "\" and \"" + it.key() + "\")");
        name = it.key();
    }
    if (name.empty())
        Fail(where, "no action");

    Action action;
    action.What = kinds.at(name);
    const Json& arg = j.at(name);
    const std::string at = Member(where, name);

    if (j.contains("on") && action.What != Action::Kind::Key)
        Fail(where + ".on", "only a key action takes \"on\"");

    switch (action.What)
    {
    case Action::Kind::Type:
    case Action::Kind::Select:
        for (auto it = Object(arg, at).begin(); it != arg.end(); ++it)
            action.Texts.emplace_back(QString::fromStdString(it.key()), Text(it.value(), Member(at, it.key())));
        break;
    case Action::Kind::Check:
        for (auto it = Object(arg, at).begin(); it != arg.end(); ++it)
        {
            if (!it.value().is_boolean())
                Fail(Member(at, it.key()), "expected true or false");
            action.States.emplace_back(QString::fromStdString(it.key()), it.value().get<bool>());
        }
        break;
    case Action::Kind::Tick:
    case Action::Kind::Untick:
        for (auto it = Object(arg, at).begin(); it != arg.end(); ++it)
        {
            const std::string itemsAt = Member(at, it.key());
            if (!it.value().is_array() || it.value().empty())
                Fail(itemsAt, "expected a list of item texts");
            QStringList texts;
            for (std::size_t i = 0; i < it.value().size(); ++i)
                texts << Text(it.value()[i], Item(itemsAt, i));
            action.Items.emplace_back(QString::fromStdString(it.key()), texts);
        }
        break;
    case Action::Kind::Press:
        action.Target = Name(arg, at);
        break;
    case Action::Kind::Button:
        action.Text = Name(arg, at);
        break;
    case Action::Kind::Key: {
        action.Text = Name(arg, at);
        // The modifier bits are masked off so that an unknown key is noticed behind Ctrl or Shift
        // too.
        const QKeySequence keys = QKeySequence::fromString(action.Text, QKeySequence::PortableText);
        if (keys.isEmpty() || (keys[0] & ~Qt::KeyboardModifierMask) == Qt::Key_unknown)
            Fail(at, "unknown key \"" + action.Text.toStdString() + "\"");
        if (j.contains("on"))
            action.Target = Name(j.at("on"), where + ".on");
        break;
    }
    case Action::Kind::Close:
        // Anything but a literal true is refused, including false, 1 and "true".
        if (arg != Json(true))
            Fail(at, "expected true");
        break;
    case Action::Kind::CancelAt:
        action.Value = Int(arg, at);
        break;
    }
    return action;
}

Step ReadStep(const Json& j, const std::string& where)
{
    if (!j.is_object())
        Fail(where, "expected a step object");
    Step step;
    for (auto it = j.begin(); it != j.end(); ++it)
    {
        const std::string at = Member(where, it.key());
        if (IsNote(it.key()))
            continue;
        if (it.key() == "dialog")
            step.Dialog = Name(it.value(), at);
        else if (it.key() == "optional")
        {
            if (!it.value().is_boolean())
                Fail(at, "expected true or false");
            step.Optional = it.value().get<bool>();
        }
        else if (it.key() == "actions")
        {
            if (!it.value().is_array())
                Fail(at, "expected a list of actions");
            for (std::size_t i = 0; i < it.value().size(); ++i)
                step.Actions.push_back(ReadAction(it.value()[i], Item(at, i)));
        }
        else
            Fail(at, "unknown field");
    }
    // Tested after the loop because the fields may come in any order. Missing actions are
    // accepted: the step then has none to run.
    if (step.Dialog.isEmpty())
        Fail(where, "missing field \"dialog\"");
    return step;
}

} // namespace

bool ParseAnswers(const std::string& text, Answers& answers, QString& error)
{
    auto refuse = [&](const std::string& message) {
        error = QString::fromUtf8(message.data(), static_cast<int>(message.size()));
        return false;
    };
    // Tested before parsing, so an oversized text costs no parse.
    if (text.size() > kMaxAnswersBytes)
        return refuse("larger than " + std::to_string(kMaxAnswersBytes) + " bytes");
    // nlohmann ends its input at a NUL byte; JSON text holds none.
    if (const std::string::size_type nul = text.find('\0'); nul != std::string::npos)
        return refuse(LineAndColumn(text, nul) + ": a NUL byte, which JSON text never holds");

    Json root;
    Bounds bounds;
    try
    {
        // std::ref matters: the parser keeps its callback by value, and a copy of Bounds would
        // leave this one without the path the out_of_range handler asks for. For {"a": [1, 1e999]}
        // the second number fails before its value event, so NextPath still says a[1].
        root = Json::parse(text, std::ref(bounds));
    }
    catch (const Invalid& e)
    {
        return refuse(Place(e.Where) + ": " + e.What);
    }
    catch (const Json::out_of_range& e)
    {
        // Thrown for a number beyond a double, while it is read.
        return refuse(Place(bounds.NextPath()) + ": " + (e.id == 406 ? "number too large for a double" : e.what()));
    }
    catch (const Json::parse_error& e)
    {
        // Keep only the reason; nlohmann counts the offending byte as read.
        std::string what = e.what();
        // Drops the bracketed error id and position up to the first ": ", since the position is
        // given anew by LineAndColumn.
        if (const std::string::size_type colon = what.find(": "); colon != std::string::npos)
            what.erase(0, colon + 2);
        // The last-read part may be a whole unterminated text.
        constexpr std::size_t kShown = 200;
        if (what.size() > kShown)
            what = what.substr(0, kShown) + "...";
        // e.byte counts from 1 while LineAndColumn takes an index from 0; the test keeps a 0 from
        // wrapping round.
        return refuse(LineAndColumn(text, e.byte > 0 ? e.byte - 1 : 0) + ": not valid JSON: " + what);
    }
    catch (const Json::exception& e)
    {
        return refuse(std::string("not valid JSON: ") + e.what());
    }

    try
    {
        if (!root.is_object())
            Fail("", "expected an object");
        // Filled apart from answers. A list left out of the file ends up empty in the result, even
        // if the caller's answers had one.
        Answers read;
        for (auto it = root.begin(); it != root.end(); ++it)
        {
            if (IsNote(it.key()))
                continue;
            if (it.key() == "steps")
            {
                if (!it.value().is_array())
                    Fail("steps", "expected a list of steps");
                for (std::size_t i = 0; i < it.value().size(); ++i)
                    read.Steps.push_back(ReadStep(it.value()[i], Item("steps", i)));
            }
            else if (it.key() == "hostMessageBoxes")
            {
                if (!it.value().is_array())
                    Fail("hostMessageBoxes", "expected a list of whole numbers");
                for (std::size_t i = 0; i < it.value().size(); ++i)
                    read.HostMessageBoxes.push_back(Int(it.value()[i], Item("hostMessageBoxes", i)));
            }
            else
                Fail(it.key(), "unknown field");
        }
        answers = std::move(read);
        return true;
    }
    catch (const Invalid& e)
    {
        return refuse(Place(e.Where) + ": " + e.What);
    }
}

bool LoadAnswers(const QString& path, Answers& answers, QString& error)
{
    auto refuse = [&](const QString& what) {
        error = QStringLiteral("%1: %2").arg(path, what);
        return false;
    };
    // On Linux a folder can be opened as a stream and fails only when read, so it is refused by
    // name first.
    if (QFileInfo(path).isDir())
        return refuse(QStringLiteral("is a folder, not an answers file"));
    std::ifstream in(path.toLocal8Bit().constData(), std::ios::binary);
    if (!in)
        return refuse(
            QStringLiteral("cannot open the answers file (%1)").arg(QString::fromLocal8Bit(std::strerror(errno))));
    // One byte past the bound is enough to refuse: endless input such as
    // /dev/zero is never read to its end.
    std::string text;
    char chunk[64 * 1024];
    // A file of exactly 1 MiB fills 16 chunks and passes the test again, so a 17th read looks for
    // more. One extra byte then makes ParseAnswers refuse the text for its size.
    while (in && text.size() <= kMaxAnswersBytes)
    {
        in.read(chunk, sizeof chunk);
        text.append(chunk, static_cast<std::size_t>(in.gcount()));
    }
    // Reaching the end sets the fail and eof bits as well; only the bad bit means a read error.
    if (in.bad())
        return refuse(QStringLiteral("cannot read the answers file"));
    // refuse builds its new string before it assigns, so error can be both its input and its
    // output.
    if (!ParseAnswers(text, answers, error))
        return refuse(error);
    return true;
}

} // namespace kvhost
