/*
 * Serves one relay WebSocket. After the handshake it registers an identity, shows any pending
 * relay faults, and runs a single read loop and a single write loop over the TLS stream. Incoming
 * messages are decoded as bencoded lists and dispatched on their first integer. Type-5 payloads go
 * to RelayRoute objects, and their target bytes come back through sendTargetBytes into the same
 * outgoing queue. Reading pauses while any route's write queue is full, and routes pause while
 * m_outgoingBytes reaches RelayRoute::kQueueLimit. Calls from other threads are dispatched onto
 * the stream's executor, and finish tears everything down.
 */
#include "sandbox/RelaySession.h"

#include "ShellCore/Bencode.h"
#include "platform/Log.h"
#include "sandbox/RelayPackets.h"
#include "sandbox/RelayRoute.h"
#include "sandbox/ServiceState.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/beast/core/error.hpp>

#include <array>
#include <chrono>
#include <cstring>

namespace vantrel::sandbox {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;

namespace {

/** Largest client message accepted; the product sends at most one local read per packet. */
constexpr std::size_t kMaxClientMessage = 8 * 1024 * 1024;
/** Payloads this small are copied out of the read buffer, which is then reused. */
constexpr std::size_t kAdoptFrom = 16 * 1024;
/** Largest read buffer a connection keeps between messages. */
constexpr std::size_t kKeptReadBuffer = 64 * 1024;
/** Target reads this small that have to wait in the queue are copied out, giving their pool block back. */
constexpr std::size_t kCopyBelow = 16 * 1024;

/** The peer or the sandbox ended the connection: nothing worth a log line. */
bool isStopped(const boost::system::error_code& error)
{
    // These codes count as ordinary ends and are not logged; any other read or write error gets a
    // log line before finish.
    return error == net::error::operation_aborted || error == websocket::error::closed || error == net::error::eof
        || error == beast::error::timeout || error == net::ssl::error::stream_truncated
        || error == net::error::connection_reset || error == net::error::broken_pipe
        || error == net::error::bad_descriptor;
}

} // namespace

// The packet holds the whole encoded message, so payloadSize stays 0 and hasPayload is false,
// because the packet is not empty.
RelaySession::Outgoing RelaySession::Outgoing::whole(std::string packet, bool text)
{
    Outgoing message;
    message.packet = std::move(packet);
    message.text = text;
    return message;
}

// Both timers use the stream's executor, so their handlers run on the session's loop alongside
// reads and writes and need no locking.
RelaySession::RelaySession(ServerTlsStream stream, ServiceState& state, std::string serial)
    : m_ws(std::move(stream))
    , m_state(state)
    , m_serial(std::move(serial))
    , m_pingTimer(m_ws.get_executor())
    , m_stallTimer(m_ws.get_executor())
{
}

RelaySession::~RelaySession()
{
    if (m_stalled) {
        m_state.relays.connectionsStalled.fetch_sub(1); // the sandbox stopped during the stall
    }
    // The identity is only set after a successful handshake, so a session whose accept failed has
    // nothing to remove.
    if (!m_identity.empty()) {
        m_state.relays.remove(m_identity);
    }
}

void RelaySession::run(HttpRequest request)
{
    // The suggested server timeouts are kept, except that the handshake is capped at 10 s and
    // there is no idle timeout.
    websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::server);
    timeouts.handshake_timeout = std::chrono::seconds(10);
    timeouts.idle_timeout = websocket::stream_base::none(); // the relay's own pings watch the peer
    m_ws.set_option(timeouts);
    // A larger message fails the read, and onRead then calls finish. auto_fragment(false) makes
    // doWrite's four buffers go out as one frame.
    m_ws.read_message_max(kMaxClientMessage);
    m_ws.auto_fragment(false);
    // The handler's shared_ptr keeps the session alive through the handshake.
    m_ws.async_accept(request,
                      [self = shared_from_this()](const boost::system::error_code& error) { self->onAccept(error); });
}

void RelaySession::onAccept(const boost::system::error_code& error)
{
    // m_open stays false, so openRoute reports nothing and faults are not shown; no further
    // operation is started.
    if (error) {
        logFormat("sandbox relay: handshake for {} failed: {}", m_serial, error.message());
        return;
    }
    m_open = true;
    // The registry gets a weak pointer, so registering does not keep the session alive. Faults
    // already waiting are applied before the first read.
    m_identity = m_state.relays.add(weak_from_this(), m_serial);
    for (const Fault& fault : m_state.faults.takeRelay()) {
        showFault(fault);
    }
    schedulePing();
    doRead();
}

