// The autopilot in-process, on dialogs made here: the actions that the
// add-in's own dialogs do not reach yet, how steps match dialogs, and the
// answers file parser.

#include <functional>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "Answers.h"
#include "Autopilot.h"

namespace {

// What one driven run leaves behind: the lines the autopilot handed to its log callback, in order,
// and the value of Finish. The tests read both, since a run can end its dialog as wanted and still
// not be Ok, as when a later step goes unused.
struct Outcome
{
    QStringList Lines;
    bool Ok = false;

    // True if a single line holds the fragment, so a fragment can't span two lines. An absent text
    // is tested with the same call, as for the password, and there a short fragment is the
    // stricter check.
    bool Printed(const QString& fragment) const
    {
        for (const QString& line : Lines)
            if (line.contains(fragment))
                return true;
        return false;
    }
};

// Runs body, which shows modal dialogs, under an autopilot with these answers.
Outcome Drive(const std::string& answersJson, const std::function<void()>& body)
{
    kvhost::Answers answers;
    QString error;
    // EXPECT and not ASSERT, because ASSERT returns without a value and Drive has to return an
    // Outcome. A rejected text is recorded as a failure and the run still goes on.
    EXPECT_TRUE(kvhost::ParseAnswers(answersJson, answers, error)) << error.toStdString();
    Outcome outcome;
    // The callback writes into outcome by reference, so outcome is declared before the pilot and
    // outlives it.
    kvhost::Autopilot pilot(answers.Steps, [&](const QString& line) { outcome.Lines << line; });
    // Has to come before body: a modal exec blocks in its own event loop, and nothing further down
    // in this function runs until the dialog has ended.
    pilot.Start();
    // A dialog the autopilot failed to end would hang the suite.
    QTimer guard;
    // The timer fires inside the event loop of the open dialog, which is why it can act while body
    // is blocked. It repeats, so with one dialog nested in another each tick closes the active one
    // and the next tick takes the one beneath.
    QObject::connect(&guard, &QTimer::timeout, [] {
        if (QWidget* dialog = QApplication::activeModalWidget())
        {
            ADD_FAILURE() << "a dialog was left open";
            dialog->close();
        }
    });
    // Ten seconds per tick. A body that ends sooner never sees the guard, since the timer is
    // destroyed when Drive returns.
    guard.start(10000);
    body();
    // Asked after body has returned, because only then is it settled which steps were left unused.
    outcome.Ok = pilot.Finish();
    return outcome;
}

// The log as one text for a failed expectation, which needs a std::string to stream. Without it a
// failure would show only the values compared, not what the autopilot did.
std::string Lines(const Outcome& outcome) { return outcome.Lines.join(QLatin1Char('\n')).toStdString(); }

// Puts the widget into the dialog under the object name that the answers use for it. The dialog
// needs its layout first, so MakePlain comes before any other Add. The layout hands the widget to
// the dialog, which deletes it; the caller gets the pointer back in its own type, ready for
// signals and spies.
template <typename T> T* Add(QDialog& dialog, const char* name, T* widget)
{
    widget->setObjectName(QString::fromLatin1(name));
    dialog.layout()->addWidget(widget);
    return widget;
}

// A dialog named "Plain" with an OK button "ok" that accepts it.
void MakePlain(QDialog& dialog)
{
    // Steps find the dialog by this name, or by its class QDialog; the ByObjectName and ByClass
    // cases below cover one way each.
    dialog.setObjectName(QStringLiteral("Plain"));
    // Constructing the layout with the dialog as parent installs it, so no pointer is kept. Add
    // reaches it through dialog.layout(), which would be null without this line.
    new QVBoxLayout(&dialog);
    // The ampersand marks the shortcut key and is not part of the visible text: the NoSuchButton
    // case expects this button to be listed as "OK".
    QObject::connect(Add(dialog, "ok", new QPushButton(QStringLiteral("&OK"))), &QPushButton::clicked, &dialog,
                     &QDialog::accept);
}

// The name field starts with "old text", so the final comparison also shows that typing replaces
// what was there and does not append to it. The name holds Chinese characters and the password an
// umlaut, so typing isn't limited to ASCII keys.
TEST(AutopilotTypingTest, TypesEachCharacterAsAUserAndHidesSecretFields)
{
    QDialog dialog;
    MakePlain(dialog);
    auto* name = Add(dialog, "name", new QLineEdit(QStringLiteral("old text")));
    auto* password = Add(dialog, "password", new QLineEdit);
    // The two fields differ in their echo mode: the log must quote the text of the normal one and
    // print three asterisks for this one.
    password->setEchoMode(QLineEdit::Password);
    // textEdited is emitted for edits by the user and not for setText, so this spy tells typing
    // from setting.
    QSignalSpy edited(name, &QLineEdit::textEdited);

    // Neither Accepted (1) nor Rejected (0), so a body that never got to exec can't pass for a
    // finished dialog.
    int result = -1;
    const Outcome outcome = Drive(R"json({"steps": [{"dialog": "Plain", "actions": [
        {"type": {"name": "张三 Ab1", "password": "p@ss wörd"}}, {"press": "ok"}]}]})json",
                                  [&] { result = dialog.exec(); });

    EXPECT_TRUE(outcome.Ok) << Lines(outcome);
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(name->text(), QStringLiteral("张三 Ab1"));
    EXPECT_EQ(password->text(), QStringLiteral("p@ss wörd"));
    // Typed, not set: the line edit reports user edits key by key.
    ASSERT_FALSE(edited.isEmpty());
    // Each signal carries the whole text so far, so the last one must hold the full name. The
    // assertion before it keeps last() from being called on an empty list.
    EXPECT_EQ(edited.last().at(0).toString(), QStringLiteral("张三 Ab1"));
    EXPECT_TRUE(outcome.Printed(QStringLiteral("autopilot: Plain: type name \"张三 Ab1\""))) << Lines(outcome);
    EXPECT_TRUE(outcome.Printed(QStringLiteral("autopilot: Plain: type password ***"))) << Lines(outcome);
    // Just the first four characters are searched for, so a log that printed only the beginning of
    // the password would fail too.
    EXPECT_FALSE(outcome.Printed(QStringLiteral("p@ss"))) << Lines(outcome);
}

