#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace kvtest {

// Hands every modal window that is shown to a handler, once per showing,
// while the watcher lives: the way a test answers dialogs shown with exec()
// or a window-modal progress dialog. It learns of a window from its show
// event and hands it over at the next event processing, so a dialog shown
// and closed again at once is not missed: it is handed over hidden, as long
// as it still exists.
class ModalWatcher : public QObject
{
public:
    using Handler = std::function<void(QWidget*)>;

    explicit ModalWatcher(Handler handler);
    ~ModalWatcher() override;

    // How many windows went to the handler.
    int Seen() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Hand(const QPointer<QWidget>& window);

    Handler m_handler;
    int m_seen = 0;
};

} // namespace kvtest
