#pragma once

#include "ShellCore/BufferPool.h"
#include "ShellCore/ByteQueue.h"
#include "ShellCore/ConnectionSetupTrace.h"
#include "ShellCore/DeviceConnectionData.h"
#include "ShellCore/ForwardActivity.h"
#include "ShellCore/SetupLatency.h"
#include "ShellCore/ShellRoutingHandler.h"
#include "ShellCore/WarmRelay.h"
#include "ShellCore/TunnelTimings.h"

#include "core/records/DevicePortAssociation.h"
#include "core/service/CVHTTPRequestOperation.h"
#include "core/service/GenericRESTMessage.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

/**
 * Carries one accepted local TCP connection to one port of the remote device. Reads the local client at once,
 * starts a routing handler for the forward's device and, once the relay has told the identity of its connection,
 * asks the service to open the forward's remote port towards it. From then on local bytes go to the device in
 * type-5 packets and the device's bytes (type 6) are written to the local client. Bytes read before the route is
 * known wait in a buffer and go first.
 *
 * Ends (README, "Behaviour"):
 * - the local client's end of data (a half-close) is not an end of the channel: reading stops, what was read still
 *   goes to the relay, and the device's bytes still go to the client until the device ends the route, the relay
 *   connection ends, or the device has been silent too long (TunnelTimings::halfClosedAnswerWait while it owes an
 *   answer to our last bytes, halfClosedSilenceLimit once it has answered);
 * - when the relay side ends (the device ends the route, the relay connection closes, fails or is found dead),
 *   the bytes already received for the client are still written to it, then the local connection is closed;
 * - a failure of the local connection, a refused or missing route, and close() end everything at once.
 *
 * A set-up that is late (SetupLatency) may be stuck on a connection that a network change cut off without a word:
 * a relay connection kept ready, or a kept connection to the service carrying the ports call. It is tried once
 * more on new connections: a new relay connection, with its own identity and its own ports call (the first call
 * is never repeated), and the service's kept connections are let go. A relay connection kept ready carries no
 * local bytes before it has shown life since it was taken, so a retry never loses any.
 *
 * Flow control: at most one read of the local client is on its way to the relay, and at most kMaxBufferedBytes
 * wait for the route. The device's bytes are written to the client straight from the relay's message when the
 * client takes them; what it cannot take yet waits in a queue of pool blocks, and the relay connection is still
 * read meanwhile (its pings are answered) until kReadAheadLimit bytes wait: then reading it stops until the client
 * has taken half of them. What is held for a client is below kReadAheadLimit plus one relay message, whose bytes
 * are copied and not kept by the relay connection: under 8 MiB (M2MRoutingSocketConnector::kMaxMessageSize is
 * 4 MiB), about 4 MiB with the relay's 64 KiB messages.
 *
 * Runs on the accepted socket's executor (one loop, one thread; never the main queue's strand): every call must be
 * made there.
 */
