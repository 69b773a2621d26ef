#pragma once

#include "ShellCore/BencodePayloadHeader.h"
#include "ShellCore/BufferPool.h"
#include "ShellCore/M2MRoutingSocketConnectorDelegate.h"
#include "ShellCore/RelayOpeningTimes.h"
#include "ShellCore/TlsStream.h"

#include "core/service/Url.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket/stream.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel {

/**
 * The relay connection of one forwarded connection: a WebSocket over TLS to the relay, for one device. It encodes
 * outgoing packets, decodes incoming ones, answers the relay's pings itself and hands every other packet to its
 * listeners. It knows nothing of identities, ports or local sockets.
 *
 * Watches the relay once open: when nothing has come from it for a while it sends a WebSocket ping, and when
 * nothing at all has come for longer (no data, no ping of the relay, no pong), it takes the relay for dead, closes
 * the connection and reports M2MOnError (NetworkError::kTimedOut), whatever the listeners do meanwhile. While a
 * listener holds reading back (suspendReading, holdReading), what the relay sends still counts while it waits
 * unread in the system's buffer; a relay whose bytes wait for us is not silent, we are. TCP keep-alive is on as
 * well, for a relay machine that vanishes.
 *
 * The connection's receive window is bounded (kReceiveWindow): what can sit unread between the relay and us, in
 * front of the relay's next ping, stays bounded while a listener holds reading back. The system's receive buffer
 * is not fixed, so that its autotuning grows it as far as a long path needs, and no further than we read.
 *
 * Runs on the executor it is given (its owner's, a serial one): every call must be made there, and every listener
 * callback is made there. Never reopened: each forwarded connection gets a new connector.
 */
class M2MRoutingSocketConnector : public std::enable_shared_from_this<M2MRoutingSocketConnector> {
public:
    /** Called once a packet has gone: written to the socket, or dropped (not open, or the connection gone). */
    using WriteCompletion = std::function<void()>;
    /** The data of a packet handed over to the connection: a pool block (its first blockSize bytes) or a string. */
    struct Payload {
        BufferPool::Buffer block;
        std::size_t blockSize = 0;
        std::string bytes;

        static Payload of(BufferPool::Buffer block, std::size_t size);
        static Payload of(std::string bytes);
        std::string_view view() const
        {
            return block ? std::string_view(block.data(), blockSize) : std::string_view(bytes);
        }
    };
    /** An element of an outgoing packet: an integer, or a byte string (copied). */
    using Element = std::variant<std::int64_t, std::string_view>;

    /** Relay messages larger than this end the connection. */
    static constexpr std::size_t kMaxMessageSize = 4 * 1024 * 1024;
    /**
     * The largest receive window a relay connection advertises: 4 MiB fills a 50 Mbit/s path with up to 670 ms of
     * round trip, a 100 Mbit/s one with up to 335 ms.
     */
    static constexpr int kReceiveWindow = 4 * 1024 * 1024;

    /** A connector for the device, not yet open. */
    static std::shared_ptr<M2MRoutingSocketConnector> createWithSerial(const std::string& serial,
                                                                       const boost::asio::any_io_executor& executor);

    /** "CorvaneVantrel/<short version>(<build>) osX/<system version>". */
    static std::string getUserAgent();
    /** The relay address for a device: the relay base (the test relay in debug mode), "?device=" and the serial. */
    static std::string relayAddressFor(const std::string& serial);

    /** Appends a listener (not owned; it must remove itself, or be removed, before it goes away). */
    void addDelegate(M2MRoutingSocketConnectorDelegate* delegate);
    void removeDelegate(M2MRoutingSocketConnectorDelegate* delegate);

    /**
     * How long the relay may be silent before it is pinged, and before it is taken for dead; call before doConnect
     * (defaults: TunnelTimings).
     */
    void setKeepAlive(std::chrono::milliseconds quietBeforePing, std::chrono::milliseconds silenceLimit);

    /** Opens the connection: M2MOnConnected when open, M2MOnError when it cannot be opened. */
    void doConnect();
    /** Closes the connection if it exists; no listener callback follows. */
    void disconnect();

    /** Sends the one-element packet [type] if the connection is open; otherwise drops it. */
    void sendMessage(std::int64_t type);
    /** Sends the packet made of the elements if the connection is open; otherwise drops it. */
    void sendArray(std::initializer_list<Element> elements);
    /** Sends [type, port, data] (copied) if the connection is open; otherwise drops it. */
    void sendMessage(std::int64_t type, std::int64_t port, std::string_view data);
    /**
     * Sends [type, port, payload] if the connection is open, straight from the payload (nothing copied); the
     * connection keeps the payload until it is written. whenSent runs exactly once, when the packet has gone (also
     * when it is dropped). The queue keeps whenSent meanwhile, so it must not own the owner of this connection:
     * that would be a cycle nothing breaks once the loops have stopped.
     */
    void sendMessage(std::int64_t type, std::int64_t port, Payload payload, WriteCompletion whenSent);
    /** Sends the window-size control packet (type 22) when all three values are given and the connection is open. */
    void sendResizeControl(std::optional<int> width, std::optional<int> height, std::optional<std::int64_t> port);

