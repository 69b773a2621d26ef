#include "ShellCore/RemoteLocalChannel.h"

#include "core/records/ServiceResponses.h"
#include "core/service/NetworkError.h"
#include "core/service/ShellRESTAPI.h"

#include "platform/Log.h"
#include "platform/LogExcerpt.h"

#include <boost/asio/post.hpp>

#include <array>

namespace vantrel {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

constexpr std::int64_t kLocalBytes = 5;
constexpr const char* kRedirectPortService = "redirect-port";

std::string textForLog(const JsonField& field)
{
    if (const auto text = textOf(field)) {
        return *text;
    }
    return isPresent(field) ? toCompactJson(field) : "(null)";
}

// The device-side port of a ports answer: a whole, non-negative number, or decimal text of one.
std::optional<std::int64_t> routePortOf(const std::optional<Json>& result)
{
    if (!result || !result->is_object()) {
        return std::nullopt;
    }
    const JsonField port = RESTPortsResponse::createFromDict(*result).msgPort;
    if (port.is_number_integer() || port.is_number_unsigned()) {
        const std::int64_t value = integerValueOf(port);
        return value >= 0 ? std::optional(value) : std::nullopt;
    }
    const auto text = textOf(port);
    if (text && !text->empty() && text->find_first_not_of("0123456789") == std::string::npos && text->size() < 19) {
        return integerValueOf(port);
    }
    return std::nullopt;
}

} // namespace

RemoteLocalChannel::RemoteLocalChannel(PrivateTag, Socket socket,
                                       std::shared_ptr<const DevicePortAssociation> forward, BufferPool& buffers)
    : server(std::move(socket))
    , association(std::move(forward))
    , m_buffers(buffers)
    , m_routeDeadline(server.get_executor())
    , m_lateSetUp(server.get_executor())
    , m_toClient(buffers)
    , m_halfClosedCheck(server.get_executor())
{
}

std::shared_ptr<RemoteLocalChannel> RemoteLocalChannel::createWithServer(
    Socket server, std::shared_ptr<const DevicePortAssociation> association, BufferPool& buffers)
{
    return std::make_shared<RemoteLocalChannel>(PrivateTag{}, std::move(server), std::move(association), buffers);
}

void RemoteLocalChannel::start()
{
    error_code ignored;
    server.non_blocking(true, ignored);
    waitForLocalBytes();
}

void RemoteLocalChannel::traceSetup(ConnectionSetupTrace::Clock::time_point accepted)
{
    m_setupTrace.emplace();
    m_setupTrace->accepted = accepted;
}

void RemoteLocalChannel::traceStep(ConnectionSetupTrace::Clock::time_point ConnectionSetupTrace::*step,
                                   ConnectionSetupTrace::Clock::time_point at)
{
    if (m_setupTrace && (*m_setupTrace).*step == ConnectionSetupTrace::Clock::time_point()) {
        (*m_setupTrace).*step = at;
    }
}

void RemoteLocalChannel::setUpAndStartHandler()
{
    if (closed) {
        return;
    }
    awaitRoute();
    openRelay();
    keepServiceConnectionReady(); // opened beside the relay connection's handshakes, ready for the ports call
}

void RemoteLocalChannel::setUpWithWarmRelay(WarmRelay::Taken relay)
{
    if (closed) {
        relay.handler->close();
        return;
    }
    awaitRoute();
    shellHandler = std::move(relay.handler);
    if (m_setupTrace) {
        m_setupTrace->relayOpenedAhead = true;
    }
    listenToRelay();
    // A connection kept ready may have been cut off since (a network change says nothing): until it shows life,
    // the client's bytes wait here, where a retry on a new connection still has them.
    m_relayShowedLife = false;
    shellHandler->probe([weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->onRelayShowedLife();
        }
    });
    ShellOnIdentityRetrieved(relay.identity);
}

void RemoteLocalChannel::openRelay()
{
    shellHandler = std::make_unique<ShellRoutingHandler>(textForLog(association->device.msgSerial), executor());
    shellHandler->setKeepAlive(m_timings.relayQuietBeforePing, m_timings.relaySilenceLimit);
    m_relayShowedLife = true; // its handshakes are its sign of life
    listenToRelay();
    shellHandler->startGetDeviceIdentifier();
}

void RemoteLocalChannel::listenToRelay()
{
    shellHandler->addDelegate(this);
    currentDeviceConnection = DeviceConnectionData::initWithData(std::nullopt, std::nullopt);
}