void RelaySession::openRoute(net::ip::tcp::endpoint target, RouteOpened done)
{
    // May be called from any thread; startRoute runs on the session's loop, at once if the caller
    // is already there.
    net::dispatch(m_ws.get_executor(), [self = shared_from_this(), target, done = std::move(done)]() mutable {
        self->startRoute(target, std::move(done));
    });
}

void RelaySession::startRoute(net::ip::tcp::endpoint target, RouteOpened done)
{
    // Before the handshake or after finish, nothing is reported and no route is created.
    if (!m_open) {
        done(std::nullopt);
        return;
    }
    const std::int64_t number = m_state.relays.nextRoute();
    auto route = std::make_shared<RelayRoute>(m_ws.get_executor(), number, weak_from_this(), m_state.relays,
                                              m_state.buffers);
    // Held here while connecting, so that finish can close it.
    m_connectingRoutes[number] = route;
    route->connect(target, [self = shared_from_this(), number, done = std::move(done)](bool connected) {
        self->onRouteConnected(number, connected, done);
    });
}

void RelaySession::onRouteConnected(std::int64_t route, bool connected, const RouteOpened& done)
{
    const auto found = m_connectingRoutes.find(route);
    if (found == m_connectingRoutes.end()) {
        done(std::nullopt); // the session finished meanwhile and closed the route
        return;
    }
    // A copy of the shared_ptr is taken so the route survives the erase below.
    const std::shared_ptr<RelayRoute> opened = found->second;
    m_connectingRoutes.erase(found);
    // A failed connect, or a session that ended while connecting, closes the route instead of
    // adopting it.
    if (!connected || !m_open) {
        opened->close();
        done(std::nullopt);
        return;
    }
    m_routes[route] = opened;
    m_state.relays.routesOpened.fetch_add(1);
    m_state.relays.routesOpen.fetch_add(1);
    // [14, route] is queued before done reports the number and before startReading, so it precedes
    // every [6] packet of this route in the write queue.
    queue(Outgoing::whole(relayPacket({"14", std::to_string(route)})));
    done(route);
    opened->startReading();
}

// May be called from any thread; the fault is shown on the session's loop.
void RelaySession::applyFault(Fault fault)
{
    net::dispatch(m_ws.get_executor(),
                  [self = shared_from_this(), fault = std::move(fault)]() { self->showFault(fault); });
}

void RelaySession::showFault(const Fault& fault)
{
    if (!m_open) {
        return;
    }
    // Drop and stall act directly, a malformed fault goes on to the second switch, and any other
    // kind is ignored here.
    switch (fault.kind) {
    case Fault::Kind::relayDrop:
        drop();
        return;
    case Fault::Kind::relayStall:
        stall();
        return;
    case Fault::Kind::relayMalformed:
        break;
    default:
        return;
    }
    switch (fault.malformed) {
    case Fault::Malformed::garbage:
        // Raw bytes that do not form bencode, sent as a binary frame.
        queue(Outgoing::whole(std::string("x\xff"
                                          "garbage: not bencode")));
        break;
    case Fault::Malformed::text:
        // A well-formed packet sent as a text frame: text=true makes doWrite call binary(false).
        queue(Outgoing::whole(relayPacket({"9", "text-frame-identity"}), true));
        break;
    case Fault::Malformed::unknownType:
        queue(Outgoing::whole(relayPacket({"42", "unknown"})));
        break;
    // A type-16 payload header with no route, followed by fault.bytes of 'x'. The packet stays
    // empty, so doWrite adds the trailer. A payload of 1 MiB alone reaches kQueueLimit and pauses
    // the routes.
    case Fault::Malformed::oversized: {
        Outgoing message;
        message.payloadSize = fault.bytes;
        message.header = RelayPayloadHeader(16, std::nullopt, message.payloadSize);
        message.copy = std::make_unique<char[]>(message.payloadSize);
        std::fill_n(message.copy.get(), message.payloadSize, 'x');
        queue(std::move(message));
        break;
    }
    case Fault::Malformed::integerType: {
        std::string packet;
        // Written directly with BencodeWriter, so the type is a bencode integer instead of coming
        // from relayPacket.
        BencodeWriter(packet).beginList().integer(9).bytes("integer-type-identity").end();
        queue(Outgoing::whole(std::move(packet)));
        break;
    }
    }
}

