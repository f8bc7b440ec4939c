/*
 * Answers modal dialogs from a list of steps, as a user with mouse and keyboard would. A timer and
 * an application event filter both lead to Poll, which notes a new modal dialog as a Seen, finds
 * its step with MatchNext and starts it with Begin; RunStep then performs the actions. m_next
 * moves only forward, so a step is used at most once. A dialog that no step answers goes to
 * Unanswered, and the process ends if an ordinary one resists closing. Start switches the watching
 * on, and Finish gives the verdict kept in m_failed.
 */
#include "Autopilot.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>
#include <QTest>

namespace kvhost {

namespace {

constexpr int kPollMs = 10;
// A dialog still open this long after its step, with no further step for it,
// waits for a user who will never come.
constexpr int kLingerMs = 1000;

QString Quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Removes the mnemonic mark, so "&OK" is found as "OK". text() returns a copy; the button keeps
// its own.
QString ButtonText(const QAbstractButton* button) { return button->text().remove(QLatin1Char('&')); }

// Where a user clicks a button: on the indicator of a check box or radio
// button, whose label need not reach the middle of the widget.
QPoint ClickPoint(QAbstractButton* button)
{
    const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
    if (radio || qobject_cast<QCheckBox*>(button))
    {
        QStyleOptionButton option;
        option.initFrom(button);
        return button->style()
            ->subElementRect(radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, button)
            .center();
    }
    return button->rect().center();
}

QModelIndex FindItem(const QAbstractItemView* view, const QString& text)
{
    const QAbstractItemModel* model = view->model();
    if (!model)
        return {};
    const QModelIndex root = view->rootIndex();
    // match looks down one column at a time, so columns are tried from the left and the first hit
    // wins: a text in columns 0 and 2 is found in column 0. MatchRecursive takes in the children
    // of tree items.
    for (int column = 0; column < model->columnCount(root); ++column)
    {
        const QModelIndex start = model->index(0, column, root);
        if (!start.isValid())
            break;
        const QModelIndexList hits =
            model->match(start, Qt::DisplayRole, text, 1, Qt::MatchExactly | Qt::MatchRecursive);
        if (!hits.isEmpty())
            return hits.first();
    }
    return {};
}

// An unnamed message box reads, for example, QMessageBox [QMessageBox, title "Import", text
// "Done"].
QString Describe(const QWidget* dialog)
{
    QString text =
        QStringLiteral("%1 [%2").arg(DialogName(dialog), QString::fromLatin1(dialog->metaObject()->className()));
    if (!dialog->windowTitle().isEmpty())
        text += QStringLiteral(", title ") + Quoted(dialog->windowTitle());
    if (const auto* box = qobject_cast<const QMessageBox*>(dialog))
        text += QStringLiteral(", text ") + Quoted(box->text());
    return text + QLatin1Char(']');
}

} // namespace

QString DialogName(const QWidget* dialog)
{
    return dialog->objectName().isEmpty() ? QString::fromLatin1(dialog->metaObject()->className())
                                          : dialog->objectName();
}

// What Poll remembers of one appearance of a dialog. It is shared because a queued RunStep holds
// it independently of the list; the QPointer turns null when the dialog is deleted.
struct Autopilot::Seen
{
    QPointer<QWidget> Dialog;
    bool Busy = false;       // its step's actions are running
    bool Gone = false;       // hidden since it appeared
    bool CloseTried = false; // the autopilot tried to close it
    QElapsedTimer SinceDone;
};

// A cancelAt request waiting for its value. Name is a copy, so Finish can still report a dialog
// that has been deleted.
struct Autopilot::Watch
{
    QPointer<QProgressDialog> Dialog;
    QString Name;
    int Value = 0;
    bool Fired = false;
};

Autopilot::Autopilot(std::vector<Step> steps, Printer print) : m_steps(std::move(steps)), m_print(std::move(print))
{
    m_timer.setInterval(kPollMs);
    connect(&m_timer, &QTimer::timeout, this, &Autopilot::Poll);
}

Autopilot::~Autopilot()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

void Autopilot::Start()
{
    qApp->installEventFilter(this);
    m_timer.start();
}

// Stops watching first, then counts as failures the cancelAt requests that did not fire and the
// required steps left over. Earlier errors are in m_failed already, so true means that no problem
// was noted.
bool Autopilot::Finish()
{
    m_timer.stop();
    qApp->removeEventFilter(this);
    for (const auto& watch : m_watches)
        if (!watch->Fired)
        {
            m_print(QStringLiteral("autopilot: %1 closed before reaching %2; not cancelled")
                        .arg(watch->Name)
                        .arg(watch->Value));
            m_failed = true;
        }
    for (std::size_t i = m_next; i < m_steps.size(); ++i)
        if (!m_steps[i].Optional)
        {
            m_print(QStringLiteral("autopilot: step %1 (%2) was not used").arg(i + 1).arg(m_steps[i].Dialog));
            m_failed = true;
        }
    return !m_failed;
}

bool Autopilot::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow())
    {
        if (type == QEvent::Hide)
        {
            // A dialog object can be hidden and shown again. Marking the old entry makes the next
            // Poll treat the new showing as a new dialog and look up a step for it afresh.
            for (const auto& seen : m_seen)
                if (seen->Dialog == watched)
                    seen->Gone = true;
        }
        else
        {
            // A dialog can be shown and used before the next tick (a progress
            // dialog of a quick import): look as soon as events are processed.
            QMetaObject::invokeMethod(
                this, [this] { Poll(); }, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

std::shared_ptr<Autopilot::Seen> Autopilot::Find(const QWidget* dialog) const
{
    for (const auto& seen : m_seen)
        if (seen->Dialog == dialog && !seen->Gone)
            return seen;
    return nullptr;
}

// Looks from m_next on and may pass optional steps, but stops at the first required one that does
// not fit. With steps A (optional), B and C, dialog B gives 1, while dialog C gives -1 because B
// must come first.
int Autopilot::MatchNext(const QWidget* dialog) const
{
    for (std::size_t i = m_next; i < m_steps.size(); ++i)
    {
        const Step& step = m_steps[i];
        // Class names match base classes too, so "QDialog" fits a QMessageBox.
        if (step.Dialog == dialog->objectName() || dialog->inherits(step.Dialog.toLatin1().constData()))
            return static_cast<int>(i);
        if (!step.Optional)
            break;
    }
    return -1;
}

void Autopilot::Poll()
{
    // Forgets dialogs that are gone. A busy entry stays even when its dialog has closed, since its
    // RunStep is still pending or at work.
    m_seen.erase(std::remove_if(m_seen.begin(), m_seen.end(),
                                [](const std::shared_ptr<Seen>& s) {
                                    return !s->Busy && (s->Gone || !s->Dialog || !s->Dialog->isVisible());
                                }),
                 m_seen.end());

    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog)
        return;

    std::shared_ptr<Seen> seen = Find(dialog);
    if (!seen)
    {
        // Entered in the list before it is answered: Begin and Unanswered may let events run, and
        // a Poll from there must find the dialog known.
        seen = std::make_shared<Seen>();
        seen->Dialog = dialog;
        m_seen.push_back(seen);
        const int step = MatchNext(dialog);
        if (step < 0)
            Unanswered(seen, QStringLiteral("no step answers it"));
        else
            Begin(seen, step);
        return;
    }

    // Progress dialogs close by themselves.
    if (seen->Busy || qobject_cast<QProgressDialog*>(dialog))
        return;
    // The attempt to close has been made once. If the dialog is still there after 1000 ms, its
    // modal loop would go on blocking the run, so the process ends with code 1.
    if (seen->CloseTried)
    {
        if (seen->SinceDone.elapsed() >= kLingerMs)
        {
            m_print(QStringLiteral("autopilot: %1 does not close; giving up").arg(DialogName(dialog)));
            // _Exit need not write out buffers, so without this the last messages could be lost.
            std::fflush(stdout);
            std::_Exit(1);
        }
        return;
    }
    // Still open after its step: the next step may go on with it.
    const int step = MatchNext(dialog);
    // A further step is taken at the next tick, without waiting. The linger time counts only when
    // none fits: a dialog may need a moment to close after its last action.
    if (step >= 0)
        Begin(seen, step);
    else if (seen->SinceDone.elapsed() >= kLingerMs)
        Unanswered(seen, QStringLiteral("still open after its step, and no further step answers it"));
}

void Autopilot::Begin(const std::shared_ptr<Seen>& seen, int stepIndex)
{
    for (std::size_t i = m_next; i < static_cast<std::size_t>(stepIndex); ++i)
        m_print(QStringLiteral("autopilot: optional step %1 (%2) passed over").arg(i + 1).arg(m_steps[i].Dialog));
    // Moved on before the actions run, so that a nested dialog is matched against the later steps
    // and this one is not used again.
    m_next = static_cast<std::size_t>(stepIndex) + 1;
    seen->Busy = true;
    Report(seen->Dialog, QStringLiteral("step %1").arg(stepIndex + 1));
    // A progress dialog is answered at once, within the report whose events
    // brought it here: a later turn of the loop is the next report.
    if (qobject_cast<QProgressDialog*>(seen->Dialog.data()))
    {
        RunStep(seen, stepIndex);
        return;
    }
    // Not from the timer's own slot: an action that opens a nested modal
    // dialog must not stop the polling that answers it.
    QMetaObject::invokeMethod(
        this, [this, seen, stepIndex] { RunStep(seen, stepIndex); }, Qt::QueuedConnection);
}

void Autopilot::RunStep(const std::shared_ptr<Seen>& seen, int stepIndex)
{
    const Step& step = m_steps[static_cast<std::size_t>(stepIndex)];
    for (std::size_t i = 0; i < step.Actions.size(); ++i)
    {
        // Fetched anew for each action, because the one before may have closed or deleted the
        // dialog. A step whose OK button closes the dialog but which lists another action after it
        // ends here with a failure.
        QWidget* dialog = seen->Dialog;
        if (!dialog || seen->Gone || !dialog->isVisible())
        {
            m_print(QStringLiteral("autopilot: %1 closed before action %2 of step %3")
                        .arg(step.Dialog)
                        .arg(i + 1)
                        .arg(stepIndex + 1));
            m_failed = true;
            break;
        }
        if (!Perform(dialog, step.Actions[i]))
        {
            if (seen->Dialog && !seen->Gone && seen->Dialog->isVisible())
                Unanswered(seen, QStringLiteral("its step failed"));
            break;
        }
    }
    seen->Busy = false;
    // Unanswered has started the clock itself; a restart would put off the moment Poll gives up.
    if (!seen->CloseTried)
        seen->SinceDone.start();
}

void Autopilot::Unanswered(const std::shared_ptr<Seen>& seen, const QString& why)
{
    QWidget* dialog = seen->Dialog;
    m_failed = true;
    // This mark and the clock are set before the dialog is closed, since closing can run events
    // and so another Poll, which must find the attempt already noted.
    seen->CloseTried = true;
    seen->SinceDone.start();
    if (!dialog)
        return;
    m_print(QStringLiteral("autopilot: unanswered dialog %1: %2; closing it").arg(Describe(dialog), why));
    // A progress dialog is a QDialog too, so it is tested first: cancel() sets wasCanceled(),
    // which the running command can read.
    if (auto* progress = qobject_cast<QProgressDialog*>(dialog))
        progress->cancel();
    else if (auto* plain = qobject_cast<QDialog*>(dialog))
        plain->reject();
    else
        dialog->close();
}

void Autopilot::Report(QWidget* dialog, const QString& text)
{
    m_print(QStringLiteral("autopilot: %1: %2").arg(dialog ? DialogName(dialog) : QStringLiteral("(gone)"), text));
}

bool Autopilot::Error(QWidget* dialog, const QString& text)
{
    Report(dialog, QStringLiteral("error: ") + text);
    m_failed = true;
    return false;
}

// Runs the entries of an action in file order and stops at the first that fails. True means the
// action was carried out; whether the dialog then closed is left to Poll.
bool Autopilot::Perform(QWidget* dialog, const Action& action)
{
    switch (action.What)
    {
    case Action::Kind::Type:
        for (const auto& [name, text] : action.Texts)
            if (!Type(dialog, name, text))
                return false;
        return true;
    case Action::Kind::Press:
        return Press(dialog, action.Target);
    case Action::Kind::Button:
        return PressByText(dialog, action.Text);
    case Action::Kind::Key:
        return Key(dialog, action);
    case Action::Kind::Close:
        Report(dialog, QStringLiteral("close"));
        dialog->close();
        return true;
    case Action::Kind::Check:
        for (const auto& [name, checked] : action.States)
            if (!Check(dialog, name, checked))
                return false;
        return true;
    case Action::Kind::Select:
        for (const auto& [view, text] : action.Texts)
            if (!Select(dialog, view, text))
                return false;
        return true;
    case Action::Kind::Tick:
    case Action::Kind::Untick:
        for (const auto& [view, texts] : action.Items)
            for (const QString& text : texts)
                if (!Tick(dialog, view, text, action.What == Action::Kind::Tick))
                    return false;
        return true;
    case Action::Kind::CancelAt:
        return CancelAt(dialog, action.Value);
    }
    return false;
}

bool Autopilot::Type(QWidget* dialog, const QString& name, const QString& text)
{
    QLineEdit* edit = dialog->findChild<QLineEdit*>(name);
    // An editable combo box is typed into through its inner line edit. lineEdit() is null for one
    // that is not editable, which ends in the same error.
    if (!edit)
        if (auto* combo = dialog->findChild<QComboBox*>(name))
            edit = combo->lineEdit();
    if (!edit)
        return Error(dialog, QStringLiteral("type %1: no line edit of this name").arg(name));
    // Text for a field that masks its input is kept out of the report.
    const bool secret = edit->echoMode() != QLineEdit::Normal;
    Report(dialog, QStringLiteral("type %1 %2").arg(name, secret ? QStringLiteral("***") : Quoted(text)));
    if (!edit->isVisible() || !edit->isEnabled() || edit->isReadOnly())
        return Error(dialog, QStringLiteral("type %1: the field takes no typing").arg(name));

    edit->setFocus(Qt::MouseFocusReason);
    edit->clear();
    // Goes by code point, not by QChar, so a character stored as two surrogates arrives as one key
    // event. "a" (0x61) takes the first branch, "é" (0xE9) the second.
    for (uint codePoint : text.toUcs4())
    {
        if (codePoint >= 0x20 && codePoint < 0x7f)
            QTest::keyClick(edit, static_cast<char>(codePoint));
        else // QTest::keyClicks drops what Latin-1 cannot hold
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString::fromUcs4(&codePoint, 1), Qt::NoModifier);
    }
    // A validator, input mask or length limit can drop characters. Five digits typed into a field
    // with a limit of 3 leave three, and the step fails here.
    if (edit->text() != text)
        return Error(dialog, QStringLiteral("type %1: the field did not take the text as typed").arg(name));
    return true;
}

namespace {

// A user can only click what is there to click.
bool Clickable(const QWidget* widget) { return widget->isVisible() && widget->isEnabled(); }

} // namespace

bool Autopilot::Press(QWidget* dialog, const QString& name)
{
    Report(dialog, QStringLiteral("press %1").arg(name));
    QAbstractButton* button = dialog->findChild<QAbstractButton*>(name);
    if (!button)
        return Error(dialog, QStringLiteral("press %1: no button of this name").arg(name));
    if (!Clickable(button))
        return Error(dialog, QStringLiteral("press %1: the button is hidden or disabled").arg(name));
    // The click may open another modal dialog and return only when that is closed, or delete this
    // one, so neither button nor dialog is touched afterwards.
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, ClickPoint(button));
    return true;
}