void RemoteLocalChannel::awaitRoute()
{
    m_routeDeadline.expires_after(kRouteTimeout);
    m_routeDeadline.async_wait([self = shared_from_this()](const error_code& error) {
        if (!error && !self->closed && !self->currentDeviceConnection.devicePort) {
            logFormat("[v:{}] the relay did not open a route in time", self->appVersion);
            self->noteError("the relay did not open a route in time");
            self->close();
        }
    });
}

void RemoteLocalChannel::watchForLateRoute()
{
    m_setUpStarted = std::chrono::steady_clock::now();
    m_lateSetUp.expires_after(m_latency ? m_latency->retryAfter() : SetupLatency::kFirstRetryAfter);
    m_lateSetUp.async_wait([self = shared_from_this()](const error_code& error) {
        if (!error) {
            self->onSetUpLate();
        }
    });
}

void RemoteLocalChannel::onSetUpLate()
{
    if (closed || m_relayEnded || m_setUpDone || routeSet || m_retried) {
        return;
    }
    // The relay connection or the service's connection has not answered in several usual set-up times: it may be
    // one a network change cut off. A new relay connection gets its own identity and its own ports call; the
    // abandoned call's answer, should it still come, is ignored, and its route goes with its relay connection.
    m_retried = true;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now()
                                                                              - m_setUpStarted);
    logFormat("[v:{}] no route after {} ms: trying again on new connections", appVersion, waited.count());
    ++m_portsAttempt;
    if (m_portsCall) {
        m_portsCall->cancel();
        m_portsCall.reset();
    }
    ShellRESTAPI::sharedAPI().forgetKeptConnections();
    if (m_onStaleConnections) {
        m_onStaleConnections();
    }
    discardRoutingHandler(shellHandler, this, executor());
    identity.reset();
    openRelay();
    keepServiceConnectionReady(); // the new ports call's, beside the new relay connection's handshakes
}

void RemoteLocalChannel::onRelayShowedLife()
{
    if (closed || m_relayShowedLife) {
        return;
    }
    m_relayShowedLife = true;
    noteSetUpIfDone();
    sendBufferedBytes();
}

std::optional<std::int64_t> RemoteLocalChannel::usableRoutePort() const
{
    if (!shellHandler || !m_relayShowedLife) {
        return std::nullopt;
    }
    return shellHandler->getRoutingPort();
}

void RemoteLocalChannel::noteSetUpIfDone()
{
    if (m_setUpDone || !usableRoutePort()) {
        return;
    }
    m_setUpDone = true;
    m_lateSetUp.cancel();
    if (m_latency) {
        m_latency->add(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now()
                                                                             - m_setUpStarted));
    }
}

// ---- Local client -> device ----

void RemoteLocalChannel::waitForLocalBytes()
{
    server.async_wait(Socket::wait_read,
                      [self = shared_from_this()](const error_code& error) { self->onLocalReadable(error); });
}

void RemoteLocalChannel::onLocalReadable(const error_code& error)
{
    if (closed || m_relayEnded) {
        return; // nothing more goes to the relay
    }
    if (error) {
        onLocalDisconnected(error);
        return;
    }
    BufferPool::Buffer buffer = m_buffers.take();
    error_code readError;
    const std::size_t size = server.read_some(asio::buffer(buffer.data(), buffer.size()), readError);
    if (readError == asio::error::would_block || readError == asio::error::try_again) {
        waitForLocalBytes();
    } else if (readError == asio::error::eof) {
        onLocalEnd();
    } else if (readError) {
        onLocalDisconnected(readError);
    } else {
        onLocalBytes(std::move(buffer), size);
    }
}

void RemoteLocalChannel::onLocalBytes(BufferPool::Buffer buffer, std::size_t size)
{
    const auto routingPort = usableRoutePort();
    if (routingPort) {
        sendBufferedBytes();
        // The relay connection keeps the block until it is written. Its note of that holds the channel weakly:
        // the connection belongs to the channel, and a note owning the channel would make a cycle.
        m_localReadOnItsWay = true;
        m_deviceOwesAnswer = true;
        traceStep(&ConnectionSetupTrace::firstBytesOut);
        if (m_activity) {
            m_activity->addBytesToDevice(size);
        }
        auto payload = M2MRoutingSocketConnector::Payload::of(std::move(buffer), size);
        shellHandler->sendMessage(kLocalBytes, *routingPort, std::move(payload), [weak = weak_from_this()] {
            if (const auto self = weak.lock()) {
                self->afterLocalBytesSent();
            }
        });
        return;
    }
    writeBuffer.append(buffer.data(), size);
    if (writeBuffer.size() >= kMaxBufferedBytes) {
        m_readingStopped = true; // resumed once the buffer has gone to the relay
        return;
    }
    waitForLocalBytes();
}

