#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace vantrel {

/**
 * Runs tasks one at a time, in the order they were posted, on a worker thread of its own, so that disk work
 * leaves the main queue. The owner chooses what destruction does with the tasks not started yet: finish them (a
 * queued usage event that was handed over is written, also when the program ends right after) or drop them (the
 * running task ends, the rest never start). post and runAndWait are thread-safe; runAndWait must not be called
 * from a task.
 */
class SerialQueue {
public:
    using Task = std::function<void()>;
    enum class AtDestruction { finishPending, dropPending };

    explicit SerialQueue(AtDestruction atDestruction);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    /** The process-wide queue of background operations (dropping what has not started), made on first use. */
    static SerialQueue& operations();

    void post(Task task);
    /** Runs task after every task posted before it and returns once it has run. */
    void runAndWait(const Task& task);

private:
    void run();

    const AtDestruction m_atDestruction;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks; // guarded by m_mutex
    bool m_stopping = false;  // guarded by m_mutex
    std::thread m_worker;     // declared last: starts once everything it uses exists
};

} // namespace vantrel