bool Autopilot::PressByText(QWidget* dialog, const QString& text)
{
    Report(dialog, QStringLiteral("button %1").arg(Quoted(text)));
    // Hidden and disabled buttons are passed over, so a usable one with the same text is still
    // found. The list of pointers is left at once after the click, which may have deleted them.
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (ButtonText(button) == text && Clickable(button))
        {
            QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, ClickPoint(button));
            return true;
        }
    // Names what could have been pressed, for example: button "Yes": no such button (there are
    // "OK", "Cancel").
    QStringList offered;
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (Clickable(button) && !ButtonText(button).isEmpty())
            offered << Quoted(ButtonText(button));
    return Error(dialog, QStringLiteral("button %1: no such button (there are %2)")
                             .arg(Quoted(text),
                                  offered.isEmpty() ? QStringLiteral("none") : offered.join(QStringLiteral(", "))));
}

bool Autopilot::Key(QWidget* dialog, const Action& action)
{
    Report(dialog, QStringLiteral("key %1%2")
                       .arg(action.Text, action.Target.isEmpty() ? QString() : QStringLiteral(" on ") + action.Target));
    QWidget* target = nullptr;
    if (!action.Target.isEmpty())
    {
        target = dialog->findChild<QWidget*>(action.Target);
        if (!target)
            return Error(dialog, QStringLiteral("key: no widget %1").arg(action.Target));
    }
    else
    {
        // The key goes where the keyboard focus is, as for a user.
        QWidget* focus = dialog->focusWidget();
        target = focus && dialog->isAncestorOf(focus) ? focus : dialog;
    }
    QTest::keySequence(target, QKeySequence::fromString(action.Text, QKeySequence::PortableText));
    return true;
}