void RemoteLocalChannel::afterLocalBytesSent()
{
    m_localReadOnItsWay = false;
    if (!closed && !m_localEnded && !m_relayEnded) {
        waitForLocalBytes();
    }
}

bool RemoteLocalChannel::sendBufferedBytes()
{
    const auto routingPort = usableRoutePort();
    if (writeBuffer.empty() || !routingPort) {
        return false;
    }
    m_bufferedOnTheirWay = true;
    m_deviceOwesAnswer = true;
    traceStep(&ConnectionSetupTrace::firstBytesOut);
    if (m_activity) {
        m_activity->addBytesToDevice(writeBuffer.size());
    }
    auto payload = M2MRoutingSocketConnector::Payload::of(std::move(writeBuffer));
    writeBuffer.clear();
    shellHandler->sendMessage(kLocalBytes, *routingPort, std::move(payload), [weak = weak_from_this()] {
        if (const auto self = weak.lock()) {
            self->afterBufferedBytesSent();
        }
    });
    return true;
}

void RemoteLocalChannel::afterBufferedBytesSent()
{
    m_bufferedOnTheirWay = false;
    if (m_readingStopped && !closed && !m_relayEnded) {
        m_readingStopped = false;
        waitForLocalBytes();
    }
}

void RemoteLocalChannel::onLocalDisconnected(const error_code& error)
{
    logFormat("[v:{}] socket error : {}", appVersion, error.message());
    noteError("local connection: " + error.message());
    close();
}

void RemoteLocalChannel::noteError(std::string text)
{
    if (m_activity) {
        m_activity->noteError(std::move(text));
    }
}

// ---- The local client's end of data ----

void RemoteLocalChannel::onLocalEnd()
{
    // The client has nothing more to send but may still wait for an answer (the relay protocol has no way to tell
    // the device). Reading stops; what was read still goes out; the device has until it falls silent.
    m_localEnded = true;
    m_clientEnded.store(true, std::memory_order_relaxed);
    m_lastDeviceActivity = std::chrono::steady_clock::now();
    scheduleHalfClosedCheck(halfClosedLimit());
}

std::chrono::milliseconds RemoteLocalChannel::halfClosedLimit() const
{
    return m_deviceOwesAnswer ? m_timings.halfClosedAnswerWait : m_timings.halfClosedSilenceLimit;
}

bool RemoteLocalChannel::localBytesOnTheirWay() const
{
    return !writeBuffer.empty() || m_localReadOnItsWay || m_bufferedOnTheirWay;
}

void RemoteLocalChannel::scheduleHalfClosedCheck(std::chrono::steady_clock::duration after)
{
    m_halfClosedCheck.expires_after(after);
    m_halfClosedCheck.async_wait([self = shared_from_this()](const error_code& error) {
        if (!error) {
            self->onHalfClosedCheck();
        }
    });
}

void RemoteLocalChannel::onHalfClosedCheck()
{
    if (closed || m_relayEnded) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (localBytesOnTheirWay() || !m_toClient.empty()) {
        // Not silence: our own bytes are still on their way (the route may not even be open yet), or the client
        // has not taken the device's yet. The device's time starts once both are done.
        m_lastDeviceActivity = now;
    }
    const auto silent = now - m_lastDeviceActivity;
    const auto limit = halfClosedLimit();
    if (silent < limit) {
        scheduleHalfClosedCheck(limit - silent);
        return;
    }
    logFormat("[v:{}] the device sent nothing for {} ms after the client's end of data: closing", appVersion,
              limit.count());
    close();
}

// ---- Opening the route ----

void RemoteLocalChannel::noteReachability(Peer peer, bool reachable)
{
    if (m_activity) {
        m_activity->noteReachability(peer, reachable);
    }
}

