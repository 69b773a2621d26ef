/*
 * Moves bytes one way, from m_from to m_to, through a shared LinkDirection. doRead reads chunks
 * while the window and the shared queue allow it. enqueue stamps each chunk with its arrival time
 * and keeps the chunks in order in m_onTheLink. deliver writes whatever has arrived, or waits on
 * m_due for the front chunk. The flags m_reading, m_writing, m_waiting and m_waitingForRoom keep
 * at most one operation of each kind pending, so every handler can simply call doRead or deliver
 * again. Each handler captures shared_from_this, which keeps the pipe alive while anything is
 * pending.
 */
#include "bench/linkemu/Pipe.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>

namespace vantrel::bench {

namespace asio = boost::asio;
using boost::system::error_code;

namespace {

// Arrived chunks written with one system call, at most.
constexpr std::size_t kMostPerWrite = 256 * 1024;

} // namespace

Pipe::Pipe(std::shared_ptr<Socket> from, std::shared_ptr<Socket> to, LinkDirection& link, std::size_t window,
           Clock::time_point notBefore)
    : m_from(std::move(from))
    , m_to(std::move(to))
    , m_link(link)
    , m_window(window)
    , m_notBefore(notBefore)
    , m_due(m_to->get_executor())
    , m_queueRoom(m_to->get_executor())
{
}

void Pipe::doRead()
{
    if (m_reading || m_waitingForRoom || m_ended || m_bytesOnTheLink >= m_window) {
        return;
    }
    if (m_link.queueFull(Clock::now())) {
        m_waitingForRoom = true;
        m_queueRoom.expires_at(m_link.queueHasRoomAt());
        m_queueRoom.async_wait([self = shared_from_this()](const error_code& error) { self->onQueueRoom(error); });
        return;
    }
    m_reading = true;
    // The read is capped by what is left of the window. For example, with a 4 MiB window and 4 MiB
    // minus 10 KiB already on the link, the read is 10 KiB; otherwise it is kChunk.
    m_readBuffer.resize(std::min(LinkDirection::kChunk, m_window - m_bytesOnTheLink));
    m_from->async_read_some(
        asio::buffer(m_readBuffer),
        [self = shared_from_this()](const error_code& error, std::size_t size) { self->onRead(error, size); });
}

void Pipe::onQueueRoom(const error_code& error)
{
    m_waitingForRoom = false;
    if (!error) {
        doRead();
    }
}

void Pipe::onRead(const error_code& error, std::size_t size)
{
    m_reading = false;
    if (error == asio::error::eof) {
        // The empty chunk marks the end of the stream and travels behind the earlier data with the
        // same delay; deliver turns it into a send shutdown once it arrives.
        m_ended = true;
        enqueue({});
        return;
    }
    if (error) {
        breakBoth();
        return;
    }
    enqueue(std::vector<char>(m_readBuffer.begin(), m_readBuffer.begin() + static_cast<std::ptrdiff_t>(size)));
    doRead();
}

void Pipe::enqueue(std::vector<char> bytes)
{
    // No chunk is treated as sent before m_notBefore, even if it was read earlier.
    auto arrival = m_link.arrivalOf(bytes.size(), std::max(Clock::now(), m_notBefore));
    if (!m_onTheLink.empty()) {
        arrival = std::max(arrival, m_onTheLink.back().arrival); // jitter never reorders a stream
    }
    m_bytesOnTheLink += bytes.size();
    m_onTheLink.push_back({std::move(bytes), arrival});
    deliver();
}

void Pipe::deliver()
{
    if (m_writing || m_waiting || m_onTheLink.empty()) {
        return;
    }
    const auto now = Clock::now();
    const Chunk& first = m_onTheLink.front();
    if (first.arrival > now) {
        m_waiting = true;
        m_due.expires_at(first.arrival);
        m_due.async_wait([self = shared_from_this()](const error_code& error) { self->onDue(error); });
        return;
    }
    if (first.bytes.empty()) {
        error_code ignored;
        m_to->shutdown(Socket::shutdown_send, ignored);
        m_onTheLink.pop_front();
        return;
    }
    std::vector<asio::const_buffer> arrived;
    std::size_t size = 0;
    for (const Chunk& chunk : m_onTheLink) {
        // Gathering stops at the first chunk not yet due, at the end marker, or once 256 KiB have
        // been gathered. The size check comes before each chunk is added, so one write can exceed
        // kMostPerWrite by up to one chunk.
        if (chunk.arrival > now || chunk.bytes.empty() || size >= kMostPerWrite) {
            break;
        }
        arrived.push_back(asio::buffer(chunk.bytes));
        size += chunk.bytes.size();
    }
    m_writing = true;
    asio::async_write(*m_to, arrived,
                      [self = shared_from_this(), chunks = arrived.size()](
                          const error_code& error, std::size_t written) { self->onWritten(error, chunks, written); });
}

void Pipe::onDue(const error_code& error)
{
    m_waiting = false;
    if (!error) {
        deliver();
    }
}

void Pipe::onWritten(const error_code& error, std::size_t chunks, std::size_t size)
{
    m_writing = false;
    if (error) {
        breakBoth();
        return;
    }
    // Chunks are removed only after the write completes, because the buffers point into them.
    // Lowering m_bytesOnTheLink frees window, so doRead can resume.
    m_onTheLink.erase(m_onTheLink.begin(), m_onTheLink.begin() + static_cast<std::ptrdiff_t>(chunks));
    m_bytesOnTheLink -= size;
    deliver();
    doRead();
}

void Pipe::breakBoth()
{
    // The chunks stay: a write that completed meanwhile may still have its handler queued, which takes its chunks
    // off the front.
    m_due.cancel();
    m_queueRoom.cancel();
    error_code ignored;
    m_from->close(ignored);
    m_to->close(ignored);
}

} // namespace vantrel::bench