    /**
     * Holds back the next incoming packet until as many resumeReading calls have been made: a listener that still
     * uses the bytes of the packet being delivered suspends, and resumes when it is done with them.
     */
    void suspendReading();
    void resumeReading();
    /**
     * Holds back the next incoming packet until as many releaseReading calls have been made, without keeping the
     * packet being delivered: for a listener that has taken its bytes but cannot take more yet.
     */
    void holdReading();
    void releaseReading();

    /**
     * Asks the relay for a sign of life: sends a WebSocket ping (when no packet is being written) and calls
     * onHeard once, on this connector's executor, as soon as anything at all comes from the relay (the pong, a
     * packet). Nothing is called when the connection ends first. A later call replaces the earlier onHeard.
     */
    void probe(std::function<void()> onHeard);
    /**
     * Asks the relay for a sign of life now (the network may have changed under the connection): when nothing
     * has come from it within the time given, it is taken for dead as by the watch (M2MOnError, kTimedOut).
     */
    void checkAlive(std::chrono::milliseconds within);

    bool isOpen() const { return m_state == State::Open; }
    /** When the steps of opening completed (identityKnown is left to the listener that asks for it). */
    const RelayOpeningTimes& openingTimes() const { return m_opening; }

    struct PrivateTag {};
    M2MRoutingSocketConnector(PrivateTag, std::string serial, const boost::asio::any_io_executor& executor);

private:
    enum class State { Created, Opening, Open, Closed };

    struct Outgoing {
        std::string packet;                        ///< a whole small packet, encoded (pongs, control packets)
        std::optional<BencodePayloadHeader> header; ///< or: the start of a [type, port, data] packet...
        Payload payload;                           ///< ...its data, sent from where it is...
        std::string_view trailer;                  ///< ...and its end
        WriteCompletion whenSent;

        std::string_view head() const { return header ? header->text() : std::string_view(packet); }
    };
    void onResolve(const boost::system::error_code& error, const boost::asio::ip::tcp::resolver::results_type& found);
    void onConnect(const boost::system::error_code& error);
    void onTlsHandshake(const boost::system::error_code& error);
    void onWebSocketHandshake(const boost::system::error_code& error);
    void failOpening(Error error);

    void doRead();
    void onRead(const boost::system::error_code& error);
    void deliver(std::string_view message);
    void finishDelivery();

    void enqueue(Outgoing message);
    void doWrite();
    void onWrite(const boost::system::error_code& error);
    void dropQueuedWrites();

    void scheduleKeepAlive();
    void onKeepAliveTimer(const boost::system::error_code& error);
    /** Sends a WebSocket ping unless a packet is being written (the two take turns). */
    bool sendPing();
    struct Arrivals {
        std::uint64_t total = 0; ///< bytes read, and bytes waiting unread in the system's buffer
        bool waitUnread = false; ///< some wait unread
    };
    /** Whether anything came since arrivedBefore, or waits unread while a listener holds reading back. */
    bool heardSince(std::uint64_t arrivedBefore, const Arrivals& now) const;
    /** Closes the connection as dead: nothing came from the relay for silence. */
    void failAsSilent(std::chrono::milliseconds silence);
    /** Anything came from the relay: the waiting probe hears of it. */
    void noteHeard();
    /** What the relay has sent so far: the bytes read and those the system holds for us unread (one look). */
    Arrivals arrivals();

    void closeTransport();
    void reportClosed(const boost::system::error_code& error);
    std::vector<M2MRoutingSocketConnectorDelegate*> safeDelegates() const;

    const std::string deviceSerial;
    const std::string m_address;
    std::optional<ParsedUrl> m_url;
    boost::asio::ip::tcp::resolver m_resolver;
    boost::asio::steady_timer m_openingDeadline;
    boost::beast::websocket::stream<TlsStream> socket;
    std::vector<M2MRoutingSocketConnectorDelegate*> delegates; // not owned
    State m_state = State::Created;
    RelayOpeningTimes m_opening;

    boost::beast::flat_buffer m_readBuffer; // the message being delivered, kept while reading is suspended
    int m_suspensions = 0;
    int m_holds = 0;
    bool m_deliveryPending = false; // a delivered message waits for its suspensions and holds to end

    std::deque<Outgoing> m_writeQueue;
    bool m_writing = false;

    boost::asio::steady_timer m_keepAliveTimer;
    boost::asio::steady_timer m_aliveCheck; // checkAlive's deadline
    std::chrono::milliseconds m_quietBeforePing;
    std::chrono::milliseconds m_silenceLimit;
    std::chrono::steady_clock::time_point m_lastHeard; // when the relay last sent anything (or reading resumed)
    std::uint64_t m_bytesHeard = 0;                     // the TLS stream's count of bytes read at m_lastHeard
    bool m_pinging = false;                             // our ping is on its way
    bool m_pingedSinceHeard = false;                    // one ping per silence
    std::function<void()> m_onHeard;                    // a probe's, until anything comes
};

} // namespace vantrel
