#pragma once

#include "ShellCore/BufferPool.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace vantrel {

/**
 * Event loops for forwarded connections, one per thread. Each connection is given one loop and stays there, so
 * its reads, writes and TLS work never hop between threads (which costs more than it gains for a stream of
 * bytes), while many connections still spread over every core. Thread-safe.
 *
 * Also owns the read buffers of the connections on its loops. Destroying the loops destroys the handlers still
 * queued there, and with them connections that give their buffers back: the pool first destroys the handlers of
 * every loop while all of them still exist, then the loops, then the buffer pool, whatever its owner's lifetime
 * (the daemon keeps it in a static).
 */
class IoContextPool {
public:
    /** size loops (at least one); nothing runs until run(). */
    explicit IoContextPool(std::size_t size);
    ~IoContextPool();
    IoContextPool(const IoContextPool&) = delete;
    IoContextPool& operator=(const IoContextPool&) = delete;

    /** The loop the program's main queue runs on. */
    boost::asio::io_context& mainContext();

    /** The read buffers of the connections on these loops; lives as long as the loops, and a little longer. */
    BufferPool& buffers() { return m_buffers; }

    /** The loop for the next connection, in turn. */
    boost::asio::any_io_executor nextExecutor();

    /** Runs every loop but the main one on a thread of its own, until stop(). */
    void startThreads();
    /** Runs the main loop on the calling thread until stop(). */
    void runMain();
    /** Stops every loop and joins the threads started by startThreads. */
    void stop();
    /**
     * After stop(): destroys the handlers still queued on every loop, and what they hold, for an owner that must
     * let go of that work before other objects it refers to are destroyed. The destructor does it too.
     */
    void dropQueuedWork();

private:
    using WorkGuard = boost::asio::executor_work_guard<boost::asio::io_context::executor_type>;
    class Loop;

    BufferPool m_buffers; // first: destroyed after the loops, whose queued handlers may still hold buffers
    std::vector<std::unique_ptr<Loop>> m_contexts;
    std::vector<WorkGuard> m_work;
    std::vector<std::thread> m_threads;
    std::atomic<std::size_t> m_next{0};
};

} // namespace vantrel
