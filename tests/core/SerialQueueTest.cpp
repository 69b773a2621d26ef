// The serial queue: order, and what its destruction does with the tasks not started yet.

#include "core/dispatch/SerialQueue.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

TEST(SerialQueue, RunsTasksOneAtATimeInOrder)
{
    std::vector<int> ran; // touched by the worker only, read after runAndWait
    SerialQueue queue(SerialQueue::AtDestruction::finishPending);
    for (int i = 0; i < 100; ++i) {
        queue.post([&ran, i] { ran.push_back(i); });
    }
    queue.runAndWait([] {});
    ASSERT_EQ(ran.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(ran[static_cast<std::size_t>(i)], i);
    }
}

TEST(SerialQueue, DestructionFinishesOrDropsWhatHasNotStarted)
{
    for (const auto& [atDestruction, expected] : {std::pair{SerialQueue::AtDestruction::finishPending, 3},
                                                  std::pair{SerialQueue::AtDestruction::dropPending, 1}}) {
        SCOPED_TRACE(expected);
        int ran = 0;
        std::promise<void> started;
        std::promise<void> release;
        std::thread releaser;
        {
            SerialQueue queue(atDestruction);
            queue.post([&] {
                started.set_value();
                release.get_future().wait(); // holds the worker until the queue is being destroyed
                ++ran;
            });
            queue.post([&ran] { ++ran; });
            queue.post([&ran] { ++ran; });
            started.get_future().wait();
            // The running task ends once the destruction has begun (it begins at once, the release comes later).
            releaser = std::thread([&release] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                release.set_value();
            });
        }
        releaser.join();
        EXPECT_EQ(ran, expected);
    }
}

} // namespace
} // namespace vantrel
