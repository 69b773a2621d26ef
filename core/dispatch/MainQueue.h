#pragma once

#include <chrono>
#include <functional>

namespace vantrel {

/**
 * The program's main queue: one serial queue on which the shared logic runs (completions of service calls,
 * notification callbacks, timers). Each program backs it with its own event loop and installs it at start.
 * post and postAfter are thread-safe.
 */
class MainQueue {
public:
    using Task = std::function<void()>;

    virtual ~MainQueue() = default;

    /** Runs task on the main queue, after the tasks already queued. */
    virtual void post(Task task) = 0;

    /** Runs task on the main queue once delay has passed. */
    virtual void postAfter(std::chrono::milliseconds delay, Task task) = 0;

    /** The installed main queue. Using it before install is a programming error (std::logic_error). */
    static MainQueue& shared();

    /**
     * Posts task to the installed main queue, from any thread; false, and task dropped, when none is installed
     * (work ending after the program's loop has gone has nobody left to tell). Safe against a queue being removed
     * meanwhile: install() waits for a post in progress, so a removed queue takes no more tasks once install()
     * has returned and may be destroyed.
     */
    static bool postIfInstalled(Task task);

    /**
     * Makes queue the program's main queue (nullptr removes it). Called by main, or a test, before use; returns
     * once no other thread is still posting to the queue it replaces.
     */
    static void install(MainQueue* queue);
};

/** Installs a main queue for as long as it lives; for tests and programs with a scoped event loop. */
class ScopedMainQueue {
public:
    explicit ScopedMainQueue(MainQueue& queue) { MainQueue::install(&queue); }
    ~ScopedMainQueue() { MainQueue::install(nullptr); }
    ScopedMainQueue(const ScopedMainQueue&) = delete;
    ScopedMainQueue& operator=(const ScopedMainQueue&) = delete;
};

} // namespace vantrel
