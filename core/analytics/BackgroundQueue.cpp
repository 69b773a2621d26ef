/*
 * Runs posted tasks in order on one worker thread. post appends under the mutex and wakes the
 * worker, which takes one task at a time and runs it outside the lock. The destructor only sets
 * the stop flag, and the worker returns only once the deque is empty, so every queued task runs
 * before the join returns.
 */
#include "core/analytics/BackgroundQueue.h"

#include <future>
#include <utility>

namespace vantrel {

BackgroundQueue::BackgroundQueue()
    : m_worker([this] { run(); })
{
}

BackgroundQueue::~BackgroundQueue()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void BackgroundQueue::post(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void BackgroundQueue::runAndWait(const Task& task)
{
    std::promise<void> done;
    // Capturing task and done by reference holds because this call does not return until the task
    // has run.
    post([&task, &done] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void BackgroundQueue::run()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty()) {
                return; // stopping, and everything posted has run
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace vantrel
