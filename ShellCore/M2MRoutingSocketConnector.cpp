#include "ShellCore/M2MRoutingSocketConnector.h"

#include "ShellCore/Bencode.h"
#include "ShellCore/BufferPool.h"
#include "ShellCore/TunnelTimings.h"

#include "core/base/Deployment.h"
#include "core/base/JsonValue.h"
#include "core/service/NetworkError.h"
#include "core/service/TlsClient.h"
#include "core/service/TlsSessionCache.h"
#include "core/store/UserDefaults.h"

#include "platform/Log.h"
#include "platform/ProgramInfo.h"
#include "platform/TcpKeepAlive.h"
#include "platform/TcpWindow.h"

#include <boost/asio/connect.hpp>
#include <boost/beast/websocket/error.hpp>

#include <sys/ioctl.h>

#include <algorithm>
#include <array>

namespace vantrel {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using boost::system::error_code;

namespace {

constexpr auto kOpeningTimeout = std::chrono::seconds(30);
// A local read (64 KiB) is masked and written as one frame, its WebSocket header and packet header included: the
// buffer has room for both (a frame that does not fit is written in two, the second a TLS record of a few bytes
// and a system call of its own). It is allocated on the first write and only its touched pages take memory, so
// connections that carry little stay small.
constexpr std::size_t kWebSocketWriteBuffer = BufferPool::kBufferSize + 256;
constexpr std::int64_t kPingType = 7;
constexpr std::int64_t kPongType = 8;
constexpr std::int64_t kResizeType = 22;
// A read buffer grown larger than this by an unusually large message is given back after it.
constexpr std::size_t kKeptReadBuffer = 1024 * 1024;
// TCP keep-alive on the relay connection: a relay machine that vanishes while the connection is idle fails it
// after 30 s + 3 x 10 s. A relay process that stops is noticed by the WebSocket watch instead (its system still
// answers TCP probes).
constexpr auto kTcpKeepAliveIdle = std::chrono::seconds(30);
constexpr auto kTcpKeepAliveInterval = std::chrono::seconds(10);
constexpr int kTcpKeepAliveProbes = 3;

Error relayError(int code, const std::string& description)
{
    return networkError(code, description);
}

// "https" for "wss" (and "http" for "ws"), "://", the host, the port only when the address names one, "/".
std::string originFor(const ParsedUrl& url)
{
    const std::string scheme = url.scheme == "wss" ? "https" : url.scheme == "ws" ? "http" : url.scheme;
    return scheme + "://" + url.hostHeader() + "/";
}

} // namespace

M2MRoutingSocketConnector::M2MRoutingSocketConnector(PrivateTag, std::string serial,
                                                     const asio::any_io_executor& executor)
    : deviceSerial(std::move(serial))
    , m_address(relayAddressFor(deviceSerial))
    , m_resolver(executor)
    , m_openingDeadline(executor)
    , socket(executor, tls::sharedClientContext()->native_handle())
    , m_keepAliveTimer(executor)
    , m_aliveCheck(executor)
    , m_quietBeforePing(TunnelTimings{}.relayQuietBeforePing)
    , m_silenceLimit(TunnelTimings{}.relaySilenceLimit)
{
    socket.binary(true);
    socket.auto_fragment(false);
    socket.read_message_max(kMaxMessageSize);
    socket.write_buffer_bytes(kWebSocketWriteBuffer);
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = kOpeningTimeout;
    timeouts.idle_timeout = websocket::stream_base::none();
    timeouts.keep_alive_pings = false;
    socket.set_option(timeouts);
    // The relay's pongs and pings are signs of life like any packet. The callback belongs to the socket, a member.
    socket.control_callback([this](websocket::frame_type, beast::string_view) { noteHeard(); });
}

std::shared_ptr<M2MRoutingSocketConnector> M2MRoutingSocketConnector::createWithSerial(
    const std::string& serial, const asio::any_io_executor& executor)
{
    return std::make_shared<M2MRoutingSocketConnector>(PrivateTag{}, serial, executor);
}

std::string M2MRoutingSocketConnector::getUserAgent()
{
    const platform::ProgramInfo& program = platform::currentProgram();
    return fmt::format("CorvaneVantrel/{}({}) osX/{}", program.shortVersion, program.build,
                       platform::operatingSystemVersion());
}

std::string M2MRoutingSocketConnector::relayAddressFor(const std::string& serial)
{
    return fmt::format("{}?device={}", deployment::relayBaseUrl(UserDefaults::coreInstance().getDebugMode()), serial);
}

void M2MRoutingSocketConnector::setKeepAlive(std::chrono::milliseconds quietBeforePing,
                                             std::chrono::milliseconds silenceLimit)
{
    m_quietBeforePing = std::max(quietBeforePing, std::chrono::milliseconds(1));
    m_silenceLimit = std::max(silenceLimit, m_quietBeforePing);
}

void M2MRoutingSocketConnector::addDelegate(M2MRoutingSocketConnectorDelegate* delegate)
{
    delegates.push_back(delegate);
}

void M2MRoutingSocketConnector::removeDelegate(M2MRoutingSocketConnectorDelegate* delegate)
{
    delegates.erase(std::remove(delegates.begin(), delegates.end(), delegate), delegates.end());
}

std::vector<M2MRoutingSocketConnectorDelegate*> M2MRoutingSocketConnector::safeDelegates() const
{
    return delegates;
}

// ---- Opening ----

void M2MRoutingSocketConnector::doConnect()
{
    if (m_state != State::Created) {
        return;
    }
    m_state = State::Opening;
    m_opening.started = RelayOpeningTimes::Clock::now();
    auto url = parseUrl(m_address);
    if (!url) {
        failOpening(url.error());
        return;
    }
    m_url = std::move(url).value();
    m_openingDeadline.expires_after(kOpeningTimeout);
    m_openingDeadline.async_wait([self = shared_from_this()](const error_code& error) {
        if (!error && self->m_state == State::Opening) {
            self->failOpening(relayError(NetworkError::kTimedOut, "The relay did not answer in time"));
        }
    });
    error_code notNumeric;
    const asio::ip::address address = asio::ip::make_address(m_url->host, notNumeric);
    if (!notNumeric) {
        // Nothing to look up: the resolver would run getaddrinfo on a thread of its own, a hop each way.
        socket.next_layer().socket().async_connect(
            asio::ip::tcp::endpoint(address, m_url->port),
            [self = shared_from_this()](const error_code& connectError) { self->onConnect(connectError); });
        return;
    }
    m_resolver.async_resolve(m_url->host, std::to_string(m_url->port),
                             [self = shared_from_this()](const error_code& error, auto found) {
                                 self->onResolve(error, found);
                             });
}

void M2MRoutingSocketConnector::onResolve(const error_code& error, const asio::ip::tcp::resolver::results_type& found)
{
    if (m_state != State::Opening) {
        return;
    }
    if (error) {
        failOpening(relayError(NetworkError::kCannotFindHost, "The relay could not be found: " + error.message()));
        return;
    }
    asio::async_connect(socket.next_layer().socket(), found,
                        [self = shared_from_this()](const error_code& connectError, const auto&) {
                            self->onConnect(connectError);
                        });
}

void M2MRoutingSocketConnector::onConnect(const error_code& error)
{
    if (m_state != State::Opening) {
        return;
    }
    if (error) {
        failOpening(relayError(NetworkError::kCannotConnectToHost, "Could not connect to the relay: " + error.message()));
        return;
    }
    m_opening.tcpConnected = RelayOpeningTimes::Clock::now();
    error_code ignored;
    socket.next_layer().socket().set_option(asio::ip::tcp::no_delay(true), ignored);
    if (const std::error_code clampError =
            platform::clampTcpWindow(socket.next_layer().socket().native_handle(), kReceiveWindow)) {
        logFormat("relay connection for {}: receive window not bounded: {}", deviceSerial, clampError.message());
    }
    if (const std::error_code keepAliveError =
            platform::enableTcpKeepAlive(socket.next_layer().socket().native_handle(), kTcpKeepAliveIdle,
                                         kTcpKeepAliveInterval, kTcpKeepAliveProbes)) {
        logFormat("relay connection for {}: no TCP keep-alive: {}", deviceSerial, keepAliveError.message());
    }
    if (const error_code hostError = tls::expectHost(socket.next_layer().native_handle(), m_url->host)) {
        failOpening(tls::handshakeError(hostError, nullptr));
        return;
    }
    tls::TlsSessionCache::prepare(socket.next_layer().native_handle(), m_url->host + ":" + std::to_string(m_url->port));
    socket.next_layer().async_handshake([self = shared_from_this()](const error_code& handshakeError, std::size_t) {
        self->onTlsHandshake(handshakeError);
    });
}

void M2MRoutingSocketConnector::onTlsHandshake(const error_code& error)
{
    if (m_state != State::Opening) {
        return;
    }
    if (error) {
        failOpening(tls::handshakeError(error, socket.next_layer().native_handle()));
        return;
    }
    m_opening.tlsDone = RelayOpeningTimes::Clock::now();
    const std::string userAgent = getUserAgent();
    const std::string origin = originFor(*m_url);
    socket.set_option(websocket::stream_base::decorator([userAgent, origin](websocket::request_type& request) {
        request.set(beast::http::field::user_agent, userAgent);
        request.set(beast::http::field::origin, origin);
    }));
    socket.async_handshake(m_url->hostHeader(), m_url->target,
                           [self = shared_from_this()](const error_code& handshakeError) {
                               self->onWebSocketHandshake(handshakeError);
                           });
}

void M2MRoutingSocketConnector::onWebSocketHandshake(const error_code& error)
{
    if (m_state != State::Opening) {
        return;
    }
    if (error) {
        failOpening(relayError(NetworkError::kBadServerResponse, "The relay refused the connection: " + error.message()));
        return;
    }
    m_openingDeadline.cancel();
    m_state = State::Open;
    m_opening.webSocketOpen = RelayOpeningTimes::Clock::now();
    m_lastHeard = std::chrono::steady_clock::now();
    m_bytesHeard = arrivals().total;
    scheduleKeepAlive();
    for (auto* delegate : safeDelegates()) {
        delegate->M2MOnConnected();
    }
    if (m_state == State::Open) {
        doRead();
    }
}

void M2MRoutingSocketConnector::failOpening(Error error)
{
    m_state = State::Closed;
    closeTransport();
    for (auto* delegate : safeDelegates()) {
        delegate->M2MOnError(error);
    }
}

// ---- Incoming packets ----

void M2MRoutingSocketConnector::doRead()
{
    socket.async_read(m_readBuffer, [self = shared_from_this()](const error_code& error, std::size_t) {
        self->onRead(error);
    });
}

void M2MRoutingSocketConnector::onRead(const error_code& error)
{
    if (m_state != State::Open) {
        return;
    }
    if (error) {
        reportClosed(error);
        return;
    }
    noteHeard();
    if (m_state != State::Open) {
        return; // the probe's listener closed the connection
    }
    if (socket.got_text()) {
        logFormat("relay connection for {}: dropped a text message", deviceSerial);
    } else {
        const auto data = m_readBuffer.data();
        deliver(std::string_view(static_cast<const char*>(data.data()), data.size()));
    }
    if (m_state == State::Open && (m_suspensions > 0 || m_holds > 0)) {
        m_deliveryPending = true;
        if (m_suspensions == 0) {
            m_readBuffer = beast::flat_buffer(); // nobody uses the message's bytes: its memory goes at once
        }
        return;
    }
    finishDelivery();
}

void M2MRoutingSocketConnector::deliver(std::string_view message)
{
    auto decoded = decodeBencode(message);
    if (!decoded) {
        logFormat("relay connection for {}: dropped a message that is not bencode ({})", deviceSerial,
                  decoded.error().description);
        return;
    }
    const std::optional<RelayPacket> found = relayPacketOf(decoded.value().root());
    if (!found) {
        logFormat("relay connection for {}: dropped a message that is not a packet", deviceSerial);
        return;
    }
    const RelayPacket& packet = *found;
    if (packet.type == kPingType) {
        if (const auto value = packet.argument(0)) {
            const std::string text = pingText(*value);
            sendArray({kPongType, std::string_view(text)});
        } else {
            sendMessage(kPongType);
        }
        return;
    }
    for (auto* delegate : safeDelegates()) {
        delegate->M2MOnMessageReceived(packet);
    }
}

void M2MRoutingSocketConnector::finishDelivery()
{
    m_deliveryPending = false;
    m_readBuffer.consume(m_readBuffer.size());
    if (m_readBuffer.capacity() > kKeptReadBuffer) {
        m_readBuffer = beast::flat_buffer(); // an unusually large message does not pin its memory
    }
    if (m_state == State::Open) {
        doRead();
    }
}

void M2MRoutingSocketConnector::suspendReading()
{
    ++m_suspensions;
}

void M2MRoutingSocketConnector::resumeReading()
{
    if (m_suspensions > 0 && --m_suspensions == 0 && m_holds == 0 && m_deliveryPending) {
        finishDelivery();
    }
}

void M2MRoutingSocketConnector::holdReading()
{
    ++m_holds;
}

void M2MRoutingSocketConnector::releaseReading()
{
    if (m_holds > 0 && --m_holds == 0 && m_suspensions == 0 && m_deliveryPending) {
        finishDelivery();
    }
}

// ---- Watching the relay ----

void M2MRoutingSocketConnector::scheduleKeepAlive()
{
    // Checked three times per quiet period: a silent relay is pinged at most a third of it late, and taken for
    // dead at most a third of it after the silence limit.
    m_keepAliveTimer.expires_after(std::max(m_quietBeforePing / 3, std::chrono::milliseconds(1)));
    m_keepAliveTimer.async_wait(
        [self = shared_from_this()](const error_code& error) { self->onKeepAliveTimer(error); });
}

void M2MRoutingSocketConnector::onKeepAliveTimer(const error_code& error)
{
    if (error || m_state != State::Open) {
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    const Arrivals arrived = arrivals();
    if (heardSince(m_bytesHeard, arrived)) {
        m_bytesHeard = arrived.total;
        m_lastHeard = now;
        m_pingedSinceHeard = false;
    } else if (now - m_lastHeard >= m_silenceLimit) {
        failAsSilent(std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastHeard));
        return;
    } else if (now - m_lastHeard >= m_quietBeforePing && !m_pingedSinceHeard) {
        // The pong, like anything else the relay sends, counts as a sign of life; while reading is held back it
        // shows as bytes waiting unread. A relay that takes none of our packets may get no ping, but still has to
        // show life within the limit.
        m_pingedSinceHeard = sendPing();
    }
    scheduleKeepAlive();
}

bool M2MRoutingSocketConnector::heardSince(std::uint64_t arrivedBefore, const Arrivals& now) const
{
    // Something came; or it waits for us while a listener holds reading back: the relay is not silent, we are.
    const bool heldBack = m_suspensions > 0 || m_holds > 0;
    return now.total != arrivedBefore || (heldBack && now.waitUnread);
}

void M2MRoutingSocketConnector::failAsSilent(std::chrono::milliseconds silence)
{
    logFormat("relay connection for {}: nothing from the relay for {} ms, closing it", deviceSerial, silence.count());
    m_state = State::Closed;
    closeTransport();
    const Error failure = relayError(NetworkError::kTimedOut,
                                     fmt::format("The relay showed no sign of life for {} ms", silence.count()));
    for (auto* delegate : safeDelegates()) {
        delegate->M2MOnError(failure);
    }
}

void M2MRoutingSocketConnector::checkAlive(std::chrono::milliseconds within)
{
    if (m_state != State::Open) {
        return;
    }
    const std::uint64_t arrivedBefore = arrivals().total;
    sendPing();
    m_aliveCheck.expires_after(within);
    m_aliveCheck.async_wait([self = shared_from_this(), arrivedBefore, within](const error_code& error) {
        if (!error && self->m_state == State::Open && !self->heardSince(arrivedBefore, self->arrivals())) {
            self->failAsSilent(within);
        }
    });
}

bool M2MRoutingSocketConnector::sendPing()
{
    if (m_writing || m_pinging) {
        // The ping and the packets take turns (no packet starts while it is written, and it waits while one is):
        // the WebSocket then never parks an operation of ours inside itself, where it would hold the connector
        // alive after the loops have gone.
        return false;
    }
    m_pinging = true;
    socket.async_ping({}, [self = shared_from_this()](const error_code& pingError) {
        self->m_pinging = false;
        if (!pingError && self->m_state == State::Open && !self->m_writeQueue.empty()) {
            self->doWrite();
        }
    });
    return true;
}

void M2MRoutingSocketConnector::probe(std::function<void()> onHeard)
{
    if (m_state != State::Open) {
        return;
    }
    m_onHeard = std::move(onHeard);
    sendPing();
}

void M2MRoutingSocketConnector::noteHeard()
{
    if (m_onHeard) {
        const auto onHeard = std::move(m_onHeard);
        m_onHeard = nullptr;
        onHeard();
    }
}

M2MRoutingSocketConnector::Arrivals M2MRoutingSocketConnector::arrivals()
{
    int unread = 0;
    if (::ioctl(socket.next_layer().socket().native_handle(), FIONREAD, &unread) != 0 || unread < 0) {
        unread = 0;
    }
    return {socket.next_layer().bytesReceived() + static_cast<std::uint64_t>(unread), unread > 0};
}

// ---- Outgoing packets ----

void M2MRoutingSocketConnector::sendMessage(std::int64_t type)
{
    sendArray({type});
}

void M2MRoutingSocketConnector::sendArray(std::initializer_list<Element> elements)
{
    if (m_state != State::Open) {
        return;
    }
    Outgoing message;
    BencodeWriter writer(message.packet);
    writer.beginList();
    for (const Element& element : elements) {
        if (const auto* number = std::get_if<std::int64_t>(&element)) {
            writer.integer(*number);
        } else {
            writer.bytes(std::get<std::string_view>(element));
        }
    }
    writer.end();
    enqueue(std::move(message));
}

void M2MRoutingSocketConnector::sendMessage(std::int64_t type, std::int64_t port, std::string_view data)
{
    if (m_state != State::Open) {
        return;
    }
    Outgoing message;
    BencodeWriter(message.packet).beginList().integer(type).integer(port).bytes(data).end();
    enqueue(std::move(message));
}

M2MRoutingSocketConnector::Payload M2MRoutingSocketConnector::Payload::of(BufferPool::Buffer block, std::size_t size)
{
    Payload payload;
    payload.block = std::move(block);
    payload.blockSize = size;
    return payload;
}

M2MRoutingSocketConnector::Payload M2MRoutingSocketConnector::Payload::of(std::string bytes)
{
    Payload payload;
    payload.bytes = std::move(bytes);
    return payload;
}

void M2MRoutingSocketConnector::sendMessage(std::int64_t type, std::int64_t port, Payload payload,
                                            WriteCompletion whenSent)
{
    if (m_state != State::Open) {
        payload = {}; // gone before the caller hears of it
        if (whenSent) {
            whenSent();
        }
        return;
    }
    // The hot path: nothing is copied or allocated, the data goes out from the block it was read into.
    Outgoing message;
    message.header.emplace(type, port, payload.view().size());
    message.payload = std::move(payload);
    message.trailer = BencodePayloadHeader::kTrailer;
    message.whenSent = std::move(whenSent);
    enqueue(std::move(message));
}

void M2MRoutingSocketConnector::sendResizeControl(std::optional<int> width, std::optional<int> height,
                                                  std::optional<std::int64_t> port)
{
    if (!width || !height || !port) {
        return;
    }
    const std::string control = toPrettyJson(Json{{"type", "window_resize"}, {"size", {*width, *height}}});
    sendArray({kResizeType, *port, std::string_view(control)});
}

void M2MRoutingSocketConnector::enqueue(Outgoing message)
{
    m_writeQueue.push_back(std::move(message));
    if (!m_writing && !m_pinging) {
        doWrite();
    }
}

void M2MRoutingSocketConnector::doWrite()
{
    m_writing = true;
    const Outgoing& next = m_writeQueue.front();
    // The queue is a deque: the front stays where it is, and with it the views into its payload, until popped.
    const std::array<asio::const_buffer, 3> packet{asio::buffer(next.head()), asio::buffer(next.payload.view()),
                                                   asio::buffer(next.trailer)};
    socket.async_write(packet, [self = shared_from_this()](const error_code& error, std::size_t) {
        self->onWrite(error);
    });
}

void M2MRoutingSocketConnector::onWrite(const error_code& error)
{
    m_writing = false;
    if (!m_writeQueue.empty()) {
        WriteCompletion whenSent = std::move(m_writeQueue.front().whenSent);
        m_writeQueue.pop_front();
        if (whenSent) {
            whenSent();
        }
    }
    if (error) {
        dropQueuedWrites();
        if (m_state == State::Open) {
            reportClosed(error);
        }
        return;
    }
    if (m_state == State::Open && !m_writeQueue.empty()) {
        doWrite();
    }
}

void M2MRoutingSocketConnector::dropQueuedWrites()
{
    std::deque<Outgoing> dropped;
    dropped.swap(m_writeQueue);
    for (Outgoing& message : dropped) {
        if (message.whenSent) {
            message.whenSent();
        }
    }
}

// ---- Closing ----

void M2MRoutingSocketConnector::disconnect()
{
    if (m_state == State::Closed) {
        return;
    }
    m_state = State::Closed;
    closeTransport();
}

void M2MRoutingSocketConnector::closeTransport()
{
    m_onHeard = nullptr;
    m_openingDeadline.cancel();
    m_keepAliveTimer.cancel();
    m_aliveCheck.cancel();
    m_resolver.cancel();
    socket.next_layer().shutdownAndClose();
    if (!m_writing) {
        dropQueuedWrites();
    }
}

void M2MRoutingSocketConnector::reportClosed(const error_code& error)
{
    m_state = State::Closed;
    closeTransport();
    if (error == websocket::error::closed) {
        const websocket::close_reason& reason = socket.reason();
        for (auto* delegate : safeDelegates()) {
            delegate->M2MOnDisconnectedWithCode(reason.code, std::string(reason.reason.c_str()), true);
        }
        return;
    }
    const Error failure = error == websocket::error::message_too_big
        ? relayError(NetworkError::kResponseTooLarge, "The relay sent a message that is too large")
        : relayError(NetworkError::kConnectionLost, "The relay connection was lost: " + error.message());
    for (auto* delegate : safeDelegates()) {
        delegate->M2MOnError(failure);
    }
}

} // namespace vantrel
