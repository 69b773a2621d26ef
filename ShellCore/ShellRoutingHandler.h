#pragma once

#include "ShellCore/M2MRoutingSocketConnector.h"
#include "ShellCore/ShellRoutingHandlerDelegate.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

/**
 * The relay side of one forwarded connection: owns the relay connection for the forward's device, asks the
 * relay for the connection's identity as soon as it is open, turns the relay's packets into calls on its
 * listeners and sends the listeners' bytes to the device. Runs on its executor (the channel's), like
 * every listener callback; bytes from the device are delivered one packet at a time, in arrival order, and a
 * listener may hold the next delivery back until it has written the bytes (suspendDelivery).
 */
class ShellRoutingHandler final : private M2MRoutingSocketConnectorDelegate {
public:
    /** A handler for the device; the relay connection is not opened yet. */
    ShellRoutingHandler(const std::string& serial, const boost::asio::any_io_executor& executor);
    ~ShellRoutingHandler() override;
    ShellRoutingHandler(const ShellRoutingHandler&) = delete;
    ShellRoutingHandler& operator=(const ShellRoutingHandler&) = delete;

    /** Appends a listener (not owned) unless it is listed already. */
    void addDelegate(ShellRoutingHandlerDelegate* delegate);
    void removeDelegate(ShellRoutingHandlerDelegate* delegate);

    /** How long the relay may be silent before a ping, and before it is taken for dead (see the connector). */
    void setKeepAlive(std::chrono::milliseconds quietBeforePing, std::chrono::milliseconds silenceLimit);

    /** Opens the relay connection; the identity request goes out once it is open. */
    void startGetDeviceIdentifier();
    /** Sends [type, port, data] (copied) once the relay connection is open; dropped before that. */
    void sendMessage(std::int64_t type, std::int64_t port, std::string_view data);
    /**
     * Sends [type, port, payload] without copying it once the relay connection is open; dropped before that.
     * whenSent runs once the packet has gone; it must not own the handler's owner (see the connector).
     */
    void sendMessage(std::int64_t type, std::int64_t port, M2MRoutingSocketConnector::Payload payload,
                     M2MRoutingSocketConnector::WriteCompletion whenSent);
    void sendResizeControl(std::optional<int> width, std::optional<int> height, std::optional<std::int64_t> port);

    /** Closes the relay connection, tells the listeners "Connection reset programmatically", then forgets them. */
    void close();

    /**
     * Holds the delivery of the next packets back until as many resumeDelivery calls have been made: the relay
     * connection is not read meanwhile (and cannot be heard).
     */
    void suspendDelivery();
    void resumeDelivery();
    /**
     * Holds the delivery of the next packets back until as many releaseDelivery calls have been made, for a
     * listener that has taken the bytes delivered (they are not kept): the relay connection is not read meanwhile.
     */
    void holdDelivery();
    void releaseDelivery();

    /** Asks the relay for a sign of life; onHeard runs once anything comes (see the connector's probe). */
    void probe(std::function<void()> onHeard) { connector->probe(std::move(onHeard)); }
    /** Takes the relay connection for dead unless it shows life within the time given (see the connector). */
    void checkAlive(std::chrono::milliseconds within) { connector->checkAlive(within); }

    std::optional<std::int64_t> getRoutingPort() const { return routingPort; }
    void setRoutingPort(std::optional<std::int64_t> port) { routingPort = port; }
    const std::optional<std::string>& getAwaitedIdentity() const { return awaitedIdentity; }
    /** When the steps of opening the relay connection completed, up to the identity. */
    RelayOpeningTimes openingTimes() const;

private:
    void M2MOnMessageReceived(const RelayPacket& packet) override;
    void M2MOnDisconnectedWithCode(std::int64_t code, const std::string& reason, bool wasClean) override;
    void M2MOnError(const Error& error) override;
    void M2MOnConnected() override;

    void onDeviceBytes(const RelayPacket& packet);
    std::vector<ShellRoutingHandlerDelegate*> getSafeDelegates() const { return delegates; }

    std::shared_ptr<M2MRoutingSocketConnector> connector; // owned (its pending operations share it)
    std::vector<ShellRoutingHandlerDelegate*> delegates;  // not owned
    bool awaitingConnection = false;
    std::optional<std::string> awaitedIdentity;
    std::optional<std::int64_t> routingPort;
    RelayOpeningTimes::Clock::time_point m_identityKnown; ///< when the first identity came
};

/**
 * Closes the handler without a word to listener and lets it go on a later turn of executor, where it runs: the
 * caller may be one of its own callbacks. Nothing when there is none.
 */
void discardRoutingHandler(std::unique_ptr<ShellRoutingHandler>& handler, ShellRoutingHandlerDelegate* listener,
                           const boost::asio::any_io_executor& executor);

} // namespace vantrel