// The three boxes cover both directions and the case with nothing to do: false to true, true to
// false, and true asked to be true. The states alone would not show a box clicked twice, so the
// clicks are counted as well.
TEST(AutopilotButtonTest, CheckClicksOnlyBoxesInTheWrongState)
{
    QDialog dialog;
    MakePlain(dialog);
    // The long label widens the dialog, and the vertical layout gives the short boxes the same
    // width. Their centres then lie well beyond their labels, yet they must still be hit and
    // toggled.
    auto* off = Add(dialog, "off", new QCheckBox(QStringLiteral("a long label that reaches far to the right")));
    auto* on = Add(dialog, "on", new QCheckBox(QStringLiteral("on")));
    auto* same = Add(dialog, "same", new QCheckBox(QStringLiteral("same")));
    on->setChecked(true);
    same->setChecked(true);
    // clicked comes from a click and not from setChecked, so the preparation above adds nothing to
    // the counts.
    QSignalSpy offClicks(off, &QCheckBox::clicked);
    QSignalSpy onClicks(on, &QCheckBox::clicked);
    QSignalSpy sameClicks(same, &QCheckBox::clicked);

    const Outcome outcome = Drive(R"json({"steps": [{"dialog": "Plain", "actions": [
        {"check": {"off": true, "on": false, "same": true}}, {"press": "ok"}]}]})json",
                                  [&] { dialog.exec(); });

    EXPECT_TRUE(outcome.Ok) << Lines(outcome);
    EXPECT_TRUE(off->isChecked());
    EXPECT_FALSE(on->isChecked());
    EXPECT_TRUE(same->isChecked());
    EXPECT_EQ(offClicks.count(), 1);
    EXPECT_EQ(onClicks.count(), 1);
    EXPECT_EQ(sameClicks.count(), 0);
}

struct MessageBoxCase
{
    // Pasted into the JSON text between quotes, so it must hold nothing that JSON would need
    // escaped.
    const char* Button;
    QMessageBox::StandardButton Expected;
};

// GoogleTest finds this overload by argument lookup and uses it to show the parameter in its
// messages; without one it would print the bytes of the struct. The other PrintTo functions serve
// the same end.
void PrintTo(const MessageBoxCase& c, std::ostream* os) { *os << c.Button; }

class AutopilotMessageBoxTest : public ::testing::TestWithParam<MessageBoxCase>
{
};

