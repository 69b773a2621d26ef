#pragma once

#include <chrono>

namespace vantrel {

/** When each step of opening one relay connection completed (zero: not yet, or it never got there). */
struct RelayOpeningTimes {
    using Clock = std::chrono::steady_clock;

    Clock::time_point started;       ///< the address is being resolved
    Clock::time_point tcpConnected;  ///< the TCP connection is up
    Clock::time_point tlsDone;       ///< the TLS handshake (usually resumed) is done
    Clock::time_point webSocketOpen; ///< the relay took the WebSocket upgrade
    Clock::time_point identityKnown; ///< the relay told the connection's identity
};

} // namespace vantrel
