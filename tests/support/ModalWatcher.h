#pragma once

#include <functional>

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace kvtest {

// Hands every modal widget that appears to a handler, once, while the
// watcher lives: the way a test answers dialogs shown with exec().
class ModalWatcher : public QObject
{
public:
    using Handler = std::function<void(QWidget*)>;

    explicit ModalWatcher(Handler handler);

    int Seen() const { return m_seen; }

private:
    void Poll();

    Handler m_handler;
    QTimer m_timer;
    QPointer<QWidget> m_last;
    int m_seen = 0;
};

} // namespace kvtest
