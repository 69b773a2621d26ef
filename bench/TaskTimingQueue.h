#pragma once

#include "core/dispatch/AsioMainQueue.h"

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>

namespace vantrel::bench {

/**
 * A main queue on an io_context that measures how long each of its tasks holds the main thread, so that a
 * benchmark can show whether any work would stall a user interface: in wall-clock time, and in CPU time of the
 * main thread, which other processes on a busy machine do not inflate. Main thread only, except post.
 */
class TaskTimingQueue final : public MainQueue {
public:
    explicit TaskTimingQueue(boost::asio::io_context& context)
        : m_inner(context.get_executor())
    {
    }

    void post(Task task) override { m_inner.post(timed(std::move(task))); }
    void postAfter(std::chrono::milliseconds delay, Task task) override
    {
        m_inner.postAfter(delay, timed(std::move(task)));
    }

    /** Records a stretch of main-thread work that did not run as a task (a caller's own call). */
    void record(double milliseconds, double cpuMilliseconds)
    {
        m_longest = std::max(m_longest, milliseconds);
        m_longestCpu = std::max(m_longestCpu, cpuMilliseconds);
        ++m_count;
    }
    /** The longest task or recorded stretch in milliseconds, wall-clock and CPU, and how many there were. */
    double longest() const { return m_longest; }
    double longestCpu() const { return m_longestCpu; }
    long count() const { return m_count; }

    static double millisecondsSince(std::chrono::steady_clock::time_point start)
    {
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }

    /** The CPU time the calling thread has used, in milliseconds. */
    static double threadCpuMilliseconds()
    {
        timespec now {};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }

private:
    Task timed(Task task)
    {
        return [this, task = std::move(task)]() mutable {
            const auto start = std::chrono::steady_clock::now();
            const double cpuStart = threadCpuMilliseconds();
            Task running = std::exchange(task, nullptr);
            running();
            running = nullptr; // what the task held is released on the main thread too, and counted
            record(millisecondsSince(start), threadCpuMilliseconds() - cpuStart);
        };
    }

    AsioMainQueue m_inner;
    double m_longest = 0;
    double m_longestCpu = 0;
    long m_count = 0;
};

} // namespace vantrel::bench
