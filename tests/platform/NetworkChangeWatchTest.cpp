/*
 * Tests the network watcher in two parts. routingChangeIn, fed hand-built netlink datagrams, must
 * describe only the changes that matter to open connections. NetworkChangeWatch, started on a
 * private bus, must report a wake from sleep once, and only when PrepareForSleep comes from the
 * owner of the login manager's name. routingMessage lays out a header and a body with netlink's
 * 4-byte alignment, and address, link and route fill in just the fields the cases vary.
 */
#include "platform/NetworkChangeWatch.h"

#include "tests/platform/PrivateBus.h"
#include "tests/support/TempDirectory.h"

#include <sdbus-c++/sdbus-c++.h>

#include <gtest/gtest.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel::platform {
namespace {

using namespace std::chrono_literals;

// One routing message of the given type whose body is the given structure.
template <class Body> std::string routingMessage(std::uint16_t type, const Body& body)
{
    // The header size is rounded up to a multiple of 4; nlmsghdr is 16 bytes, so it stays 16.
    constexpr std::size_t kHeaderSize = (sizeof(nlmsghdr) + 3) & ~std::size_t{3};
    // The datagram is padded to a multiple of 4, while nlmsg_len counts only the header and the
    // body. For an 8-byte ifaddrmsg both come to 24.
    std::string datagram((kHeaderSize + sizeof(Body) + 3) & ~std::size_t{3}, '\0');
    nlmsghdr header{};
    header.nlmsg_len = static_cast<std::uint32_t>(kHeaderSize + sizeof(Body));
    header.nlmsg_type = type;
    std::memcpy(datagram.data(), &header, sizeof header);
    std::memcpy(datagram.data() + kHeaderSize, &body, sizeof(Body));
    return datagram;
}

// Only family and scope are set; the cases use scope to tell an address meant only for this host
// from one reachable everywhere.
ifaddrmsg address(unsigned char scope)
{
    ifaddrmsg body{};
    body.ifa_family = AF_INET;
    body.ifa_scope = scope;
    return body;
}

// ifi_flags holds the link's current flags and ifi_change marks the flags that changed. RUNNING
// set and changed reads as up, RUNNING changed but clear reads as down, and no change at all is
// ignored.
ifinfomsg link(unsigned flags, unsigned change)
{
    ifinfomsg body{};
    body.ifi_flags = flags;
    body.ifi_change = change;
    return body;
}

// A destination length of 0 marks a default route; only the main table is expected to count, not
// the local one.
rtmsg route(unsigned char destinationLength, unsigned char table)
{
    rtmsg body{};
    body.rtm_dst_len = destinationLength;
    body.rtm_table = table;
    return body;
}

TEST(NetworkChangeWatch, TellsTheChangesThatMatterToOpenConnectionsAndNothingElse)
{
    struct Case {
        const char* name;
        std::string datagram;
        std::optional<std::string> change;
    };
    // Each case pairs a datagram with the expected description, or nullopt where nothing should be
    // reported. The 12-byte cut ends inside the 16-byte header, and "second of two" requires the
    // parser to step past an ignored subnet route to the address removal after it.
    const std::vector<Case> cases = {
        {"new address", routingMessage(RTM_NEWADDR, address(RT_SCOPE_UNIVERSE)), "an address was added"},
        {"address gone", routingMessage(RTM_DELADDR, address(RT_SCOPE_UNIVERSE)), "an address was removed"},
        {"loopback address", routingMessage(RTM_NEWADDR, address(RT_SCOPE_HOST)), std::nullopt},
        {"link up", routingMessage(RTM_NEWLINK, link(IFF_UP | IFF_RUNNING, IFF_RUNNING)), "a network link came up"},
        {"link down", routingMessage(RTM_NEWLINK, link(IFF_UP, IFF_RUNNING)), "a network link went down"},
        {"link statistics", routingMessage(RTM_NEWLINK, link(IFF_UP | IFF_RUNNING, 0)), std::nullopt},
        {"loopback link", routingMessage(RTM_NEWLINK, link(IFF_LOOPBACK, IFF_UP)), std::nullopt},
        {"link removed", routingMessage(RTM_DELLINK, link(IFF_UP, 0)), "a network link was removed"},
        {"default route", routingMessage(RTM_NEWROUTE, route(0, RT_TABLE_MAIN)), "a default route was added"},
        {"default route gone", routingMessage(RTM_DELROUTE, route(0, RT_TABLE_MAIN)), "a default route was removed"},
        {"subnet route", routingMessage(RTM_NEWROUTE, route(24, RT_TABLE_MAIN)), std::nullopt},
        {"local table", routingMessage(RTM_NEWROUTE, route(0, RT_TABLE_LOCAL)), std::nullopt},
        {"other message", routingMessage(RTM_NEWNEIGH, route(0, RT_TABLE_MAIN)), std::nullopt},
        {"cut short", routingMessage(RTM_NEWADDR, address(RT_SCOPE_UNIVERSE)).substr(0, 12), std::nullopt},
        {"empty", std::string(), std::nullopt},
        {"second of two", routingMessage(RTM_NEWROUTE, route(24, RT_TABLE_MAIN))
                              + routingMessage(RTM_DELADDR, address(RT_SCOPE_UNIVERSE)),
         "an address was removed"},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(routingChangeIn(each.datagram), each.change) << each.name;
    }
}

TEST(NetworkChangeWatch, WakingFromSleepIsToldOnceAndOnlyByTheLoginManager)
{
    testing::TempDirectory folder;
    testing::PrivateBus bus(folder / "bus");
    std::mutex mutex;
    std::vector<std::string> told;
    // The callback may run on another thread, so told is guarded by mutex and read only through
    // copies.
    const auto watch = NetworkChangeWatch::start(bus.address(), [&](const std::string& what) {
        const std::lock_guard lock(mutex);
        told.push_back(what);
    });
    const auto toldSoFar = [&] {
        const std::lock_guard lock(mutex);
        return told;
    };
    // Emits PrepareForSleep on the login manager's path and interface from whichever connection it
    // is given, so only the sender differs between the two connections below.
    const auto prepareForSleep = [](sdbus::IConnection& connection, bool goingToSleep) {
        auto manager = sdbus::createObject(connection, "/org/freedesktop/login1");
        auto signal = manager->createSignal("org.freedesktop.login1.Manager", "PrepareForSleep");
        signal << goingToSleep;
        manager->emitSignal(signal);
    };

    const auto wakeUpsTold = [&] {
        const auto all = toldSoFar(); // routing messages of the machine itself may come too
        return std::count(all.begin(), all.end(), "the machine woke from sleep");
    };
    // Three settle times give any delayed report time to arrive before the reports are counted.
    const auto settled = [] { std::this_thread::sleep_for(NetworkChangeWatch::kSettleTime * 3); };

    // This connection never requests org.freedesktop.login1, so its signal comes from a sender
    // that does not own that name.
    auto impostor = sdbus::createSessionBusConnectionWithAddress(bus.address());
    prepareForSleep(*impostor, false);
    settled();
    EXPECT_EQ(wakeUpsTold(), 0) << "only the login manager tells of sleep";

    // This connection owns the login manager's name, so its wake signal must be reported.
    auto loginManager = sdbus::createSessionBusConnectionWithAddress(bus.address());
    loginManager->requestName("org.freedesktop.login1");
    prepareForSleep(*loginManager, true); // going to sleep: nothing to do yet
    settled();
    EXPECT_EQ(wakeUpsTold(), 0);
    prepareForSleep(*loginManager, false);
    // Two wake signals in quick succession are expected to give a single report.
    prepareForSleep(*loginManager, false); // the same burst
    // Polls for up to 300 × 10 ms = 3 s for the first report, then waits to settle once more so
    // that a second report, if any, would be counted too.
    for (int i = 0; i < 300 && wakeUpsTold() == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    settled();
    EXPECT_EQ(wakeUpsTold(), 1);
}

} // namespace
} // namespace vantrel::platform