class RemoteLocalChannel final : public std::enable_shared_from_this<RemoteLocalChannel>,
                                 private ShellRoutingHandlerDelegate {
public:
    using Socket = boost::asio::ip::tcp::socket;

    /** Local bytes held while the route is not known yet; reading stops beyond this. */
    static constexpr std::size_t kMaxBufferedBytes = 1024 * 1024;
    /** Device bytes held for a local client that does not take them yet; the relay is not read beyond this. */
    static constexpr std::size_t kReadAheadLimit = 4 * 1024 * 1024;
    /** Time the relay and the service have to open the route before the channel gives up. */
    static constexpr std::chrono::seconds kRouteTimeout{30};

    /**
     * A channel for an accepted connection; it runs on the socket's executor, which must be serial. buffers
     * (the pool of the loops the channel runs on) must outlive the channel.
     */
    static std::shared_ptr<RemoteLocalChannel> createWithServer(
        Socket server, std::shared_ptr<const DevicePortAssociation> association, BufferPool& buffers);

    /** Issues the first read of the local connection. */
    void start();
    void setAppVersion(std::string version) { appVersion = std::move(version); }
    /** The time limits of this channel; before setUpAndStartHandler. */
    void setTimings(const TunnelTimings& timings) { m_timings = timings; }
    /** Starts the relay side: a routing handler for the forward's device, which opens its relay connection. */
    void setUpAndStartHandler();
    /**
     * Starts the relay side on a relay connection opened ahead, whose identity is known: the port request goes
     * out at once. Instead of setUpAndStartHandler; the connection must run on this channel's executor.
     */
    void setUpWithWarmRelay(WarmRelay::Taken relay);
    /** Ends the channel: the local connection and the relay connection are closed. Later calls do nothing. */
    void close();
    /**
     * The network may have changed under the channel: its relay connection must show life within the time given,
     * or it ends as a dead one does (the client still gets what arrived before).
     */
    void checkRelay(std::chrono::milliseconds within);

    /**
     * Logs when each step of the set-up happened, once the device's first bytes have come; accepted is when the
     * listener accepted the client. Before setUpAndStartHandler.
     */
    void traceSetup(ConnectionSetupTrace::Clock::time_point accepted);

    /** Where the forward's set-up times are kept, to tell a late set-up; before the set-up. None by default. */
    void setSetupLatency(std::shared_ptr<SetupLatency> latency) { m_latency = std::move(latency); }
    /**
     * Called, on the channel's executor, when a late set-up is tried again on new connections: the relay
     * connections kept ready are as doubtful as the one that did not answer.
     */
    void setOnStaleConnections(std::function<void()> onStale) { m_onStaleConnections = std::move(onStale); }

    /** Where this channel counts its bytes and notes its errors; before start. None by default. */
    void setActivity(std::shared_ptr<ForwardActivity> activity) { m_activity = std::move(activity); }

    /**
     * Whether the local client has ended its data: the channel only waits for the rest of the device's answer.
     * Safe from any thread.
     */
    bool clientEnded() const { return m_clientEnded.load(std::memory_order_relaxed); }

    /** Called once, on the channel's executor, when the device's first bytes have come: the set-up is over. */
    void setOnSetUp(std::function<void()> onSetUp) { m_onSetUp = std::move(onSetUp); }

    /** Called once, on the channel's executor, when the channel has closed. */
    void setOnClosed(std::function<void()> onClosed) { m_onClosed = std::move(onClosed); }

    boost::asio::any_io_executor executor() { return server.get_executor(); }

    struct PrivateTag {};
    RemoteLocalChannel(PrivateTag, Socket socket, std::shared_ptr<const DevicePortAssociation> forward,
                       BufferPool& buffers);

private:
    void waitForLocalBytes();
    void onLocalReadable(const boost::system::error_code& error);
    void onLocalBytes(BufferPool::Buffer buffer, std::size_t size);
    void afterLocalBytesSent();
    bool sendBufferedBytes();
    void afterBufferedBytesSent();
    void onLocalDisconnected(const boost::system::error_code& error);
    void noteError(std::string text);
    /** Notes in the forward's activity whether the peer answered. */
    void noteReachability(Peer peer, bool reachable);
    void onLocalEnd();
    bool localBytesOnTheirWay() const;
    std::chrono::milliseconds halfClosedLimit() const;
    void scheduleHalfClosedCheck(std::chrono::steady_clock::duration after);
    void onHalfClosedCheck();

    void doWriteToClient();
    void onWroteToClient(const boost::system::error_code& error, std::size_t written);
    /** The relay side is over: closes it now, and the local connection once the client has its bytes. */
    void endAfterDelivery();

    /** The set-up starts: the relay and the service have kRouteTimeout to open the route. */
    void awaitRoute();
    /**
     * The relay connection is ready (its identity known) and the ports call goes out: from here the route is
     * taken for late after SetupLatency::retryAfter(). A relay connection of its own is not timed before: its
     * handshakes take round trips that a long path makes long, and a new connection is not one a network change
     * may have cut off unseen.
     */
    void watchForLateRoute();
    /** Opens a new relay connection for the forward's device and listens to it. */
    void openRelay();
    /** Starts listening to the relay connection in shellHandler. */
    void listenToRelay();
    void requestPort(const std::string& identity);
    /**
     * Keeps the service's connection, which the ports call uses, ready on this loop while the forward is in use
     * (as long as it keeps relay connections ready), so that a ports call spends no round trips on TCP and TLS.
     */
    void keepServiceConnectionReady();
    void onPortAnswer(const GenericRESTResponse<Json>& response, ConnectionSetupTrace::Clock::time_point calledAt,
                      unsigned attempt);
    void routeKnown(std::int64_t port);
    void onRelayShowedLife();
    /** The device-side port, once it is known and the relay connection has shown life. */
    std::optional<std::int64_t> usableRoutePort() const;
    /** Notes the set-up's time once the route is usable. */
    void noteSetUpIfDone();
    void onSetUpLate();
    /** Notes the time of a set-up step the first time it is reached, when the set-up is traced. */
    void traceStep(ConnectionSetupTrace::Clock::time_point ConnectionSetupTrace::*step,
                   ConnectionSetupTrace::Clock::time_point at = ConnectionSetupTrace::Clock::now());

    void ShellOnIdentityRetrieved(const std::string& identity) override;
    void ShellOnPortOpened(std::int64_t port) override;
    void ShellOnRouteSet(std::int64_t port, std::string_view data) override;
    void ShellOnDisconnectedWithCode(std::int64_t code, const std::string& reason, bool wasClean) override;
    void ShellOnError(const Error& error) override;

    bool closed = false;
    bool routeSet = false; ///< bytes from the device have arrived
    std::string appVersion;
    Socket server; ///< the local client's connection
    std::unique_ptr<ShellRoutingHandler> shellHandler;
    const std::shared_ptr<const DevicePortAssociation> association;
    std::optional<std::string> identity;
    DeviceConnectionData currentDeviceConnection;
    std::string writeBuffer; ///< local bytes read before the route was known

    BufferPool& m_buffers;                      ///< not owned: the pool of the loops, which outlives every channel
    TunnelTimings m_timings;
    bool m_localReadOnItsWay = false;  ///< a local read is with the relay connection, not written yet
    bool m_bufferedOnTheirWay = false; ///< so is writeBuffer's content
    bool m_readingStopped = false;     ///< writeBuffer is full: no local read until it has gone
    boost::asio::steady_timer m_routeDeadline;
    boost::asio::steady_timer m_lateSetUp;      ///< when the set-up is taken for lost and tried again
    std::chrono::steady_clock::time_point m_setUpStarted; ///< when the ports call went out (watchForLateRoute)
    bool m_setUpDone = false;                   ///< the route is usable (and its time noted)
    bool m_retried = false;                     ///< the set-up was tried again; once is all
    bool m_relayShowedLife = true;              ///< false while a relay connection kept ready is unconfirmed
    unsigned m_portsAttempt = 0;                ///< answers to an abandoned ports call are not this one's
    std::shared_ptr<CVHTTPRequestOperation> m_portsCall; ///< the ports call under way
    std::shared_ptr<SetupLatency> m_latency;    ///< shared with the forward's other channels
    std::function<void()> m_onStaleConnections;
    std::function<void()> m_onSetUp;
    std::function<void()> m_onClosed;
    std::shared_ptr<ForwardActivity> m_activity; ///< shared with the listener and the forward's other channels
    std::optional<ConnectionSetupTrace> m_setupTrace; ///< while the set-up is traced and not yet logged

    ByteQueue m_toClient;            ///< device bytes the local client has not taken yet
    bool m_writingToClient = false;  ///< a write of m_toClient's front is under way
    bool m_relayHeldBack = false;    ///< m_toClient is full: the handler's delivery is held back
    bool m_localEnded = false;       ///< the client ended its data: no more local reads
    std::atomic<bool> m_clientEnded{false}; ///< m_localEnded, for other threads
    bool m_relayEnded = false;       ///< the relay side is closed: the channel ends once m_toClient is written
    bool m_deviceOwesAnswer = false; ///< our last bytes went to the relay after the device's last bytes came
    boost::asio::steady_timer m_halfClosedCheck;
    std::chrono::steady_clock::time_point m_lastDeviceActivity; ///< since the half-close: device bytes, or bytes
                                                                ///< of ours still on their way
};

} // namespace vantrel
