#include "ShellCore/IoContextPool.h"

#include <algorithm>

namespace vantrel {

/** An event loop whose services can be shut down (queued handlers destroyed) before any loop is destroyed. */
class IoContextPool::Loop : public boost::asio::io_context {
public:
    // One thread per loop: the hint lets the loop skip its internal locking.
    Loop()
        : io_context(1)
    {
    }
    using io_context::shutdown;
};

IoContextPool::IoContextPool(std::size_t size)
{
    for (std::size_t i = 0; i < std::max<std::size_t>(size, 1); ++i) {
        m_contexts.push_back(std::make_unique<Loop>());
        m_work.emplace_back(m_contexts.back()->get_executor());
    }
}

IoContextPool::~IoContextPool()
{
    stop();
    dropQueuedWork();
    // Then the loops go, and (a member declared before them) the buffer pool last.
    m_contexts.clear();
}

void IoContextPool::dropQueuedWork()
{
    // Destroying a loop's queued handlers destroys the connections they hold, which then let go of what they have
    // on other loops: a connection on a worker loop holds the main loop's executor, and an accept waiting on the
    // main loop holds a socket of a worker loop. So every loop destroys its handlers while every loop still
    // exists; twice, as destroying one may queue another on a loop done already.
    for (int round = 0; round < 2; ++round) {
        for (auto& context : m_contexts) {
            context->shutdown();
        }
    }
}

boost::asio::io_context& IoContextPool::mainContext()
{
    return *m_contexts.front();
}

boost::asio::any_io_executor IoContextPool::nextExecutor()
{
    const std::size_t index = m_next.fetch_add(1, std::memory_order_relaxed) % m_contexts.size();
    return m_contexts[index]->get_executor();
}

void IoContextPool::startThreads()
{
    for (std::size_t i = 1; i < m_contexts.size(); ++i) {
        m_threads.emplace_back([context = m_contexts[i].get()] { context->run(); });
    }
}

void IoContextPool::runMain()
{
    m_contexts.front()->run();
}

void IoContextPool::stop()
{
    m_work.clear();
    for (auto& context : m_contexts) {
        context->stop();
    }
    for (std::thread& thread : m_threads) {
        if (thread.joinable()) {
            thread.join();
        }
    }
    m_threads.clear();
}

} // namespace vantrel
