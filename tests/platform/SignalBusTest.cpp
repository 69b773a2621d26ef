/*
 * Checks that a SignalBus subscription survives the bus going away. A receiver subscribes on a
 * private bus, the bus is stopped and started again at the same socket, and signals from a new
 * sender must still reach the old subscriber.
 */
#include "platform/SignalBus.h"

#include "tests/platform/PrivateBus.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

bool waitFor(const std::function<bool()>& condition)
{
    // Up to 1000 checks 10 ms apart, about ten seconds, then one final check decides the result.
    for (int i = 0; i < 1000 && !condition(); ++i) {
        std::this_thread::sleep_for(10ms);
    }
    return condition();
}

using testing::PrivateBus;

TEST(SignalBus, AConnectionThatTheBusDroppedIsMadeAgainWithItsSubscriptions)
{
    testing::TempDirectory folder;
    PrivateBus bus(folder / "bus");
    auto receiver = SignalBus::connect(bus.address());
    ASSERT_TRUE(receiver);
    std::atomic<int> received{0};
    receiver->subscribe("/com/corvane/Vantrel", "com.corvane.Test", "Ping", false,
                        [&received](const auto&, const auto&) { ++received; });
    {
        auto sender = SignalBus::connect(bus.address());
        sender->emit("/com/corvane/Vantrel", "com.corvane.Test", "Ping", std::nullopt);
        ASSERT_TRUE(waitFor([&] { return received == 1; }));
    }

    bus.stop();  // the receiver loses its connection: it must not end the process
    bus.start(); // and finds the bus again at the same address
    auto sender = SignalBus::connect(bus.address());
    ASSERT_TRUE(sender);
    // Emits again on every poll, because a signal sent before the receiver has reconnected and
    // resubscribed would not reach it. The 50 ms pause gives delivery time.
    EXPECT_TRUE(waitFor([&] {
        sender->emit("/com/corvane/Vantrel", "com.corvane.Test", "Ping", std::nullopt);
        std::this_thread::sleep_for(50ms);
        return received >= 2;
    }));
}

} // namespace
} // namespace vantrel::platform
