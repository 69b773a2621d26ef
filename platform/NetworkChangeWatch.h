#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

/**
 * Tells when the machine's network may have changed under its open connections: an address, a link or the default
 * route came or went (the kernel's routing messages), or the machine woke from sleep (the login manager's
 * PrepareForSleep(false)). After such a change, TCP connections that were open may stay silent without ever being
 * closed, while new ones work at once.
 *
 * Changes come in bursts (a Wi-Fi switch takes addresses and routes away and brings new ones within a second):
 * the handler runs once a burst has been quiet for kSettleTime, with what changed first. It runs on the watch's
 * own thread; the watch stops when it is destroyed.
 */
class NetworkChangeWatch {
public:
    using Handler = std::function<void(const std::string& what)>;

    static constexpr std::chrono::milliseconds kSettleTime{250};

    /**
     * Starts watching; the login manager is heard on the bus at busAddress (the system bus when none). What
     * cannot be watched (no routing socket, no bus) is logged and left out.
     */
    static std::unique_ptr<NetworkChangeWatch> start(const std::optional<std::string>& busAddress, Handler handler);

    virtual ~NetworkChangeWatch() = default;
};

/**
 * What one datagram of the kernel's routing messages tells of a change that matters to open connections: an
 * address added or removed (not a loopback one), a link going up or down, the default route changing. Nothing
 * for anything else, and for a datagram that is not well formed.
 */
std::optional<std::string> routingChangeIn(std::string_view datagram);

} // namespace vantrel::platform
