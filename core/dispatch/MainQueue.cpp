#include "core/dispatch/MainQueue.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>

namespace vantrel {
namespace {

std::atomic<MainQueue*>& installedQueue()
{
    static std::atomic<MainQueue*> queue{nullptr};
    return queue;
}

/** Held shared by a post from another thread, exclusively by install(): a queue is never removed mid-post. */
std::shared_mutex& installation()
{
    static std::shared_mutex mutex;
    return mutex;
}

} // namespace

MainQueue& MainQueue::shared()
{
    MainQueue* queue = installedQueue().load(std::memory_order_acquire);
    if (queue == nullptr) {
        throw std::logic_error("no main queue installed");
    }
    return *queue;
}

bool MainQueue::postIfInstalled(Task task)
{
    {
        std::shared_lock lock(installation());
        if (MainQueue* queue = installedQueue().load(std::memory_order_acquire)) {
            queue->post(std::move(task));
            return true;
        }
    }
    // Dropped once the lock is released: what the task holds may itself post as it goes.
    return false;
}

void MainQueue::install(MainQueue* queue)
{
    std::unique_lock lock(installation());
    installedQueue().store(queue, std::memory_order_release);
}

} // namespace vantrel
