#include "app/shell/QtMainQueue.h"

#include <QMetaObject>
#include <QTimer>

namespace vantrel::app {

void QtMainQueue::post(Task task)
{
    QMetaObject::invokeMethod(&m_context, std::move(task), Qt::QueuedConnection);
}

void QtMainQueue::postAfter(std::chrono::milliseconds delay, Task task)
{
    // A timer belongs to the thread that starts it, so it is started from the GUI thread.
    post([this, delay, task = std::move(task)]() mutable {
        QTimer::singleShot(delay, Qt::PreciseTimer, &m_context, std::move(task));
    });
}

} // namespace vantrel::app