bool Autopilot::Check(QWidget* dialog, const QString& name, bool checked)
{
    Report(dialog, QStringLiteral("check %1 %2").arg(name, checked ? QStringLiteral("on") : QStringLiteral("off")));
    // A QPointer, because the click may delete the button. A button that is gone afterwards counts
    // as success.
    QPointer<QAbstractButton> button = dialog->findChild<QAbstractButton*>(name);
    if (!button || !button->isCheckable())
        return Error(dialog, QStringLiteral("check %1: no check box of this name").arg(name));
    // A click toggles, so a button already in the wanted state must not get one. A chosen radio
    // button in an exclusive group does not go off by a click, so asking for false there ends in
    // the error below.
    if (button->isChecked() == checked)
        return true;
    if (!Clickable(button))
        return Error(dialog, QStringLiteral("check %1: the check box is hidden or disabled").arg(name));
    QTest::mouseClick(button, Qt::LeftButton, Qt::NoModifier, ClickPoint(button));
    if (button && button->isChecked() != checked)
        return Error(dialog, QStringLiteral("check %1: the click did not change it").arg(name));
    return true;
}

bool Autopilot::Select(QWidget* dialog, const QString& viewName, const QString& text)
{
    Report(dialog, QStringLiteral("select %1 %2").arg(viewName, Quoted(text)));
    QAbstractItemView* view = dialog->findChild<QAbstractItemView*>(viewName);
    if (!view)
        return Error(dialog, QStringLiteral("select: no list, table or tree %1").arg(viewName));
    const QModelIndex index = FindItem(view, text);
    if (!index.isValid())
        return Error(dialog, QStringLiteral("select %1: no item %2").arg(viewName, Quoted(text)));
    if (!Clickable(view) || !(index.flags() & Qt::ItemIsEnabled))
        return Error(dialog, QStringLiteral("select %1: item %2 cannot be clicked").arg(viewName, Quoted(text)));
    // Must come before visualRect, which gives the item's place in the viewport as scrolled now.
    view->scrollTo(index);
    const QRect rect = view->visualRect(index);
    if (rect.isEmpty())
        return Error(dialog, QStringLiteral("select %1: item %2 is not shown").arg(viewName, Quoted(text)));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    return true;
}