void RelaySession::stall()
{
    // A second stall fault while stalled changes nothing and does not count twice.
    if (m_stalled) {
        return;
    }
    m_stalled = true;
    m_state.relays.connectionsStalled.fetch_add(1);
    // Pings stop, so a stall is never closed for a missed pong.
    m_pingTimer.cancel();
    m_ws.next_layer().freeze(); // not even the WebSocket's own answers to pings go out
    // A stalled session starts no operation, so once the read and write under way complete nothing would hold it,
    // and going away would close its connection: a frozen relay keeps it open. This wait holds the session until
    // the stall ends or the sandbox stops.
    m_stallTimer.expires_at(net::steady_timer::time_point::max());
    m_stallTimer.async_wait([self = shared_from_this()](const boost::system::error_code&) {});
}

void RelaySession::resume()
{
    net::dispatch(m_ws.get_executor(), [self = shared_from_this()]() { self->endStall(); });
}

// Called only through resume, on the session's loop.
void RelaySession::endStall()
{
    if (!m_stalled) {
        return;
    }
    m_stalled = false;
    m_state.relays.connectionsStalled.fetch_sub(1);
    m_stallTimer.cancel();
    m_ws.next_layer().thaw();
    if (!m_open) {
        return;
    }
    m_awaitedPong.reset(); // a ping that never went out is not the peer's fault
    // A message read as the stall began is handled before the next read, which keeps the message
    // order.
    if (m_heldMessage) {
        m_heldMessage = false;
        handleMessage();
    }
    // doRead's own guards decide whether a read actually starts.
    doRead();
    // Restarts writes that queue held back during the stall.
    if (!m_writing && !m_outgoing.empty()) {
        doWrite();
    }
    // Routes are only told to read again when the outgoing queue is below the limit.
    if (!outgoingFull()) {
        for (const auto& [number, route] : m_routes) {
            route->resumeReading();
        }
    }
    // The next ping comes a full interval after the stall ends.
    schedulePing();
}

void RelaySession::drop()
{
    // The TCP socket under TLS is shut down and closed with no TLS or WebSocket close, so the peer
    // sees an abrupt end. Pending operations then fail, and their handlers call finish again,
    // which returns early.
    auto& socket = m_ws.next_layer().tls().socket();
    boost::system::error_code ignored;
    socket.shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    socket.close(ignored);
    finish();
}

// A full queue on any one route holds reading for the whole session, because the next message may
// be for that route.
bool RelaySession::anyRouteFull() const
{
    for (const auto& [number, route] : m_routes) {
        if (route->writeQueueFull()) {
            return true;
        }
    }
    return false;
}

void RelaySession::doRead()
{
    // At most one read is pending. routeDrained, routeEnded and endStall call this again once a
    // blocking condition clears.
    if (m_reading || m_stalled || !m_open || anyRouteFull()) {
        return;
    }
    m_reading = true;
    m_ws.async_read(m_readBuffer, [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
        self->onRead(error);
    });
}

void RelaySession::onRead(const boost::system::error_code& error)
{
    m_reading = false;
    if (error) {
        if (!isStopped(error)) {
            logFormat("sandbox relay: {} read failed: {}", m_identity, error.message());
        }
        finish();
        return;
    }
    // The read succeeded but the session already closed, for example after a missed-pong close
    // frame, so no message is handled.
    if (!m_open) {
        return;
    }
    if (m_stalled) {
        m_heldMessage = true; // read as the stall began: handled once it ends
        return;
    }
    handleMessage();
    doRead();
}

void RelaySession::handleMessage()
{
    // A view into m_readBuffer, valid until the buffer is consumed or moved away.
    const std::string_view message(static_cast<const char*>(m_readBuffer.data().data()), m_readBuffer.size());
    // Text frames become an error result and are counted as ignored.
    const auto document = m_ws.got_binary() ? decodeBencode(message) : Result<BencodeDocument>(Error {});
    const auto root = document ? std::optional(document.value().root()) : std::nullopt;
    // A non-list, an empty list or a non-integer first element gives no type; the garbage fault
    // message ends here.
    const auto type = root && root->isList() && root->size() > 0 ? incomingInteger(*root->element(0)) : std::nullopt;
    if (!type) {
        m_state.relays.packetsIgnored.fetch_add(1);
        m_readBuffer.consume(m_readBuffer.size());
        return;
    }
    if (*type == 1) {
        queue(Outgoing::whole(relayPacket({"9", m_identity})));
    } else if (*type == 5 && root->size() == 3 && incomingInteger(*root->element(1)) && root->element(2)->bytes()) {
        handlePayload(*incomingInteger(*root->element(1)), *root->element(2)->bytes());
        return; // handlePayload has used the buffer
    } else if (*type == 8) {
        // A pong with no value is compared as the empty string.
        handlePong(root->size() > 1 ? pingText(*root->element(1)) : std::string());
    } else {
        m_state.relays.packetsIgnored.fetch_add(1);
    }
    m_readBuffer.consume(m_readBuffer.size());
    // A buffer that grew beyond 64 KiB is replaced; smaller ones keep their capacity for the next
    // read.
    if (m_readBuffer.capacity() > kKeptReadBuffer) {
        m_readBuffer = beast::flat_buffer(); // an odd large message does not pin its memory
    }
}

