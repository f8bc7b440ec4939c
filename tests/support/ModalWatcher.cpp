#include "ModalWatcher.h"

#include <QApplication>

namespace kvtest {

ModalWatcher::ModalWatcher(Handler handler) : m_handler(std::move(handler))
{
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, &ModalWatcher::Poll);
    m_timer.start();
}

void ModalWatcher::Poll()
{
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal)
    {
        m_last = nullptr; // the next dialog may reuse the address
        return;
    }
    if (modal == m_last || !modal->isVisible())
        return;
    m_last = modal;
    ++m_seen;
    if (m_handler)
        m_handler(modal);
}

} // namespace kvtest