TEST_P(AutopilotMessageBoxTest, AnswersByButtonText)
{
    // The first piece ends inside an open quote and the last closes it: for "No" the only action
    // reads {"button": "No"}.
    const std::string json = std::string(R"json({"steps": [{"dialog": "QMessageBox", "actions": [{"button": ")json") +
                             GetParam().Button + "\"}]}]}";
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    const Outcome outcome = Drive(json, [&] {
        // The static call makes the box itself, so the step can only name its class. Cancel is the
        // default button, so the Yes and No cases can't pass through a stray Return or a closed
        // window.
        answer = QMessageBox::question(nullptr, QStringLiteral("提示"), QStringLiteral("Go on?"),
                                       QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel);
    });
    EXPECT_TRUE(outcome.Ok) << Lines(outcome);
    EXPECT_EQ(answer, GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Buttons, AutopilotMessageBoxTest,
                         ::testing::Values(MessageBoxCase{"Yes", QMessageBox::Yes},
                                           MessageBoxCase{"No", QMessageBox::No},
                                           MessageBoxCase{"Cancel", QMessageBox::Cancel}));

TEST(AutopilotItemTest, SelectClicksTheItemShowingTheText)
{
    QDialog dialog;
    MakePlain(dialog);
    auto* list = Add(dialog, "list", new QListWidget);
    list->addItems({QStringLiteral("项目A"), QStringLiteral("项目B"), QStringLiteral("项目C")});
    // Each cell gets a text of its own made from its position, so "r2c1" stands in row 2, column 1
    // alone. The current row and column then tell exactly which cell was reached.
    auto* table = Add(dialog, "table", new QTableWidget(3, 2));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 2; ++column)
            table->setItem(row, column, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
    // itemClicked needs a mouse click; making the row current from code would leave this spy
    // empty.
    QSignalSpy listClicks(list, &QListWidget::itemClicked);

    const Outcome outcome = Drive(R"json({"steps": [{"dialog": "Plain", "actions": [
        {"select": {"list": "项目B", "table": "r2c1"}}, {"press": "ok"}]}]})json",
                                  [&] { dialog.exec(); });

    EXPECT_TRUE(outcome.Ok) << Lines(outcome);
    EXPECT_EQ(list->currentRow(), 1);
    ASSERT_EQ(listClicks.count(), 1);
    EXPECT_EQ(table->currentRow(), 2);
    EXPECT_EQ(table->currentColumn(), 1);
}

