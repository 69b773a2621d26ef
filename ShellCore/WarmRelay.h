#pragma once

#include "ShellCore/ShellRoutingHandler.h"
#include "ShellCore/TunnelTimings.h"

#include <boost/asio/any_io_executor.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {

/**
 * One relay connection opened ahead of a client: TCP, TLS and WebSocket handshakes done and the identity
 * received, the relay's pings answered while it waits for the next connection of its forward. The device's port
 * is not opened ahead: that happens only for a real client, through the ports call of the channel that takes the
 * connection (a device logs, and times out, a port opened for nobody).
 *
 * Runs on its executor: every call must be made there, and the notices are called there.
 */
class WarmRelay final : public std::enable_shared_from_this<WarmRelay>, private ShellRoutingHandlerDelegate {
public:
    using Notice = std::function<void()>;

    /** The relay connection handed to a client's channel, and the identity the relay gave it. */
    struct Taken {
        std::unique_ptr<ShellRoutingHandler> handler;
        std::string identity;
    };

    /** A relay connection for the device, not opened yet; it runs on executor. */
    static std::shared_ptr<WarmRelay> create(const std::string& serial, const boost::asio::any_io_executor& executor,
                                             const TunnelTimings& timings);

    /** Opens the connection: onReady once the identity is known, onLost when it fails or ends before it is taken. */
    void open(Notice onReady, Notice onLost);
    /** The ready connection, from now on the caller's; nothing when it is not ready or was lost meanwhile. */
    std::optional<Taken> take();
    /** Closes the connection unless it was taken; no notice follows. */
    void close();

    const boost::asio::any_io_executor& executor() const { return m_executor; }

    struct PrivateTag {};
    WarmRelay(PrivateTag, const std::string& serial, const boost::asio::any_io_executor& executor,
              const TunnelTimings& timings);
    ~WarmRelay() override;

private:
    void ShellOnIdentityRetrieved(const std::string& identity) override;
    void ShellOnPortOpened(std::int64_t) override {}
    void ShellOnRouteSet(std::int64_t, std::string_view) override {}
    void ShellOnDisconnectedWithCode(std::int64_t code, const std::string& reason, bool wasClean) override;
    void ShellOnError(const Error& error) override;
    /** The connection ended before a client took it. */
    void lose();

    boost::asio::any_io_executor m_executor;
    std::unique_ptr<ShellRoutingHandler> m_handler; ///< owned until taken; none once taken, closed or lost
    std::optional<std::string> m_identity;          ///< set once the relay has told it
    Notice m_onReady;
    Notice m_onLost;
};

} // namespace vantrel
