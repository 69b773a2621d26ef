#pragma once

#include "ShellCore/ForwardActivity.h"
#include "ShellCore/IoContextPool.h"
#include "ShellCore/OpenChannelCount.h"
#include "ShellCore/RemoteLocalChannel.h"
#include "ShellCore/SetupLatency.h"
#include "ShellCore/WarmRelayPool.h"

#include "core/base/Result.h"
#include "core/records/DevicePortAssociation.h"

#include <boost/asio/ip/tcp.hpp>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

/**
 * The listening socket of one forward: accepts connections on the forward's local port and hands each to a new
 * forwarding channel, which runs on a loop of the pool. A forward marked unrestricted listens on every local
 * address (IPv4 and IPv6); any other listens on loopback only (127.0.0.1 and ::1), so that nobody else on the
 * network reaches the device through it. At most a set number of connections are open at once, on this forward
 * and across the daemon (OpenChannelCount's budget); one more is closed at once, with a log line. Owns its channels; a channel that ends is dropped at once, and close() ends
 * every channel still open.
 *
 * Runs on the main queue's executor: every call must be made there.
 */
class RoutingServer final : public std::enable_shared_from_this<RoutingServer> {
public:
    /** A listener for the forward; nothing listens yet. It accepts on mainExecutor; channels run on pool's loops. */
    static std::shared_ptr<RoutingServer> createWithAssociation(std::shared_ptr<const DevicePortAssociation> association,
                                                                IoContextPool& pool,
                                                                const boost::asio::any_io_executor& mainExecutor);

    /** Connections one forward may have open at once: one forward cannot take every descriptor of the daemon. */
    static constexpr std::size_t kMaxConnections = 1000;

    void setAppVersion(std::string version) { appVersion = std::move(version); }
    void setMaxConnections(std::size_t maxConnections) { m_maxConnections = maxConnections; }
    /** Where this listener reports the channels it opens and ends; none by default. */
    void setOpenChannelCount(std::shared_ptr<OpenChannelCount> count) { m_openChannelCount = std::move(count); }
    /** Where this listener and its channels count what the forward carries; none by default. Before listen. */
    void setActivity(std::shared_ptr<ForwardActivity> activity) { m_activity = std::move(activity); }
    /**
     * Keeps relay connections open ahead of this forward's clients once it is used, within budget (shared by the
     * daemon's listeners); none by default. Before listen.
     */
    void setWarmRelayBudget(std::shared_ptr<WarmRelayBudget> budget) { m_warmRelayBudget = std::move(budget); }
    /** Whether the channels accepted from now on log when each step of their set-up happened (default: no). */
    void setTraceSetup(bool trace) { m_traceSetup = trace; }
    /** The time limits of the channels accepted from now on (default: TunnelTimings{}). */
    void setTimings(const TunnelTimings& timings) { m_timings = timings; }

    /**
     * Starts listening on the forward's local port; a failure is logged and reported, and the listener idles.
     * A listener closed before it got to listen stays closed (a later review owns the port by then).
     */
    Result<void> listen();

    /** Stops listening and closes every channel. Later calls do nothing. */
    void close();

    /**
     * Lets go of the relay connections kept ready for this forward (a network change may have cut them off
     * without a word) and opens new ones while the forward is in use. Open connections are not touched.
     */
    void replaceWarmRelays();
    /**
     * Asks every open connection's relay for a sign of life: one that shows none within the time given is taken
     * for dead and its client's connection ends; live ones go on.
     */
    void checkConnections(std::chrono::milliseconds within);

    bool isListening() const { return !server.empty(); }
    bool isClosed() const { return m_closed; }
    /** The addresses listened on ("127.0.0.1:8022", "[::1]:8022"); none while not listening. */
    std::vector<std::string> listeningAddresses() const;
    std::size_t openChannels() const { return channels.size(); }
    /** Relay connections kept ready for this forward's next clients. */
    std::size_t readyRelayConnections() const { return m_warmRelays ? m_warmRelays->readyCount() : 0; }
    const DevicePortAssociation& forward() const { return *association; }

    struct PrivateTag {};
    RoutingServer(PrivateTag, std::shared_ptr<const DevicePortAssociation> forward, IoContextPool& pool,
                  const boost::asio::any_io_executor& mainExecutor);

private:
    using Acceptor = boost::asio::ip::tcp::acceptor;

    Result<void> bindAddresses(std::uint16_t port);
    boost::system::error_code openAcceptor(const boost::asio::ip::tcp::endpoint& endpoint, bool v6Only);
    /**
     * At the connection limit of the forward or of the daemon, ends the oldest connection of this forward whose
     * client has ended its data to make room; when there is none, closes socket with a log line and answers true.
     */
    bool refuseBeyondLimit(boost::asio::ip::tcp::socket& socket);
    void doAccept(Acceptor& acceptor);
    /** Logs a failed accept, or counts it when one was logged a short while ago. */
    void noteAcceptFailure(const boost::system::error_code& error);
    void onAccept(Acceptor& acceptor, const boost::system::error_code& error, boost::asio::ip::tcp::socket socket);
    void drop(const std::shared_ptr<RemoteLocalChannel>& channel);
    /** A relay connection opened ahead for a new client, or none (no budget, or none ready). */
    std::shared_ptr<WarmRelay> takeWarmRelay();
    void refillWarmRelays();

    const std::shared_ptr<const DevicePortAssociation> association;
    std::string appVersion;
    std::vector<std::unique_ptr<Acceptor>> server; ///< one dual-stack acceptor, or one per address
    std::vector<std::shared_ptr<RemoteLocalChannel>> channels;
    bool m_closed = false;
    std::size_t m_maxConnections = kMaxConnections;
    /** The wait before accepting again after a failed accept; it doubles while accepts keep failing. Main executor. */
    std::chrono::milliseconds m_acceptRetryDelay;
    std::optional<std::chrono::steady_clock::time_point> m_acceptFailureLogged; ///< the last line about one
    std::size_t m_acceptFailuresUnlogged = 0; ///< failed accepts since that line
    std::shared_ptr<OpenChannelCount> m_openChannelCount; ///< shared with the daemon and its other listeners
    std::shared_ptr<ForwardActivity> m_activity;          ///< shared with this listener's channels and the daemon
    IoContextPool& m_pool;
    boost::asio::any_io_executor m_mainExecutor;
    TunnelTimings m_timings;
    bool m_traceSetup = false;
    std::shared_ptr<WarmRelayBudget> m_warmRelayBudget; ///< shared with the daemon and its other listeners
    std::shared_ptr<WarmRelayPool> m_warmRelays;        ///< made at the first client when there is a budget
    std::shared_ptr<SetupLatency> m_setupLatency = std::make_shared<SetupLatency>(); ///< shared with the channels
};

} // namespace vantrel
