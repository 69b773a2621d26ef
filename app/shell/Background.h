#pragma once

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <utility>

namespace vantrel::app {

/**
 * Runs work on a pool thread and hands its result to then on the context's thread, unless the context is gone
 * by then. For calls that block (a program to run, an admin prompt) and must stay off the GUI thread.
 */
template <class Work, class Then>
void runInBackground(QObject* context, Work work, Then then)
{
    QThreadPool::globalInstance()->start([context = QPointer<QObject>(context), work = std::move(work),
                                          then = std::move(then)]() mutable {
        auto result = work();
        if (!context) {
            return;
        }
        QMetaObject::invokeMethod(
            context.data(),
            [context, then = std::move(then), result = std::move(result)]() mutable {
                if (context) {
                    then(std::move(result));
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace vantrel::app
