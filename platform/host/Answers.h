#pragma once

// The answers file of kvhost (docs/answers-format.md): the steps the autopilot
// takes in the add-in's modal dialogs, and the answers of host message boxes.

#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <QString>
#include <QStringList>

namespace kvhost {

struct Action
{
    enum class Kind
    {
        Type,
        Press,
        Button,
        Key,
        Close,
        Check,
        Select,
        Tick,
        Untick,
        CancelAt
    };

    Kind What = Kind::Close;
    // type: line edit -> text; select: view -> item text.
    std::vector<std::pair<QString, QString>> Texts;
    // check: button -> wanted state.
    std::vector<std::pair<QString, bool>> States;
    // tick, untick: view -> item texts.
    std::vector<std::pair<QString, QStringList>> Items;
    // press: button; key: the widget that gets the key (empty: the focus widget).
    QString Target;
    // button: the button's text; key: the key sequence ("Return", "Ctrl+A").
    QString Text;
    // cancelAt: the progress value at which to cancel.
    int Value = 0;
};

struct Step
{
    // Object name of the dialog, or a class it inherits ("QMessageBox").
    QString Dialog;
    // An optional step is passed over when the dialog that appears is another.
    bool Optional = false;
    std::vector<Action> Actions;
};

struct Answers
{
    std::vector<Step> Steps;
    std::deque<int> HostMessageBoxes;
};

// Bounds on the answers file: a script of a few dialogs is far smaller.
constexpr std::size_t kMaxAnswersBytes = 1024 * 1024;
constexpr std::size_t kMaxAnswersDepth = 32;
constexpr std::size_t kMaxAnswersValues = 100000;

// On failure the error says where in the text and what is wrong: the field
// ("steps[0].actions[1].presss"), or the line and column of text that is no
// JSON.
bool ParseAnswers(const std::string& text, Answers& answers, QString& error);
// As ParseAnswers; the error names the file.
bool LoadAnswers(const QString& path, Answers& answers, QString& error);

} // namespace kvhost
