/*
 * Watches for network changes on one thread that polls an eventfd and a netlink routing socket,
 * while an sd-bus event loop hears the login manager's sleep signal. Both sources record the first
 * change of a burst in m_pending under m_mutex. The eventfd wakes the poll, which then waits
 * kSettleTime instead of forever. When a poll times out with nothing new, deliver() hands the
 * pending change to the handler and clears it.
 */
#include "platform/NetworkChangeWatch.h"

#include "platform/Log.h"

#include <sdbus-c++/sdbus-c++.h>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

namespace vantrel::platform {
namespace {

// Matches only the PrepareForSleep signal of the login manager's object, whose boolean is true
// before sleep and false after waking.
constexpr const char* kSleepRule = "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
                                   "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'";

// The kernel's routing messages: a header, then a body of the message's kind, each padded to 4 bytes. Read by
// copying, as a datagram's messages need not be aligned for the structures.
constexpr std::size_t aligned(std::size_t size)
{
    // Rounds up to a multiple of 4: 17 becomes 20, and 16 stays 16.
    return (size + 3) & ~std::size_t{3};
}
constexpr std::size_t kHeaderSize = aligned(sizeof(nlmsghdr));
// The link has carrier: not in <net/if.h>, whose names clash with the kernel's own header that has it.
constexpr unsigned kLowerUp = 1U << 16;

template <class Body> std::optional<Body> bodyOf(std::string_view message)
{
    // A message too short for the header and a whole body yields nothing, instead of reading past
    // its end.
    if (message.size() < kHeaderSize + sizeof(Body)) {
        return std::nullopt;
    }
    Body body{};
    std::memcpy(&body, message.data() + kHeaderSize, sizeof body);
    return body;
}

std::optional<std::string> addressChange(std::uint16_t type, std::string_view message)
{
    const auto body = bodyOf<ifaddrmsg>(message);
    if (!body || body->ifa_scope == RT_SCOPE_HOST) {
        return std::nullopt; // loopback addresses
    }
    return std::string(type == RTM_NEWADDR ? "an address was added" : "an address was removed");
}

std::optional<std::string> linkChange(std::uint16_t type, std::string_view message)
{
    const auto body = bodyOf<ifinfomsg>(message);
    if (!body || (body->ifi_flags & IFF_LOOPBACK) != 0) {
        return std::nullopt;
    }
    if (type == RTM_DELLINK) {
        return std::string("a network link was removed");
    }
    // A link's other attributes change often (statistics, names): only its state matters here.
    if ((body->ifi_change & (IFF_UP | IFF_RUNNING | kLowerUp)) == 0) {
        return std::nullopt;
    }
    return std::string((body->ifi_flags & IFF_RUNNING) != 0 ? "a network link came up" : "a network link went down");
}

std::optional<std::string> routeChange(std::uint16_t type, std::string_view message)
{
    const auto body = bodyOf<rtmsg>(message);
    // A zero destination length marks a default route; routes in tables other than the main one
    // are ignored.
    if (!body || body->rtm_dst_len != 0 || body->rtm_table != RT_TABLE_MAIN) {
        return std::nullopt; // only the default route decides where new connections go
    }
    return std::string(type == RTM_NEWROUTE ? "a default route was added" : "a default route was removed");
}

/** Reads routing messages and the login manager's signal, and calls the handler once per settled burst. */
class LinuxNetworkChangeWatch final : public NetworkChangeWatch {
public:
    LinuxNetworkChangeWatch(const std::optional<std::string>& busAddress, Handler handler)
        : m_handler(std::move(handler))
        , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
        , m_routing(openRoutingSocket())
    {
        // The bus loop starts before the thread, so an early wake signal only raises the eventfd
        // counter, which the thread's first poll then sees.
        listenForSleep(busAddress);
        m_thread = std::thread([this] { run(); });
    }