void RemoteLocalChannel::ShellOnIdentityRetrieved(const std::string& relayIdentity)
{
    noteReachability(Peer::relay, true);
    identity = relayIdentity;
    currentDeviceConnection.deviceIdentity = relayIdentity;
    watchForLateRoute();
    requestPort(relayIdentity);
}

void RemoteLocalChannel::keepServiceConnectionReady()
{
    if (const auto portsUrl = textOf(association->device.msgPortsUrl)) {
        ShellRESTAPI::sharedAPI().keepConnectionReady(*portsUrl, executor(),
                                                      std::chrono::steady_clock::now() + m_timings.warmRelayIdleLimit);
    }
}

void RemoteLocalChannel::requestPort(const std::string& relayIdentity)
{
    const auto portsUrl = textOf(association->device.msgPortsUrl);
    logFormat("[v:{}] calling ports {} with identity: {} and port: {}", appVersion,
              textForLog(association->device.msgPortsUrl), excerptForLog(relayIdentity),
              textForLog(association->remotePort));
    if (!portsUrl) {
        close();
        logFormat("[v:{}] exception: {}", appVersion, "the forward's device has no ports address");
        noteError("the forward's device has no ports address");
        return;
    }
    const auto calledAt = ConnectionSetupTrace::Clock::now();
    m_portsCall = ShellRESTAPI::sharedAPI().callPorts(
        *portsUrl, relayIdentity, association->remotePort, kRedirectPortService, executor(),
        [self = shared_from_this(), calledAt, attempt = m_portsAttempt](GenericRESTResponse<Json> response) {
            self->onPortAnswer(response, calledAt, attempt);
        });
}

void RemoteLocalChannel::onPortAnswer(const GenericRESTResponse<Json>& response,
                                      ConnectionSetupTrace::Clock::time_point calledAt, unsigned attempt)
{
    if (closed || attempt != m_portsAttempt) {
        return; // an abandoned call's answer
    }
    m_portsCall.reset();
    traceStep(&ConnectionSetupTrace::portsCalled, calledAt);
    traceStep(&ConnectionSetupTrace::portsAnswered);
    noteReachability(Peer::service, !response.serviceUnreachable());
    if (response.error) {
        close();
        logFormat("[v:{}] error: {}", appVersion, excerptForLog(response.error->description));
        noteError("the service did not open the device port: " + response.error->description);
        return;
    }
    logFormat("[v:{}] ports call success!", appVersion);
    keepServiceConnectionReady(); // for the forward's next clients
    const auto port = routePortOf(response.result);
    if (!port) {
        logFormat("[v:{}] the ports answer gives no route port: {}", appVersion,
                  excerptForLog(response.result ? toCompactJson(*response.result) : "(empty)"));
        noteError("the service's answer gives no route port");
        close();
        return;
    }
    routeKnown(*port);
    // Bytes the client sent early go now, also when the device has spoken first: the client may be waiting
    // for an answer to exactly those bytes.
    sendBufferedBytes();
}

void RemoteLocalChannel::routeKnown(std::int64_t port)
{
    currentDeviceConnection.devicePort = port;
    shellHandler->setRoutingPort(port);
    m_routeDeadline.cancel();
    noteSetUpIfDone();
}

void RemoteLocalChannel::ShellOnPortOpened(std::int64_t port)
{
    traceStep(&ConnectionSetupTrace::routeAnnounced);
    routeKnown(port);
}

// ---- Device -> local client ----

void RemoteLocalChannel::ShellOnRouteSet(std::int64_t, std::string_view data)
{
    routeSet = true;
    if (data.empty() || closed) {
        return;
    }
    if (m_setupTrace) {
        traceStep(&ConnectionSetupTrace::firstBytesBack);
        m_setupTrace->relay = shellHandler->openingTimes();
        logFormat("[v:{}] set-up: {}", appVersion, m_setupTrace->describe());
        m_setupTrace.reset();
    }
    if (m_onSetUp) {
        const auto onSetUp = std::move(m_onSetUp);
        m_onSetUp = nullptr;
        onSetUp();
    }
    m_lastDeviceActivity = std::chrono::steady_clock::now();
    if (m_deviceOwesAnswer) {
        m_deviceOwesAnswer = false;
        if (m_localEnded) {
            scheduleHalfClosedCheck(m_timings.halfClosedSilenceLimit); // from now on the shorter limit applies
        }
    }
    if (m_toClient.empty()) {
        // Usually the client takes the bytes at once, straight from the relay's message.
        error_code error;
        const std::size_t written = server.write_some(asio::buffer(data), error);
        if (error && error != asio::error::would_block && error != asio::error::try_again) {
            onLocalDisconnected(error);
            return;
        }
        data.remove_prefix(error ? 0 : written);
        if (!error && m_activity) {
            m_activity->addBytesToClient(written);
        }
        if (data.empty()) {
            return;
        }
    }
    // The client is backed up. The relay connection is still read, so that its pings are answered and the
    // session lives through a pause, until the read-ahead limit: then the relay (and the device behind it) is held
    // back until the client has taken half.
    m_toClient.append(data);
    if (m_toClient.size() >= kReadAheadLimit && !m_relayHeldBack) {
        m_relayHeldBack = true;
        shellHandler->holdDelivery();
    }
    if (!m_writingToClient) {
        doWriteToClient();
    }
}

