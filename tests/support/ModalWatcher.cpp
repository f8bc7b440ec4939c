#include "ModalWatcher.h"

#include <QApplication>
#include <QEvent>

namespace kvtest {

ModalWatcher::ModalWatcher(Handler handler) : m_handler(std::move(handler)) { qApp->installEventFilter(this); }

ModalWatcher::~ModalWatcher()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool ModalWatcher::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType())
    {
        auto* widget = static_cast<QWidget*>(watched);
        if (widget->isWindow() && widget->isModal())
        {
            // Not from inside show(): exec() has not yet started the loop
            // that a handler's accept or reject would end. The next event
            // processing comes before exec()'s loop waits, and before a
            // progress dialog's first report returns.
            QPointer<QWidget> window(widget);
            QMetaObject::invokeMethod(
                this, [this, window] { Hand(window); }, Qt::QueuedConnection);
        }
    }
    return QObject::eventFilter(watched, event);
}

void ModalWatcher::Hand(const QPointer<QWidget>& window)
{
    if (!window)
        return;
    ++m_seen;
    if (m_handler)
        m_handler(window);
}

} // namespace kvtest
