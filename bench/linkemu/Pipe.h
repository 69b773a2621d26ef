#pragma once

#include "bench/linkemu/LinkDirection.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <deque>
#include <memory>
#include <vector>

namespace vantrel::bench {

/**
 * One direction of one proxied connection: reads what one end sends, holds each chunk until the link says it has
 * arrived, then writes it to the other end, in the order read. The end of the stream (the sender's FIN) crosses
 * the link the same way and becomes a shutdown of the sending side at the other end. A failure of either socket
 * closes both, which ends the pipe of the other direction as well.
 *
 * Runs on one single-threaded io_context; every handler holds shared_from_this(), and the pipe holds the sockets.
 */
class Pipe final : public std::enable_shared_from_this<Pipe> {
public:
    using Socket = boost::asio::ip::tcp::socket;
    using Clock = LinkDirection::Clock;

    /** Nothing read from `from` leaves before notBefore (the sender's side of a TCP handshake still under way). */
    Pipe(std::shared_ptr<Socket> from, std::shared_ptr<Socket> to, LinkDirection& link, std::size_t window,
         Clock::time_point notBefore);

    void start() { doRead(); }

private:
    struct Chunk {
        std::vector<char> bytes; ///< empty for the end of the stream
        Clock::time_point arrival;
    };

    void doRead();
    void onQueueRoom(const boost::system::error_code& error);
    void onRead(const boost::system::error_code& error, std::size_t size);
    void enqueue(std::vector<char> bytes);

    /** Writes what has arrived, or waits for the first chunk still on its way. */
    void deliver();
    void onDue(const boost::system::error_code& error);
    void onWritten(const boost::system::error_code& error, std::size_t chunks, std::size_t size);

    void breakBoth();

    std::shared_ptr<Socket> m_from;
    std::shared_ptr<Socket> m_to;
    LinkDirection& m_link;
    const std::size_t m_window;
    const Clock::time_point m_notBefore;
    boost::asio::steady_timer m_due;
    boost::asio::steady_timer m_queueRoom; ///< while the link's queue is full: when to read again
    std::vector<char> m_readBuffer;
    std::deque<Chunk> m_onTheLink;
    std::size_t m_bytesOnTheLink = 0;
    bool m_reading = false;
    bool m_waitingForRoom = false;
    bool m_writing = false;
    bool m_waiting = false;
    bool m_ended = false; ///< the sender's end of stream is read
};

} // namespace vantrel::bench
