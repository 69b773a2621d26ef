#pragma once

#include "ShellCore/RelayOpeningTimes.h"

#include <string>

namespace vantrel {

/**
 * When each step of one forwarded connection's set-up happened, from the accepted client to the device's first
 * bytes, for one log line per connection (the daemon writes them when VANTREL_TRACE_SETUP is set). A relay
 * connection opened ahead of the client shows its steps before the accept, as negative times.
 *
 * Plain value; touched on the channel's loop only.
 */
struct ConnectionSetupTrace {
    using Clock = RelayOpeningTimes::Clock;

    Clock::time_point accepted;        ///< the listener accepted the client
    RelayOpeningTimes relay;           ///< the relay connection's own steps
    bool relayOpenedAhead = false;     ///< the relay connection came from the forward's warm ones
    Clock::time_point portsCalled;     ///< the ports call was handed to the service client
    Clock::time_point routeAnnounced;  ///< the relay announced the route (type 14)
    Clock::time_point portsAnswered;   ///< the service's answer reached the channel
    Clock::time_point firstBytesOut;   ///< the client's first bytes were handed to the relay connection
    Clock::time_point firstBytesBack;  ///< the device's first bytes reached the channel

    /** "relay TCP 210, TLS 530, ..., first bytes back 1600 (µs after the accept)"; steps not reached left out. */
    std::string describe() const;
};

} // namespace vantrel