void RemoteLocalChannel::doWriteToClient()
{
    m_writingToClient = true;
    std::array<asio::const_buffer, 16> pieces{}; // unused pieces stay empty
    m_toClient.front(pieces);
    server.async_write_some(pieces, [self = shared_from_this()](const error_code& error, std::size_t written) {
        self->onWroteToClient(error, written);
    });
}

void RemoteLocalChannel::onWroteToClient(const error_code& error, std::size_t written)
{
    m_writingToClient = false;
    if (closed) {
        return;
    }
    if (error) {
        onLocalDisconnected(error);
        return;
    }
    m_toClient.consume(written);
    if (m_activity) {
        m_activity->addBytesToClient(written);
    }
    if (!m_toClient.empty()) {
        doWriteToClient();
    }
    if (m_relayHeldBack && m_toClient.size() <= kReadAheadLimit / 2) {
        m_relayHeldBack = false;
        if (shellHandler) {
            shellHandler->releaseDelivery();
        }
    }
    if (m_toClient.empty() && m_relayEnded) {
        close(); // the client has every byte the device sent
    }
}

void RemoteLocalChannel::ShellOnDisconnectedWithCode(std::int64_t, const std::string& reason, bool)
{
    logFormat("socket disconnected : {}", reason);
    endAfterDelivery();
}

void RemoteLocalChannel::ShellOnError(const Error& error)
{
    logFormat("[v:{}] socket error : {}", appVersion, error.description);
    if (closed) {
        return; // the report of our own close: nothing went wrong
    }
    noteError("relay connection: " + error.description);
    // A relay connection that could not be opened, or that fell silent, tells of a relay out of reach; one that
    // ends otherwise (the device, the relay's own close, our own close) does not.
    if (error.domain == kNetworkErrorDomain && (!identity || error.code == NetworkError::kTimedOut)) {
        noteReachability(Peer::relay, false);
    }
    endAfterDelivery();
}

void RemoteLocalChannel::endAfterDelivery()
{
    if (closed || m_relayEnded) {
        return;
    }
    if (m_toClient.empty()) {
        close();
        return;
    }
    // Bytes the device sent are still on their way to the client: they go first. Nothing more comes from the
    // relay, and nothing more is read from the client.
    m_relayEnded = true;
    m_routeDeadline.cancel();
    m_lateSetUp.cancel();
    m_halfClosedCheck.cancel();
    // The relay side is over: its reset report would say nothing new.
    discardRoutingHandler(shellHandler, this, executor());
}

void RemoteLocalChannel::checkRelay(std::chrono::milliseconds within)
{
    if (!closed && shellHandler) {
        shellHandler->checkAlive(within);
    }
}

// ---- Closing ----

void RemoteLocalChannel::close()
{
    if (closed) {
        return;
    }
    closed = true;
    m_routeDeadline.cancel();
    m_lateSetUp.cancel();
    m_halfClosedCheck.cancel();
    m_portsCall.reset(); // its answer, should it come, finds the channel closed
    error_code ignored;
    server.shutdown(Socket::shutdown_both, ignored);
    server.close(ignored);
    if (shellHandler) {
        std::unique_ptr<ShellRoutingHandler> handler = std::move(shellHandler);
        handler->close();
        // The handler may be the caller of this close: it goes away on a later turn, not under its own feet.
        asio::post(executor(), [doomed = std::move(handler)] {});
    }
    if (m_onClosed) {
        auto onClosed = std::move(m_onClosed);
        m_onClosed = nullptr;
        onClosed();
    }
}

} // namespace vantrel