// The answers name a row by its text, and the box to click may sit in another cell, in the same
// item or in a widget. All three layouts are handled in one run, and the press comes last because
// it closes the dialog.
TEST(AutopilotItemTest, TickFindsTheCheckBoxOfTheRowWhereverItSits)
{
    QDialog dialog;
    MakePlain(dialog);
    // Check box in its own column, the name beside it.
    auto* packages = Add(dialog, "packages", new QTableWidget(3, 2));
    for (int row = 0; row < 3; ++row)
    {
        auto* box = new QTableWidgetItem;
        // Replaces the default flags. Enabled and checkable together let a click toggle the item;
        // without the first the box is shown but can't be used, as the failure tests below rely
        // on.
        box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Row 1 starts ticked, so the untick action has something to change, while rows 0 and 2
        // start clear for the tick action.
        box->setCheckState(row == 1 ? Qt::Checked : Qt::Unchecked);
        packages->setItem(row, 0, box);
        packages->setItem(row, 1, new QTableWidgetItem(QStringLiteral("包%1").arg(row)));
    }
    // Check box and text in one item.
    auto* list = Add(dialog, "list", new QListWidget);
    for (const QString& text : {QStringLiteral("x"), QStringLiteral("y")})
    {
        // Constructing the item with the list as parent appends it, so "x" is row 0 and "y" row 1
        // in the checks below.
        auto* item = new QListWidgetItem(text, list);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Not redundant: an item with no check state at all shows no box, even with the checkable
        // flag.
        item->setCheckState(Qt::Unchecked);
    }
    // A check box widget in a cell.
    auto* widgets = Add(dialog, "widgets", new QTableWidget(2, 2));
    for (int row = 0; row < 2; ++row)
    {
        // The table owns the cell widget, and no item exists in this column. The state must
        // therefore be read through cellWidget, as the last two checks do.
        widgets->setCellWidget(row, 0, new QCheckBox);
        widgets->setItem(row, 1, new QTableWidgetItem(QStringLiteral("w%1").arg(row)));
    }

    const Outcome outcome = Drive(R"json({"steps": [{"dialog": "Plain", "actions": [
        {"tick": {"packages": ["包0", "包2"], "list": ["y"], "widgets": ["w1"]}},
        {"untick": {"packages": ["包1"]}},
        {"press": "ok"}]}]})json",
                                  [&] { dialog.exec(); });

    EXPECT_TRUE(outcome.Ok) << Lines(outcome);
    EXPECT_EQ(packages->item(0, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(packages->item(1, 0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(packages->item(2, 0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Checked);
    // The box of row 0 must stay clear: asking for "w1" may touch the box in the row of that text
    // and no other.
    EXPECT_FALSE(qobject_cast<QCheckBox*>(widgets->cellWidget(0, 0))->isChecked());
    EXPECT_TRUE(qobject_cast<QCheckBox*>(widgets->cellWidget(1, 0))->isChecked());
}

// One run of a progress dialog: the value the answers ask to cancel at and the report in which the
// loop should see the cancel. The two differ where no report hits the asked value exactly.
struct CancelCase
{
    int CancelAt;
    int CanceledAt; // -1: never
    bool Ok;
    // Shown before the first report, each report processing events and a
    // cancelled dialog hidden, as the import does; otherwise the dialog
    // shows itself on a report.
    bool ShownFirst = false;
};

void PrintTo(const CancelCase& c, std::ostream* os)
{
    *os << "cancelAt " << c.CancelAt << (c.ShownFirst ? " shown first" : "");
}

class AutopilotProgressTest : public ::testing::TestWithParam<CancelCase>
{
};

TEST_P(AutopilotProgressTest, CancelsInTheReportThatReachesTheValue)
{
    // Here cancelAt is a bare number, so no quote stands on either side of it: 40 gives
    // {"cancelAt": 40}.
    const std::string json = R"json({"steps": [{"dialog": "QProgressDialog", "actions": [{"cancelAt": )json" +
                             std::to_string(GetParam().CancelAt) + "}]}]}";
    int canceledAt = -1;
    const Outcome outcome = Drive(json, [&] {
        QProgressDialog progress(QStringLiteral("转换"), QStringLiteral("取消"), 0, 100);
        // For a modal progress dialog setValue processes events itself. That is how the autopilot
        // gets a turn inside a report, although the loop never returns to an event loop.
        progress.setWindowModality(Qt::ApplicationModal);
        // Unless it is shown here, the dialog waits for its minimum duration, four seconds by
        // default. These short loops would be over by then, so the other branch sets it to zero.
        if (GetParam().ShownFirst)
            progress.show();
        else
            progress.setMinimumDuration(0);
        // The runs shown first start at 10 and not at 0, so a value of 5 is already passed at
        // their first report and must cancel there.
        for (int value = GetParam().ShownFirst ? 10 : 0; value <= 100; value += 5)
        {
            progress.setValue(value);
            if (GetParam().ShownFirst)
                QCoreApplication::processEvents();
            // Looked at right after each report, so canceledAt is the very report during which the
            // cancel came, not the one after it.
            if (progress.wasCanceled())
            {
                progress.hide();
                canceledAt = value;
                break;
            }
        }
    });
    EXPECT_EQ(outcome.Ok, GetParam().Ok) << Lines(outcome);
    EXPECT_EQ(canceledAt, GetParam().CanceledAt) << Lines(outcome);
}

// Reports come in fives: 37 is first reached by 40, and 5 by the opening report of 10. 150 lies
// beyond the last report of 100, so nothing is cancelled, canceledAt stays -1 and the run is not
// Ok.
INSTANTIATE_TEST_SUITE_P(Values, AutopilotProgressTest,
                         ::testing::Values(CancelCase{40, 40, true}, CancelCase{37, 40, true},
                                           CancelCase{150, -1, false}, CancelCase{10, 10, true, true},
                                           CancelCase{5, 10, true, true}, CancelCase{40, 40, true, true}));

// A failed step names the action that failed.
struct TickFailure
{
    // One whole action object, placed as the only entry of the actions list.
    const char* Action;
    const char* Printed;
};

void PrintTo(const TickFailure& c, std::ostream* os) { *os << c.Action; }

class AutopilotTickFailureTest : public ::testing::TestWithParam<TickFailure>
{
};

// No press follows the failing action, so the autopilot has to end the dialog itself; a dialog
// left open would trip the guard in Drive.
TEST_P(AutopilotTickFailureTest, IsReportedUnderItsOwnName)
{
    QDialog dialog;
    MakePlain(dialog);
    auto* list = Add(dialog, "list", new QListWidget);
    auto* item = new QListWidgetItem(QStringLiteral("轴线"), list);
    item->setFlags(Qt::ItemIsUserCheckable); // shown, but disabled
    // Starts ticked, so unticking it would be a real change and not a request already met.
    item->setCheckState(Qt::Checked);

    const Outcome outcome =
        Drive(std::string(R"json({"steps": [{"dialog": "Plain", "actions": [)json") + GetParam().Action + "]}]}",
              [&] { dialog.exec(); });
    EXPECT_FALSE(outcome.Ok) << Lines(outcome);
    EXPECT_TRUE(outcome.Printed(QString::fromUtf8(GetParam().Printed))) << Lines(outcome);
}

// The first two cases differ only in the action, so a message with a fixed action name would fail
// one of them. The third finds the item but can't use its box, and the last finds no view called
// "grid".
INSTANTIATE_TEST_SUITE_P(
    Cases, AutopilotTickFailureTest,
    ::testing::Values(TickFailure{R"({"untick": {"list": ["网格"]}})", "error: untick list: no item \"网格\""},
                      TickFailure{R"({"tick": {"list": ["网格"]}})", "error: tick list: no item \"网格\""},
                      TickFailure{R"({"untick": {"list": ["轴线"]}})",
                                  "error: untick list: the box of \"轴线\" is disabled"},
                      TickFailure{R"({"untick": {"grid": ["轴线"]}})", "error: untick: no list, table or tree grid"}));

// The click handler doesn't return until the message box is answered. Step 2 must therefore run
// while step 1 still has its second press to do, and step 1 must then carry on where it stopped.
TEST(AutopilotNestingTest, AnswersADialogThatAnActionOpens)
{
    QDialog dialog;
    MakePlain(dialog);
    QMessageBox::StandardButton answer = QMessageBox::NoButton;
    auto* ask = Add(dialog, "ask", new QPushButton(QStringLiteral("ask")));
    QObject::connect(ask, &QPushButton::clicked,
                     [&] { answer = QMessageBox::question(&dialog, QStringLiteral("提示"), QStringLiteral("Sure?")); });

    int result = -1;
    const Outcome outcome = Drive(R"json({"steps": [
        {"dialog": "Plain", "actions": [{"press": "ask"}, {"press": "ok"}]},
        {"dialog": "QMessageBox", "actions": [{"button": "No"}]}]})json",
                                  [&] { result = dialog.exec(); });

    EXPECT_TRUE(outcome.Ok) << Lines(outcome);
    EXPECT_EQ(answer, QMessageBox::No);
    EXPECT_EQ(result, QDialog::Accepted);
}

struct MatchCase
{
    const char* Name;
    // Just the array; the test wraps it as the steps field of an object.
    const char* Steps;
    bool Ok;
    // What exec returns, kept apart from Ok: StepLeftUnused accepts its dialog and still fails.
    int Result;
    const char* Printed;
};

void PrintTo(const MatchCase& c, std::ostream* os) { *os << c.Name; }

class AutopilotMatchTest : public ::testing::TestWithParam<MatchCase>
{
};

TEST_P(AutopilotMatchTest, AnswersOnlyWhatTheStepsExpect)
{
    QDialog dialog;
    MakePlain(dialog);
    // Only the DisabledButton case names this button; for the others it is one more widget that
    // must not matter.
    Add(dialog, "disabled", new QPushButton(QStringLiteral("disabled")))->setEnabled(false);

    int result = -1;
    const Outcome outcome =
        Drive(std::string("{\"steps\": ") + GetParam().Steps + "}", [&] { result = dialog.exec(); });

    EXPECT_EQ(outcome.Ok, GetParam().Ok) << Lines(outcome);
    EXPECT_EQ(result, GetParam().Result) << Lines(outcome);
    EXPECT_TRUE(outcome.Printed(QString::fromUtf8(GetParam().Printed))) << Lines(outcome);
}

// An empty actions list leaves the dialog open. Alone that fails and the dialog is rejected, but a
// following step for the same dialog takes it over. In StepLeftUnused the first step has already
// closed the dialog, so the second has nothing to answer. The names become part of the test names
// and may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutopilotMatchTest,
    ::testing::Values(
        MatchCase{"ByObjectName", R"([{"dialog": "Plain", "actions": [{"press": "ok"}]}])", true, QDialog::Accepted,
                  "autopilot: Plain: press ok"},
        MatchCase{"ByClass", R"([{"dialog": "QDialog", "actions": [{"press": "ok"}]}])", true, QDialog::Accepted,
                  "autopilot: Plain: step 1"},
        MatchCase{"OptionalPassedOver",
                  R"([{"dialog": "Other", "optional": true}, {"dialog": "Plain", "actions": [{"press": "ok"}]}])", true,
                  QDialog::Accepted, "optional step 1 (Other) passed over"},
        MatchCase{"KeyOnAButton", R"([{"dialog": "Plain", "actions": [{"key": "Space", "on": "ok"}]}])", true,
                  QDialog::Accepted, "key Space on ok"},
        MatchCase{"NoSteps", "[]", false, QDialog::Rejected, "unanswered dialog Plain [QDialog]: no step answers it"},
        MatchCase{"StepForAnotherDialog", R"([{"dialog": "Other", "actions": [{"press": "ok"}]}])", false,
                  QDialog::Rejected, "step 1 (Other) was not used"},
        MatchCase{"DisabledButton", R"([{"dialog": "Plain", "actions": [{"press": "disabled"}]}])", false,
                  QDialog::Rejected, "the button is hidden or disabled"},
        MatchCase{"NoSuchButton", R"([{"dialog": "Plain", "actions": [{"button": "Nope"}]}])", false, QDialog::Rejected,
                  "(there are \"OK\")"},
        MatchCase{"LeftOpen", R"([{"dialog": "Plain", "actions": []}])", false, QDialog::Rejected,
                  "still open after its step"},
        MatchCase{"ContinuedByTheNextStep",
                  R"([{"dialog": "Plain", "actions": []}, {"dialog": "Plain", "actions": [{"press": "ok"}]}])", true,
                  QDialog::Accepted, "autopilot: Plain: step 2"},
        MatchCase{"StepLeftUnused",
                  R"([{"dialog": "Plain", "actions": [{"press": "ok"}]}, {"dialog": "Plain", "actions": []}])", false,
                  QDialog::Accepted, "step 2 (Plain) was not used"}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.Name); });

