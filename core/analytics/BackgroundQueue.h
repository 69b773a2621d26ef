#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vantrel {

/**
 * Runs tasks one at a time, in the order they were posted, on a thread of its own, so that disk work leaves
 * the main queue. Unlike a queue of cancellable operations, it finishes every posted task before it is
 * destroyed: a queued event that was handed over is written, also when the program ends right after.
 * post and runAndWait are thread-safe; runAndWait must not be called from a task.
 */
class BackgroundQueue {
public:
    using Task = std::function<void()>;

    BackgroundQueue();
    ~BackgroundQueue();
    BackgroundQueue(const BackgroundQueue&) = delete;
    BackgroundQueue& operator=(const BackgroundQueue&) = delete;

    void post(Task task);
    /** Runs task after every task posted before it and returns once it has run. */
    void runAndWait(const Task& task);

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks; // guarded by m_mutex
    bool m_stopping = false;  // guarded by m_mutex
    std::thread m_worker;     // declared last: starts once everything it uses exists
};

} // namespace vantrel