bool Autopilot::Tick(QWidget* dialog, const QString& viewName, const QString& text, bool ticked)
{
    const QString verb = ticked ? QStringLiteral("tick") : QStringLiteral("untick");
    Report(dialog, QStringLiteral("%1 %2 %3").arg(verb, viewName, Quoted(text)));
    QAbstractItemView* view = dialog->findChild<QAbstractItemView*>(viewName);
    if (!view)
        return Error(dialog, QStringLiteral("%1: no list, table or tree %2").arg(verb, viewName));
    const QModelIndex found = FindItem(view, text);
    if (!found.isValid())
        return Error(dialog, QStringLiteral("%1 %2: no item %3").arg(verb, viewName, Quoted(text)));

    // The check box may sit in the item itself or in another cell of its row,
    // as an item check box or as a cell widget.
    QList<int> columns{found.column()};
    // The cell with the text comes first, then the rest from the left: a hit in column 2 of 4
    // gives the order 2, 0, 1, 3.
    for (int c = 0; c < view->model()->columnCount(found.parent()); ++c)
        if (c != found.column())
            columns << c;
    const Qt::CheckState wanted = ticked ? Qt::Checked : Qt::Unchecked;
    for (int column : columns)
    {
        const QModelIndex cell = found.sibling(found.row(), column);
        if (QWidget* widget = view->indexWidget(cell))
        {
            // The cell widget may be the box itself or a container around it. A widget without a
            // checkable button falls through to the item's own check state.
            QPointer<QAbstractButton> box = qobject_cast<QAbstractButton*>(widget);
            if (!box)
                box = widget->findChild<QAbstractButton*>();
            if (box && box->isCheckable())
            {
                if (box->isChecked() != ticked)
                {
                    if (!Clickable(box))
                        return Error(dialog, QStringLiteral("%1 %2: the box of %3 is hidden or disabled")
                                                 .arg(verb, viewName, Quoted(text)));
                    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, ClickPoint(box));
                }
                if (box && box->isChecked() != ticked)
                    return Error(
                        dialog, QStringLiteral("%1 %2: the click did not change %3").arg(verb, viewName, Quoted(text)));
                return true;
            }
        }
        // Items are user-checkable by default; only those with a state show a box.
        if (!(cell.flags() & Qt::ItemIsUserCheckable) || !cell.data(Qt::CheckStateRole).isValid())
            continue;
        if (!(cell.flags() & Qt::ItemIsEnabled) || !Clickable(view))
            return Error(dialog, QStringLiteral("%1 %2: the box of %3 is disabled").arg(verb, viewName, Quoted(text)));
        if (cell.data(Qt::CheckStateRole).toInt() == wanted)
            return true;

        // Click the check indicator, as a user does; the view's delegate
        // toggles it and the view reports the click.
        view->scrollTo(cell);
        QStyleOptionViewItem option;
        option.initFrom(view);
        // The rectangle must be the cell's, and the feature flag set, for the style to work out
        // where the indicator lies.
        option.rect = view->visualRect(cell);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect indicator = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, indicator.center());
        // Styles lay items out their own way; where the click missed, set the
        // state as the delegate would have.
        if (cell.data(Qt::CheckStateRole).toInt() != wanted)
            view->model()->setData(cell, wanted, Qt::CheckStateRole);
        if (cell.data(Qt::CheckStateRole).toInt() != wanted)
            return Error(dialog, QStringLiteral("%1 %2: %3 did not change").arg(verb, viewName, Quoted(text)));
        return true;
    }
    return Error(dialog, QStringLiteral("%1 %2: no check box in the row of %3").arg(verb, viewName, Quoted(text)));
}

