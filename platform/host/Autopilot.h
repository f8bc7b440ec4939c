#pragma once

// Answers modal dialogs from a list of steps, as a user at the keyboard and
// mouse would: it watches QApplication::activeModalWidget(), takes the next
// step that names the dialog that appeared and performs its actions.

#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include "Answers.h"

namespace kvhost {

class Autopilot : public QObject
{
public:
    using Printer = std::function<void(const QString&)>;

    Autopilot(std::vector<Step> steps, Printer print);
    ~Autopilot() override;

    void Start();
    // Stops watching and reports what the steps expected but never saw.
    // True when every dialog was answered and every step was used.
    bool Finish();

    bool Failed() const { return m_failed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Seen;
    struct Watch;

    void Poll();
    // The index of the step that answers this dialog: the next step, after
    // optional steps that name other dialogs; -1 when there is none.
    int MatchNext(const QWidget* dialog) const;
    void Begin(const std::shared_ptr<Seen>& seen, int stepIndex);
    void RunStep(const std::shared_ptr<Seen>& seen, int stepIndex);
    bool Perform(QWidget* dialog, const Action& action);
    void Unanswered(const std::shared_ptr<Seen>& seen, const QString& why);
    std::shared_ptr<Seen> Find(const QWidget* dialog) const;
    void Report(QWidget* dialog, const QString& text);
    bool Error(QWidget* dialog, const QString& text);

    bool Type(QWidget* dialog, const QString& name, const QString& text);
    bool Press(QWidget* dialog, const QString& name);
    bool PressByText(QWidget* dialog, const QString& text);
    bool Key(QWidget* dialog, const Action& action);
    bool Check(QWidget* dialog, const QString& name, bool checked);
    bool Select(QWidget* dialog, const QString& view, const QString& text);
    bool Tick(QWidget* dialog, const QString& view, const QString& text, bool ticked);
    bool CancelAt(QWidget* dialog, int value);

    std::vector<Step> m_steps;
    Printer m_print;
    QTimer m_timer;
    std::size_t m_next = 0;
    bool m_failed = false;
    std::vector<std::shared_ptr<Seen>> m_seen;
    std::vector<std::shared_ptr<Watch>> m_watches;
};

// How the autopilot names a dialog: its object name, else its class.
QString DialogName(const QWidget* dialog);

} // namespace kvhost