void RelaySession::handlePayload(std::int64_t route, std::string_view payload)
{
    const auto found = m_routes.find(route);
    // The route may have ended already; its payload is counted as ignored.
    if (found == m_routes.end()) {
        m_state.relays.packetsIgnored.fetch_add(1);
        m_readBuffer.consume(m_readBuffer.size());
        return;
    }
    RelayRoute& target = *found->second;
    // Usually the target takes it all at once, straight from the message; the read buffer is then reused.
    payload.remove_prefix(target.writeNow(payload));
    // Example: for a 100 KiB payload where writeNow takes 40 KiB, 60 KiB remain, which is at least
    // kAdoptFrom, so the buffer is adopted. Had it taken 90 KiB, the 10 KiB left would be copied.
    if (payload.size() < kAdoptFrom) {
        if (!payload.empty()) {
            target.write(PayloadChunk::copy(payload));
        }
        m_readBuffer.consume(m_readBuffer.size());
        return;
    }
    // What is left of a large payload keeps the message buffer it arrived in; the next read gets a fresh one.
    const auto offset = static_cast<std::size_t>(payload.data() - static_cast<const char*>(m_readBuffer.data().data()));
    target.write(PayloadChunk::adopt(std::move(m_readBuffer), offset, payload.size()));
    // The old buffer now belongs to the chunk.
    m_readBuffer = beast::flat_buffer();
}

void RelaySession::handlePong(std::string text)
{
    // Only the pong for the latest ping clears it; a stale or unasked pong is counted as ignored.
    if (m_awaitedPong && *m_awaitedPong == text) {
        m_awaitedPong.reset();
        m_state.relays.pongsReceived.fetch_add(1);
    } else {
        m_state.relays.packetsIgnored.fetch_add(1);
    }
}

void RelaySession::sendTargetBytes(std::int64_t route, BufferPool::Buffer block, std::size_t size)
{
    Outgoing message;
    // The header carries the route number and size; the payload itself is not copied into a
    // message buffer.
    message.header = RelayPayloadHeader(6, route, size);
    message.payloadSize = size;
    if (size < kCopyBelow && !m_outgoing.empty()) {
        // It has to wait: a few bytes should not hold a whole block meanwhile.
        message.copy = std::make_unique<char[]>(size);
        std::memcpy(message.copy.get(), block.data(), size);
    } else {
        // With an empty queue the write starts at once, so the block is held only briefly.
        message.block = std::move(block);
    }
    queue(std::move(message));
}

void RelaySession::routeEnded(std::int64_t route)
{
    // erase returns 0 when finish already removed the route, so routesOpen is not decremented
    // twice and no second [19] is sent.
    if (m_routes.erase(route) == 0) {
        return;
    }
    m_state.relays.routesOpen.fetch_sub(1);
    // The [19] packet carries no route number.
    queue(Outgoing::whole(relayPacket({"19"})));
    doRead(); // the ended route may have been the one holding reading back
}

void RelaySession::routeDrained()
{
    doRead();
}

bool RelaySession::outgoingFull() const
{
    // The session uses the same limit as the routes' write queues.
    return m_outgoingBytes >= RelayRoute::kQueueLimit;
}

void RelaySession::queue(Outgoing message)
{
    // After close or finish, messages are dropped silently and not counted.
    if (!m_open) {
        return;
    }
    // The count covers packet, header and payload, but not the trailer.
    m_outgoingBytes += message.size();
    m_outgoing.push_back(std::move(message));
    // Starts the write loop only when it is idle; while stalled, messages wait for endStall.
    if (!m_writing && !m_stalled) {
        doWrite();
    }
}

