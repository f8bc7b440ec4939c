#include "Answers.h"

#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include <QKeySequence>
#include <nlohmann/json.hpp>

namespace kvhost {

namespace {

// Keys keep their file order: a "type" object types its fields in that order.
using Json = nlohmann::ordered_json;

struct Invalid
{
    std::string Where;
    std::string What;
};

[[noreturn]] void Fail(const std::string& where, const std::string& what) { throw Invalid{where, what}; }

bool IsNote(const std::string& key) { return !key.empty() && key[0] == '_'; }

QString Text(const Json& j, const std::string& where)
{
    if (!j.is_string())
        Fail(where, "expected text");
    return QString::fromStdString(j.get<std::string>());
}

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
    if (j.is_number_unsigned() ? j.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int>::max())
                               : (j.get<int64_t>() < std::numeric_limits<int>::min() ||
                                  j.get<int64_t>() > std::numeric_limits<int>::max()))
        Fail(where, "number out of range");
    return static_cast<int>(j.get<int64_t>());
}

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

    std::string name;
    for (auto it = j.begin(); it != j.end(); ++it)
    {
        if (IsNote(it.key()) || it.key() == "on")
            continue;
        if (!kinds.count(it.key()))
            Fail(where + "." + it.key(), "unknown action");
        if (!name.empty())
            Fail(where, "one action per entry (found \"" + name + "\" and \"" + it.key() + "\")");
        name = it.key();
    }
    if (name.empty())
        Fail(where, "no action");

    Action action;
    action.What = kinds.at(name);
    const Json& arg = j.at(name);
    const std::string at = where + "." + name;

    if (j.contains("on") && action.What != Action::Kind::Key)
        Fail(where + ".on", "only a key action takes \"on\"");

    switch (action.What)
    {
    case Action::Kind::Type:
    case Action::Kind::Select:
        for (auto it = Object(arg, at).begin(); it != arg.end(); ++it)
            action.Texts.emplace_back(QString::fromStdString(it.key()), Text(it.value(), at + "." + it.key()));
        break;
    case Action::Kind::Check:
        for (auto it = Object(arg, at).begin(); it != arg.end(); ++it)
        {
            if (!it.value().is_boolean())
                Fail(at + "." + it.key(), "expected true or false");
            action.States.emplace_back(QString::fromStdString(it.key()), it.value().get<bool>());
        }
        break;
    case Action::Kind::Tick:
    case Action::Kind::Untick:
        for (auto it = Object(arg, at).begin(); it != arg.end(); ++it)
        {
            const std::string itemsAt = at + "." + it.key();
            if (!it.value().is_array() || it.value().empty())
                Fail(itemsAt, "expected a list of item texts");
            QStringList texts;
            for (std::size_t i = 0; i < it.value().size(); ++i)
                texts << Text(it.value()[i], itemsAt + "[" + std::to_string(i) + "]");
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
        const QKeySequence keys = QKeySequence::fromString(action.Text, QKeySequence::PortableText);
        if (keys.isEmpty() || (keys[0] & ~Qt::KeyboardModifierMask) == Qt::Key_unknown)
            Fail(at, "unknown key \"" + action.Text.toStdString() + "\"");
        if (j.contains("on"))
            action.Target = Name(j.at("on"), where + ".on");
        break;
    }
    case Action::Kind::Close:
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
        const std::string at = where + "." + it.key();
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
                step.Actions.push_back(ReadAction(it.value()[i], at + "[" + std::to_string(i) + "]"));
        }
        else
            Fail(at, "unknown field");
    }
    if (step.Dialog.isEmpty())
        Fail(where, "missing field \"dialog\"");
    return step;
}

} // namespace

bool ParseAnswers(const std::string& text, Answers& answers, QString& error)
{
    Json root;
    try
    {
        root = Json::parse(text);
    }
    catch (const Json::parse_error& e)
    {
        error = QStringLiteral("not valid JSON: %1").arg(QString::fromStdString(e.what()));
        return false;
    }

    try
    {
        if (!root.is_object())
            Fail("(top)", "expected an object");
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
                    read.Steps.push_back(ReadStep(it.value()[i], "steps[" + std::to_string(i) + "]"));
            }
            else if (it.key() == "hostMessageBoxes")
            {
                if (!it.value().is_array())
                    Fail("hostMessageBoxes", "expected a list of whole numbers");
                for (std::size_t i = 0; i < it.value().size(); ++i)
                    read.HostMessageBoxes.push_back(Int(it.value()[i], "hostMessageBoxes[" + std::to_string(i) + "]"));
            }
            else
                Fail(it.key(), "unknown field");
        }
        answers = std::move(read);
        return true;
    }
    catch (const Invalid& e)
    {
        error = QString::fromStdString(e.Where + ": " + e.What);
        return false;
    }
}

bool LoadAnswers(const QString& path, Answers& answers, QString& error)
{
    std::ifstream in(path.toLocal8Bit().constData(), std::ios::binary);
    if (!in)
    {
        error = QStringLiteral("%1: cannot read the answers file").arg(path);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!ParseAnswers(text.str(), answers, error))
    {
        error = QStringLiteral("%1: %2").arg(path, error);
        return false;
    }
    return true;
}

} // namespace kvhost