// Fields that start with an underscore are notes and are skipped, both at the top and inside a
// step. The second step gives only its dialog, to show the defaults.
TEST(AnswersParseTest, ReadsStepsInFileOrder)
{
    kvhost::Answers answers;
    QString error;
    ASSERT_TRUE(kvhost::ParseAnswers(R"json({
        "_note": "ignored",
        "steps": [
          {"dialog": "Form", "optional": true, "_why": "ignored", "actions": [
            {"type": {"second": "2", "first": "1"}},
            {"key": "Ctrl+A", "on": "first"},
            {"tick": {"view": ["a", "b"]}},
            {"check": {"box": false}},
            {"cancelAt": 40}
          ]},
          {"dialog": "QMessageBox"}
        ],
        "hostMessageBoxes": [2, 4]})json",
                                     answers, error))
        << error.toStdString();

    // Sizes are asserted, not just expected, because the lines that follow index into these lists.
    ASSERT_EQ(answers.Steps.size(), 2u);
    const kvhost::Step& form = answers.Steps[0];
    EXPECT_EQ(form.Dialog, QStringLiteral("Form"));
    EXPECT_TRUE(form.Optional);
    ASSERT_EQ(form.Actions.size(), 5u);
    // Fields are typed in the order the file gives them.
    ASSERT_EQ(form.Actions[0].Texts.size(), 2u);
    // The file gives "second" before "first" on purpose: a container sorted by key would swap
    // them.
    EXPECT_EQ(form.Actions[0].Texts[0].first, QStringLiteral("second"));
    EXPECT_EQ(form.Actions[0].Texts[1].first, QStringLiteral("first"));
    EXPECT_EQ(form.Actions[1].Text, QStringLiteral("Ctrl+A"));
    EXPECT_EQ(form.Actions[1].Target, QStringLiteral("first"));
    ASSERT_EQ(form.Actions[2].Items.size(), 1u);
    // The outer parentheses keep the commas of the braced list from splitting it into several
    // macro arguments.
    EXPECT_EQ(form.Actions[2].Items[0].second, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    ASSERT_EQ(form.Actions[3].States.size(), 1u);
    EXPECT_FALSE(form.Actions[3].States[0].second);
    EXPECT_EQ(form.Actions[4].Value, 40);
    EXPECT_FALSE(answers.Steps[1].Optional);
    EXPECT_TRUE(answers.Steps[1].Actions.empty());
    EXPECT_EQ(answers.HostMessageBoxes, (std::deque<int>{2, 4}));
}

