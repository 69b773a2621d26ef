#pragma once

#include "sandbox/AccountBook.h"
#include "sandbox/BuiltinService.h"
#include "sandbox/FaultList.h"
#include "sandbox/FrozenConnections.h"
#include "sandbox/Fixture.h"
#include "sandbox/RelayRegistry.h"
#include "sandbox/TrafficLog.h"

#include "ShellCore/BufferPool.h"

#include <boost/asio/ip/tcp.hpp>

#include <atomic>
#include <chrono>
#include <map>
#include <string>
#include <utility>

namespace vantrel::sandbox {

/**
 * Everything the sessions of one sandbox share. The plain members (fixture, origin, targets) are set before the
 * first session starts and never change afterwards; the components and the ping interval are thread-safe.
 * Owned by the Sandbox, which outlives every session and the loops they run on.
 */
struct ServiceState {
    explicit ServiceState(Fixture fixtureData)
        : fixture(std::move(fixtureData))
        , accounts(fixture.accounts)
    {
    }

    const Fixture fixture;
    AccountBook accounts;
    FaultList faults;
    RelayRegistry relays;
    FrozenConnections connections;
    TrafficLog traffic;

    std::string origin; ///< "https://127.0.0.1:<port>", no trailing "/"
    /** Where each device port is connected: (serial, port) -> loopback endpoint. */
    std::map<std::pair<std::string, std::int64_t>, boost::asio::ip::tcp::endpoint> targets;
    /** The built-in services by name ("<serial>:<port>"). */
    std::map<std::string, std::shared_ptr<BuiltinService>> builtins;
    /** How often each relay connection is pinged; a change applies from each connection's next ping on. */
    std::atomic<std::chrono::milliseconds> pingInterval {std::chrono::milliseconds(20000)};
    /** How long a kept-alive HTTPS connection may wait for its next request; a change applies from its next wait. */
    std::atomic<std::chrono::milliseconds> httpIdleTimeout {std::chrono::milliseconds(60000)};
    /** The read blocks of the relay's routes; outlives the loops, whose pending handlers may still hold blocks. */
    BufferPool buffers;

    std::string serviceUrl() const;

    /**
     * Puts a fault in force. A relay fault first goes to the open relay connections, oldest first, one use
     * each; what is left of its count waits for new connections.
     */
    void addFault(Fault fault);
    /** Forgets every fault, and lets the connections stalled or frozen by one go on. */
    void clearFaults();
    /**
     * Freezes every connection open now, HTTPS and relay, as a network change does: none is closed, nothing more
     * passes on any of them. New connections work. Answers how many were frozen.
     */
    std::size_t freezeOpenConnections();
};

} // namespace vantrel::sandbox
