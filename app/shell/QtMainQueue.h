#pragma once

#include "core/dispatch/MainQueue.h"

#include <QObject>

namespace vantrel::app {

/**
 * The application's main queue on the Qt event loop: tasks run on the GUI thread, in posting order, between
 * the loop's other events. Made on the GUI thread; post and postAfter may be called from any thread.
 */
class QtMainQueue final : public MainQueue {
public:
    QtMainQueue() = default;

    void post(Task task) override;
    void postAfter(std::chrono::milliseconds delay, Task task) override;

private:
    QObject m_context; // lives on the GUI thread: queued tasks and timers run in its thread
};

} // namespace vantrel::app
