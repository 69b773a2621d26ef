#pragma once

#include "core/dispatch/MainQueue.h"

#include <QCoreApplication>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <tuple>

namespace vantrel::testing {

/**
 * A main queue on a clock the test moves: a task posted with a delay runs only once the test has advanced the
 * clock that far. Tasks posted from other threads (service answers) wait for the next advance. The Qt loop's own
 * events (animations, queued results of pool threads) are processed on every step.
 */
class ManualMainQueue final : public MainQueue {
public:
    using Clock = std::chrono::milliseconds;

    void post(Task task) override { postAfter(Clock(0), std::move(task)); }

    void postAfter(std::chrono::milliseconds delay, Task task) override
    {
        std::lock_guard lock(m_mutex);
        m_tasks.emplace(std::make_tuple(m_now + delay, m_sequence++), std::move(task));
    }

    /** Moves the clock forward by duration, running every task that falls due, in time order. */
    void advance(Clock duration)
    {
        const Clock until = now() + duration;
        for (;;) {
            QCoreApplication::processEvents();
            Task task;
            {
                std::lock_guard lock(m_mutex);
                if (m_tasks.empty() || std::get<0>(m_tasks.begin()->first) > until) {
                    m_now = until;
                    break;
                }
                m_now = std::get<0>(m_tasks.begin()->first);
                task = std::move(m_tasks.begin()->second);
                m_tasks.erase(m_tasks.begin());
            }
            task();
        }
        QCoreApplication::processEvents();
    }

    /** Runs what is due now, without moving the clock. */
    void runDue() { advance(Clock(0)); }

    Clock now() const
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }

private:
    mutable std::mutex m_mutex;
    Clock m_now{0};                                                  // guarded by m_mutex
    std::uint64_t m_sequence = 0;                                    // guarded by m_mutex
    std::map<std::tuple<Clock, std::uint64_t>, Task> m_tasks;        // guarded by m_mutex; by due time, then order
};

} // namespace vantrel::testing