struct BadAnswers
{
    const char* Json;
    const char* Error;
};

void PrintTo(const BadAnswers& c, std::ostream* os) { *os << c.Error; }

class AnswersRejectTest : public ::testing::TestWithParam<BadAnswers>
{
};

// The error must hold the place and the reason. The list is filled with a 9 first, so that a parse
// which clears or half fills the answers before failing is noticed.
TEST_P(AnswersRejectTest, SaysWhereAndWhat)
{
    kvhost::Answers answers;
    answers.HostMessageBoxes = {9};
    QString error;
    EXPECT_FALSE(kvhost::ParseAnswers(GetParam().Json, answers, error));
    EXPECT_TRUE(error.contains(QString::fromUtf8(GetParam().Error))) << error.toStdString();
    EXPECT_EQ(answers.HostMessageBoxes, (std::deque<int>{9})) << "a failed parse leaves the answers alone";
}

// Places are written as a path, such as steps[0].actions[0].type.a for a field within the first
// action. The last case is 2^32 + 1: cut down to 32 bits it would become a valid looking 1, so the
// range has to be checked before the number is narrowed.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnswersRejectTest,
    ::testing::Values(
        BadAnswers{R"({"steps": [)", "not valid JSON"}, BadAnswers{"[]", "(top): expected an object"},
        BadAnswers{R"({"step": []})", "step: unknown field"},
        BadAnswers{R"({"steps": [{"actions": []}]})", "steps[0]: missing field \"dialog\""},
        BadAnswers{R"({"steps": [{"dialog": "D", "optional": "yes"}]})", "steps[0].optional: expected true or false"},
        BadAnswers{R"({"steps": [{"dialog": "D", "actions": [{"presss": "x"}]}]})",
                   "steps[0].actions[0].presss: unknown action"},
        BadAnswers{R"({"steps": [{"dialog": "D", "actions": [{"press": "x", "close": true}]}]})",
                   "steps[0].actions[0]: one action per entry"},
        BadAnswers{R"({"steps": [{"dialog": "D", "actions": [{}]}]})", "steps[0].actions[0]: no action"},
        BadAnswers{R"({"steps": [{"dialog": "D", "actions": [{"key": "Retrun"}]}]})", "unknown key \"Retrun\""},
        BadAnswers{R"({"steps": [{"dialog": "D", "actions": [{"press": "x", "on": "y"}]}]})",
                   "only a key action takes \"on\""},
        BadAnswers{R"({"steps": [{"dialog": "D", "actions": [{"type": {"a": 1}}]}]})",
                   "steps[0].actions[0].type.a: expected text"},
        BadAnswers{R"({"steps": [{"dialog": "D", "actions": [{"type": {}}]}]})", "expected at least one entry"},
        BadAnswers{R"({"steps": [{"dialog": "D", "actions": [{"tick": {"v": []}}]}]})",
                   "tick.v: expected a list of item texts"},
        BadAnswers{R"({"steps": [{"dialog": "D", "actions": [{"close": false}]}]})", "close: expected true"},
        BadAnswers{R"({"steps": [{"dialog": "D", "actions": [{"cancelAt": "40"}]}]})", "expected a whole number"},
        BadAnswers{R"({"hostMessageBoxes": [1.5]})", "hostMessageBoxes[0]: expected a whole number"},
        BadAnswers{R"({"hostMessageBoxes": [4294967297]})", "hostMessageBoxes[0]: number out of range"}));

} // namespace