// Sets a watch and returns; unless the value is reached already, the cancelling happens later,
// from within the progress reports. A value that is not reached is a failure noted by Finish.
bool Autopilot::CancelAt(QWidget* dialog, int value)
{
    auto* progress = qobject_cast<QProgressDialog*>(dialog);
    if (!progress)
        return Error(dialog, QStringLiteral("cancelAt: not a progress dialog"));
    Report(dialog, QStringLiteral("will cancel at %1").arg(value));

    auto watch = std::make_shared<Watch>();
    watch->Dialog = progress;
    watch->Name = DialogName(dialog);
    watch->Value = value;
    m_watches.push_back(watch);

    auto check = [this, watch] {
        QProgressDialog* watched = watch->Dialog;
        // At or beyond the value is enough, because progress may jump: with 50 wanted and reports
        // of 40 and 60, it fires at 60. Fired holds it to one time.
        if (watch->Fired || !watched || watched->value() < watch->Value)
            return;
        // Set before the click, because cancelling can change the value and call this check again.
        watch->Fired = true;
        // Cancel inside the report that reached the value, before the
        // command reads wasCanceled().
        Report(watched, QStringLiteral("cancel at %1").arg(watched->value()));
        QPushButton* cancel = watched->findChild<QPushButton*>();
        if (!cancel || !Clickable(cancel))
        {
            Error(watched, QStringLiteral("no cancel button to press"));
            return;
        }
        QTest::mouseClick(cancel, Qt::LeftButton);
    };
    // The signal comes from within the bar's setValue, so the check runs before the reporting code
    // goes on.
    if (QProgressBar* bar = progress->findChild<QProgressBar*>())
        connect(bar, &QProgressBar::valueChanged, this, check);
    // The value may be reached already, and then no later change need come.
    check();
    return true;
}

} // namespace kvhost
