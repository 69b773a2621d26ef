#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <utility>

namespace vantrel::app {

/**
 * The threads runInBackground uses, one process-wide pool. Unlike Qt's global pool, the application does not wait
 * for it as it ends: closing the window while an admin prompt waits for an answer ends the process.
 */
QThreadPool& backgroundThreads();

/**
 * Runs work on a pool thread and hands its result to then on the GUI thread, unless the context is gone by then.
 * For calls that block (a program to run, an admin prompt) and must stay off the GUI thread. Whether the context
 * is still there is asked on the GUI thread only, where it is deleted: the pool thread posts to the application.
 */
template <class Work, class Then>
void runInBackground(QObject* context, Work work, Then then)
{
    backgroundThreads().start([context = QPointer<QObject>(context), work = std::move(work),
                                          then = std::move(then)]() mutable {
        auto result = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [context, then = std::move(then), result = std::move(result)]() mutable {
                if (context) {
                    then(std::move(result));
                }
            },
            Qt::QueuedConnection);
    });
}

} // namespace vantrel::app
