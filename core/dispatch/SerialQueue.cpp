#include "core/dispatch/SerialQueue.h"

#include "core/dispatch/NotificationCenter.h"

#include <future>
#include <utility>

namespace vantrel {

SerialQueue::SerialQueue(AtDestruction atDestruction)
    : m_atDestruction(atDestruction)
    , m_worker([this] { run(); })
{
}

SerialQueue::~SerialQueue()
{
    std::deque<Task> dropped; // destroyed after the lock is released: a task's captures may post again
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        if (m_atDestruction == AtDestruction::dropPending) {
            dropped.swap(m_tasks);
        }
    }
    m_wake.notify_one();
    m_worker.join();
}

SerialQueue& SerialQueue::operations()
{
    // Operations post to the default notification center from the worker: made first, it outlives the queue.
    NotificationCenter::defaultCenter();
    static SerialQueue queue(AtDestruction::dropPending);
    return queue;
}

void SerialQueue::post(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void SerialQueue::runAndWait(const Task& task)
{
    std::promise<void> done;
    post([&task, &done] {
        task();
        done.set_value();
    });
    done.get_future().wait();
}

void SerialQueue::run()
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            const bool dropping = m_stopping && m_atDestruction == AtDestruction::dropPending;
            if (m_tasks.empty() || dropping) {
                return; // stopping, with nothing left to run or to be run
            }
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
    }
}

} // namespace vantrel
