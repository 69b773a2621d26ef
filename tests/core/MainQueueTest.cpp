// The installed main queue as other threads reach it: a queue being removed takes no task after install returns.

#include "core/dispatch/MainQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace std::chrono_literals;

namespace vantrel {
namespace {

/** A queue whose post() announces itself and then holds the posting thread until released. */
class HeldQueue final : public MainQueue {
public:
    void post(Task) override
    {
        entered.set_value();
        release.get_future().wait();
    }
    void postAfter(std::chrono::milliseconds, Task task) override { post(std::move(task)); }

    std::promise<void> entered;
    std::promise<void> release;
};

TEST(MainQueue, RemovingTheQueueWaitsForAPostInProgressAndThenDropsTasks)
{
    HeldQueue queue;
    MainQueue::install(&queue);
    std::thread poster([] { EXPECT_TRUE(MainQueue::postIfInstalled([] {})); });
    queue.entered.get_future().wait();

    auto removed = std::async(std::launch::async, [] { MainQueue::install(nullptr); });
    // The queue is still being posted to: were it removed now, its owner could destroy it under the poster.
    EXPECT_EQ(removed.wait_for(100ms), std::future_status::timeout);

    queue.release.set_value();
    poster.join();
    removed.get();
    EXPECT_FALSE(MainQueue::postIfInstalled([] { ADD_FAILURE() << "ran without a queue"; }));
}

} // namespace
} // namespace vantrel