// Requires a non-empty queue and no pending write. The front message stays queued until onWrite,
// which keeps the buffers below valid during the write.
void RelaySession::doWrite()
{
    m_writing = true;
    const Outgoing& message = m_outgoing.front();
    // The frame type is chosen per message, because the stream keeps its last setting.
    m_ws.binary(!message.text);
    // One frame straight from where the bytes are: the payload is never gathered into a message buffer.
    const std::string_view trailer = message.hasPayload() ? RelayPayloadHeader::kTrailer : std::string_view();
    // For a whole packet payloadSize is 0 and the trailer is empty; for a payload message the
    // packet is empty.
    const std::array<net::const_buffer, 4> buffers {net::buffer(message.packet), net::buffer(message.header.text()),
                                                    net::buffer(message.payload(), message.payloadSize),
                                                    net::buffer(trailer)};
    m_ws.async_write(buffers, [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
        self->onWrite(error);
    });
}

void RelaySession::onWrite(const boost::system::error_code& error)
{
    m_writing = false;
    if (error) {
        if (!isStopped(error)) {
            logFormat("sandbox relay: {} write failed: {}", m_identity, error.message());
        }
        finish();
        return;
    }
    // After the close frame has gone out, the queue is left alone.
    if (!m_open) {
        return;
    }
    // Captured before subtracting, so routes resume only when the size crosses below the limit.
    // Example: at 1 050 000 bytes, popping 10 000 leaves 1 040 000, which is below 1 048 576, so
    // the routes resume.
    const bool wasFull = outgoingFull();
    m_outgoingBytes -= m_outgoing.front().size();
    m_outgoing.pop_front();
    // No new write starts while stalled; endStall restarts the loop.
    if (!m_outgoing.empty() && !m_stalled) {
        doWrite();
    }
    if (wasFull && !outgoingFull()) {
        for (const auto& [number, route] : m_routes) {
            route->resumeReading();
        }
    }
}

void RelaySession::schedulePing()
{
    // The interval is read each time, so setRelayPingInterval applies from the next ping.
    m_pingTimer.expires_after(m_state.pingInterval.load());
    m_pingTimer.async_wait(
        [self = shared_from_this()](const boost::system::error_code& error) { self->onPingTimer(error); });
}

void RelaySession::onPingTimer(const boost::system::error_code& error)
{
    // Cancellation by stall or finish arrives as an error and stops the cycle.
    if (error || !m_open || m_stalled) {
        return;
    }
    // The previous ping is still unanswered a full interval later.
    if (m_awaitedPong) {
        m_state.relays.missedPongs.fetch_add(1);
        logFormat("sandbox relay: {} missed its pong, closing", m_identity);
        if (m_writing) {
            drop(); // a close frame cannot go out while a message is half written
            return;
        }
        m_open = false; // the close frame is the last thing written
        // Closes with policy_error; finish runs whatever the outcome of the close.
        m_ws.async_close(websocket::close_reason(websocket::close_code::policy_error, "missed pong"),
                         [self = shared_from_this()](const boost::system::error_code&) { self->finish(); });
        return;
    }
    // The ping value is the counter in decimal. Example: the third ping sends "3" and waits for
    // pong "3".
    m_awaitedPong = std::to_string(++m_pingCounter);
    m_state.relays.pingsSent.fetch_add(1);
    queue(Outgoing::whole(relayPacket({"7", *m_awaitedPong})));
    // The closing branches above do not reschedule, so pinging ends there.
    schedulePing();
}

void RelaySession::finish()
{
    // Called from several error paths and from drop; only the first call acts.
    if (m_finished) {
        return;
    }
    m_finished = true;
    m_open = false;
    m_pingTimer.cancel();
    // Ending the stall lets the keep-alive wait finish and thaws the stream, so pending operations
    // can complete and release the session.
    if (m_stalled) {
        m_stalled = false;
        m_state.relays.connectionsStalled.fetch_sub(1);
        m_stallTimer.cancel();
        m_ws.next_layer().thaw();
    }
    // Each open route counted in routesOpen is decremented. Connecting routes are closed but not
    // counted, because they were never added to it.
    for (const auto& [number, route] : m_routes) {
        route->close();
        m_state.relays.routesOpen.fetch_sub(1);
    }
    m_routes.clear();
    for (const auto& [number, route] : m_connectingRoutes) {
        route->close();
    }
    if (!m_identity.empty()) {
        m_state.relays.remove(m_identity);
    }
    boost::system::error_code ignored;
    // Closing the socket aborts any pending read or write. Their handlers then see the error and
    // return, because finish has already run.
    m_ws.next_layer().tls().socket().close(ignored);
}

} // namespace vantrel::sandbox
