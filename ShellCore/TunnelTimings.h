#pragma once

#include <chrono>

namespace vantrel {

/**
 * The time limits of forwarded connections (README, "Behaviour"). The defaults are what the daemon uses; tests
 * shorten them.
 */
struct TunnelTimings {
    /**
     * A relay connection from which nothing at all has come for this long is sent a WebSocket ping. The relay
     * pings us every 20 s, so on a live connection this only happens when the relay is quiet or slow.
     */
    std::chrono::milliseconds relayQuietBeforePing{std::chrono::seconds(15)};
    /**
     * A relay connection from which nothing has come for this long (neither data, nor its pings, nor the pong
     * to ours) is taken for dead: it is closed with its local client. Longer than two of the relay's 20 s ping
     * intervals, so a live relay always shows up in time; checked every third of relayQuietBeforePing, so a
     * silent relay is noticed within 50 s (the promise is 60 s).
     */
    std::chrono::milliseconds relaySilenceLimit{std::chrono::seconds(45)};
    /**
     * After the local client has ended its data (a half-close), the channel still waits for the device, which
     * cannot be told of the client's end (the relay protocol has no such packet): silence is the only sign that
     * its answer is over, and closing the route the only way it learns that the client is gone. Silence is counted
     * from the moment our last bytes have gone to the relay and the client has taken the device's, and every byte
     * from the device starts it again.
     *
     * A device that has not sent anything since our last bytes owes an answer: it has halfClosedAnswerWait to
     * begin. 10 s leave a device that has work to do first (a command, a query, a slow disk, a slow mobile link)
     * room to start; a client that sent something and left without waiting costs its relay connection that long.
     */
    std::chrono::milliseconds halfClosedAnswerWait{std::chrono::seconds(10)};
    /**
     * A device that has answered (before or after the client's end) may then stay silent this long before the
     * channel closes. A client that closes both directions looks the same as one that only ended its data (both
     * send a FIN), so every ordinary close, which usually comes once the client has its answer, waits this long
     * too, holding its relay connection and the device's connection: 250 ms keeps that small (a client opening
     * 500 connections a second holds about 125 closed ones; with 1 s, the daemon's memory grew by 2 MiB over
     * 10,000 such connections), while an answer still flowing with shorter pauses arrives whole.
     */
    std::chrono::milliseconds halfClosedSilenceLimit{std::chrono::milliseconds(250)};
    /**
     * A forward keeps relay connections open ahead of its clients for this long after its last client: one that is
     * used keeps its clients' set-up short, and one that is not holds nothing at the relay.
     */
    std::chrono::milliseconds warmRelayIdleLimit{std::chrono::seconds(60)};
};

} // namespace vantrel