    ~LinuxNetworkChangeWatch() override
    {
        // The flag is set before the eventfd write, so the woken poll loop sees it at its next
        // check and returns, letting join finish.
        m_stopping = true;
        wake();
        m_thread.join();
        if (m_bus) {
            m_bus->leaveEventLoop();
        }
        for (const int descriptor : {m_wake, m_routing}) {
            if (descriptor >= 0) {
                ::close(descriptor);
            }
        }
    }

private:
    static int openRoutingSocket()
    {
        // The socket is non-blocking so readRoutingMessages can drain it without stalling the poll
        // loop.
        const int descriptor = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (descriptor < 0) {
            logFormat("network changes are not watched: no routing socket: {}", std::strerror(errno));
            return -1;
        }
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR | RTMGRP_IPV4_ROUTE
            | RTMGRP_IPV6_ROUTE;
        if (::bind(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            logFormat("network changes are not watched: {}", std::strerror(errno));
            ::close(descriptor);
            return -1;
        }
        return descriptor;
    }

    void listenForSleep(const std::optional<std::string>& busAddress)
    {
        try {
            // A given address is opened as a session-style connection, otherwise the system bus is
            // used; m_bus stays null when the connection or the match fails.
            m_bus = busAddress ? sdbus::createSessionBusConnectionWithAddress(*busAddress)
                               : sdbus::createSystemBusConnection();
            m_bus->addMatch(
                kSleepRule,
                [this](sdbus::Message& message) {
                    bool goingToSleep = true;
                    message >> goingToSleep;
                    if (!goingToSleep) {
                        note("the machine woke from sleep");
                    }
                },
                sdbus::floating_slot);
            // The signal handler then runs on sd-bus's own thread, which is why note() takes the
            // mutex.
            m_bus->enterEventLoopAsync();
        } catch (const sdbus::Error& error) {
            logFormat("waking from sleep is not watched: {}", error.getMessage());
            m_bus.reset();
        }
    }

    void note(std::string what)
    {
        {
            const std::lock_guard lock(m_mutex);
            // Only the first change of a burst is kept, so the handler reports what started it;
            // later changes just restart the quiet wait through the wake.
            if (!m_pending) {
                m_pending = std::move(what);
            }
        }
        wake();
    }

    void wake() const
    {
        const std::uint64_t one = 1;
        // Adds one to the eventfd counter, which makes it readable and ends the run loop's current
        // poll.
        [[maybe_unused]] const auto written = ::write(m_wake, &one, sizeof one);
    }

    void run()
    {
        std::array<pollfd, 2> watched{pollfd{m_wake, POLLIN, 0}, pollfd{m_routing, POLLIN, 0}};
        while (!m_stopping) {
            const bool burstOpen = hasPending();
            // With a burst open the poll waits kSettleTime, and any event restarts that wait, so
            // the handler fires only after 250 ms with no event at all.
            const int timeout = burstOpen ? static_cast<int>(kSettleTime.count()) : -1;
            const int ready = ::poll(watched.data(), m_routing >= 0 ? 2 : 1, timeout);
            if (ready < 0 && errno != EINTR) {
                logFormat("network changes are no longer watched: {}", std::strerror(errno));
                return;
            }
            // A timeout can only happen with a burst open, since without one the wait is
            // unbounded.
            if (ready == 0) {
                deliver(); // the burst has settled
                continue;
            }
            if ((watched[0].revents & POLLIN) != 0) {
                std::uint64_t count = 0;
                // Reading resets the eventfd counter, so the next poll does not return at once.
                [[maybe_unused]] const auto read = ::read(m_wake, &count, sizeof count);
            }
            if (m_routing >= 0 && (watched[1].revents & POLLIN) != 0) {
                readRoutingMessages();
            }
        }
    }

    void readRoutingMessages()
    {
        std::array<char, 16384> datagram{};
        for (;;) {
            const ssize_t size = ::recv(m_routing, datagram.data(), datagram.size(), MSG_DONTWAIT);
            if (size <= 0) {
                // ENOBUFS means the kernel dropped messages it could not queue, so a change is
                // noted without knowing which one and reading goes on; zero or any other error,
                // including the end of the queue, stops the drain.
                if (size < 0 && errno == ENOBUFS) {
                    note("the network changed (too many changes to read each)");
                    continue;
                }
                return;
            }
            if (auto what = routingChangeIn(std::string_view(datagram.data(), static_cast<std::size_t>(size)))) {
                // The change is written directly rather than through note(): this already runs on
                // the watch thread, whose next hasPending() check sees it without a wake.
                std::lock_guard lock(m_mutex);
                if (!m_pending) {
                    m_pending = std::move(what);
                }
            }
        }
    }

    bool hasPending()
    {
        const std::lock_guard lock(m_mutex);
        return m_pending.has_value();
    }

    void deliver()
    {
        std::optional<std::string> what;
        {
            const std::lock_guard lock(m_mutex);
            // Swapping takes the pending change and leaves m_pending empty, so the handler runs
            // outside the mutex and a new burst can start meanwhile.
            what.swap(m_pending);
        }
        if (what) {
            m_handler(*what);
        }
    }

    const Handler m_handler;
    const int m_wake;
    const int m_routing;
    std::unique_ptr<sdbus::IConnection> m_bus;
    std::mutex m_mutex;
    std::optional<std::string> m_pending; ///< the first change of the burst under way; guarded by m_mutex
    std::atomic<bool> m_stopping{false};
    std::thread m_thread;
};

} // namespace

std::optional<std::string> routingChangeIn(std::string_view datagram)
{
    while (datagram.size() >= kHeaderSize) {
        nlmsghdr header{};
        std::memcpy(&header, datagram.data(), sizeof header);
        if (header.nlmsg_len < kHeaderSize || header.nlmsg_len > datagram.size()) {
            return std::nullopt; // not well formed: nothing more can be read
        }
        const std::string_view message = datagram.substr(0, header.nlmsg_len);
        std::optional<std::string> change;
        // Each message kind has its own filter; any other type is skipped.
        switch (header.nlmsg_type) {
        case RTM_NEWADDR:
        case RTM_DELADDR:
            change = addressChange(header.nlmsg_type, message);
            break;
        case RTM_NEWLINK:
        case RTM_DELLINK:
            change = linkChange(header.nlmsg_type, message);
            break;
        case RTM_NEWROUTE:
        case RTM_DELROUTE:
            change = routeChange(header.nlmsg_type, message);
            break;
        default:
            break;
        }
        if (change) {
            return change;
        }
        // Steps to the next message by its 4-byte padded length, so an nlmsg_len of 17 advances
        // 20; the min keeps a last message without padding from overrunning.
        datagram.remove_prefix(std::min(aligned(header.nlmsg_len), datagram.size()));
    }
    return std::nullopt;
}

std::unique_ptr<NetworkChangeWatch> NetworkChangeWatch::start(const std::optional<std::string>& busAddress,
                                                              Handler handler)
{
    return std::make_unique<LinuxNetworkChangeWatch>(busAddress, std::move(handler));
}

} // namespace vantrel::platform
