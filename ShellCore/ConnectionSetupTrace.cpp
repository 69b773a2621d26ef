/*
 * Formats a set-up trace as one line listing each reached step in a fixed order, with its
 * microseconds since the accept; a step taken before the accept comes out negative.
 */
#include "ShellCore/ConnectionSetupTrace.h"

#include <fmt/format.h>

#include <utility>

namespace vantrel {

std::string ConnectionSetupTrace::describe() const
{
    const std::pair<const char*, Clock::time_point> steps[] = {
        {"relay opening", relay.started},   {"relay TCP", relay.tcpConnected},
        {"TLS", relay.tlsDone},             {"WebSocket", relay.webSocketOpen},
        {"identity", relay.identityKnown}, {"ports call", portsCalled},
        {"route announced", routeAnnounced}, {"ports answer", portsAnswered},
        {"first bytes out", firstBytesOut}, {"first bytes back", firstBytesBack},
    };
    // The text starts with this prefix only when the relay connection was opened ahead.
    std::string text = relayOpenedAhead ? "relay connection opened ahead; " : "";
    const char* separator = "";
    for (const auto& [name, at] : steps) {
        // A default time point marks a step that was never reached, so it is left out.
        if (at == Clock::time_point()) {
            continue;
        }
        // For example, TLS finishing 530 µs after the accept prints "TLS 530".
        const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(at - accepted).count();
        text += fmt::format("{}{} {}", separator, name, micros);
        separator = ", ";
    }
    return text + " (µs after the accept)";
}

} // namespace vantrel
