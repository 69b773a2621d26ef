#include "ShellCore/TlsStream.h"

#include <boost/asio/ssl/error.hpp>
#include <openssl/err.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <sys/socket.h>

namespace vantrel {

struct TlsSocketSink {
    int socket = -1;                 ///< -1 once the stream is closed
    std::string* batch = nullptr;    ///< the records of the write under way, while it seals them
    std::string unsent;              ///< records the socket has not taken yet: they go before anything else
    std::size_t unsentPlaintext = 0; ///< what those records carry, reported once they are all sent
};

using boost::system::error_code;

namespace {

// The largest plaintext of one TLS record: gathering up to this much makes full-sized records.
constexpr std::size_t kRecordPayload = 16 * 1024;
// How much of the socket one read takes while a connection is busy (the buffer goes when it is idle).
constexpr std::size_t kReadAheadBytes = 64 * 1024;

TlsSocketSink& sinkOf(BIO* bio)
{
    return *static_cast<TlsSocketSink*>(BIO_get_data(bio));
}

int socketOf(BIO* bio)
{
    return sinkOf(bio).socket;
}

// OpenSSL's own socket layer writes with write(2), which raises SIGPIPE on a connection the peer has closed and
// would end the whole process. This one sends with MSG_NOSIGNAL; the error then comes back as EPIPE.
int socketWrite(BIO* bio, const char* data, std::size_t size, std::size_t* written)
{
    BIO_clear_retry_flags(bio);
    TlsSocketSink& sink = sinkOf(bio);
    if (sink.batch != nullptr || !sink.unsent.empty()) {
        // Sealed during a write (sent with its batch), or after records still owed (kept in order behind them).
        (sink.batch != nullptr ? *sink.batch : sink.unsent).append(data, size);
        *written = size;
        return 1;
    }
    const ssize_t sent = ::send(sink.socket, data, size, MSG_NOSIGNAL);
    if (sent < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            BIO_set_retry_write(bio);
        }
        return 0;
    }
    *written = static_cast<std::size_t>(sent);
    return 1;
}

int socketRead(BIO* bio, char* data, std::size_t size, std::size_t* read)
{
    BIO_clear_retry_flags(bio);
    const ssize_t received = ::recv(socketOf(bio), data, size, 0);
    if (received < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
            BIO_set_retry_read(bio);
        }
        return 0;
    }
    if (received == 0) {
        errno = 0; // the peer closed: an end of file, not a failure
        return 0;
    }
    *read = static_cast<std::size_t>(received);
    return 1;
}

long socketControl(BIO*, int command, long, void*)
{
    return command == BIO_CTRL_FLUSH ? 1 : 0;
}

const BIO_METHOD* quietSocketMethod()
{
    static BIO_METHOD* const method = [] {
        BIO_METHOD* made = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK | BIO_TYPE_DESCRIPTOR,
                                        "socket without SIGPIPE");
        BIO_meth_set_write_ex(made, socketWrite);
        BIO_meth_set_read_ex(made, socketRead);
        BIO_meth_set_ctrl(made, socketControl);
        return made;
    }();
    return method;
}

// The bytes for the next record, offset bytes into the pieces. A large piece is written from where it is; a small
// remainder followed by more pieces (a frame header, then its payload) is gathered with them into one block, so
// that it does not become a record of its own. The block is per thread: a retried write gathers again, from the
// caller's buffers, which stay put until the write completes.
std::pair<const void*, std::size_t> nextRecord(const boost::asio::const_buffer* pieces, std::size_t count,
                                               std::size_t offset)
{
    std::size_t index = 0;
    while (index < count && offset >= pieces[index].size()) {
        offset -= pieces[index].size();
        ++index;
    }
    if (index == count) {
        return {nullptr, 0};
    }
    const char* start = static_cast<const char*>(pieces[index].data()) + offset;
    const std::size_t left = pieces[index].size() - offset;
    if (left >= kRecordPayload || index + 1 == count) {
        return {start, std::min(left, kRecordPayload)};
    }
    thread_local std::array<char, kRecordPayload> block;
    std::size_t used = std::min(left, block.size());
    std::memcpy(block.data(), start, used);
    for (std::size_t next = index + 1; next < count && used < block.size(); ++next) {
        const std::size_t take = std::min(pieces[next].size(), block.size() - used);
        std::memcpy(block.data() + used, pieces[next].data(), take);
        used += take;
    }
    return {block.data(), used};
}

} // namespace

TlsStream::TlsStream(const executor_type& executor, SSL_CTX* context, Role role)
    : m_socket(executor)
    , m_sink(std::make_unique<TlsSocketSink>())
    , m_ssl(SSL_new(context), &SSL_free)
{
    if (!m_ssl) {
        throw std::bad_alloc();
    }
    if (role == Role::Client) {
        SSL_set_connect_state(m_ssl.get());
    } else {
        SSL_set_accept_state(m_ssl.get());
    }
    // Writes may be retried from another buffer with the same bytes, and may complete a record at a time;
    // record buffers are returned to the allocator whenever they are empty.
    SSL_set_mode(m_ssl.get(),
                 SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
    // Read whatever the socket has, up to several records at once, not one record header and then its body.
    SSL_set_read_ahead(m_ssl.get(), 1);
    SSL_set_default_read_buffer_len(m_ssl.get(), kReadAheadBytes);
}

TlsStream::~TlsStream() = default;

TlsStream::Attempt TlsStream::socketReady()
{
    Attempt attempt;
    if (!m_socket.is_open()) {
        // Closed: the descriptor's number may already belong to another connection, never touch it again.
        attempt.error = boost::asio::error::bad_descriptor;
        return attempt;
    }
    if (m_socketPrepared) {
        return attempt;
    }
    m_socket.non_blocking(true, attempt.error);
    BIO* bio = attempt.error ? nullptr : BIO_new(quietSocketMethod());
    if (bio == nullptr) {
        attempt.error = attempt.error ? attempt.error : error_code(boost::asio::error::no_memory);
        return attempt;
    }
    m_sink->socket = m_socket.native_handle();
    BIO_set_data(bio, m_sink.get());
    BIO_set_init(bio, 1);
    SSL_set_bio(m_ssl.get(), bio, bio); // the connection owns the BIO from here
    m_socketPrepared = true;
    return attempt;
}

TlsStream::Attempt TlsStream::handshakeOnce()
{
    if (Attempt prepared = socketReady(); prepared.error) {
        return prepared;
    }
    ERR_clear_error();
    const int result = SSL_do_handshake(m_ssl.get());
    return outcomeOf(result, 0);
}

TlsStream::Attempt TlsStream::readOnce(void* data, std::size_t size)
{
    if (size == 0) {
        return {};
    }
    if (Attempt prepared = socketReady(); prepared.error) {
        return prepared;
    }
    // Take every record already at hand, not just one: fewer operations for the layers above.
    auto* bytes = static_cast<char*>(data);
    std::size_t total = 0;
    for (;;) {
        ERR_clear_error();
        std::size_t read = 0;
        const int result = SSL_read_ex(m_ssl.get(), bytes + total, size - total, &read);
        if (result == 1) {
            total += read;
            if (total < size) {
                continue;
            }
        }
        if (total > 0) {
            m_bytesReceived += total;
            Attempt done;
            done.transferred = total; // a failure after these bytes shows again on the next read
            return done;
        }
        return outcomeOf(result, read);
    }
}

TlsStream::Attempt TlsStream::writeOnce(const Pieces& pieces, std::size_t count)
{
    if (Attempt prepared = socketReady(); prepared.error) {
        return prepared;
    }
    if (!m_sink->unsent.empty()) {
        // The records of the last attempt at these bytes, which the socket did not take whole.
        std::string owed = std::move(m_sink->unsent);
        m_sink->unsent.clear();
        return sendSealed(owed.data(), owed.size(), std::exchange(m_sink->unsentPlaintext, 0));
    }
    // Seal record after record into one batch (the sink never refuses them), then send the batch at once.
    thread_local std::string batch;
    batch.clear();
    m_sink->batch = &batch;
    std::size_t total = 0;
    int failure = 1;
    for (std::size_t records = 0; records < kRecordsPerSend; ++records) {
        const auto [data, size] = nextRecord(pieces.data(), count, total);
        if (size == 0) {
            break;
        }
        ERR_clear_error();
        std::size_t written = 0;
        failure = SSL_write_ex(m_ssl.get(), data, size, &written);
        if (failure != 1) {
            break;
        }
        total += written;
    }
    m_sink->batch = nullptr;
    Attempt sent = sendSealed(batch.data(), batch.size(), total);
    if (total == 0 && !sent.error && failure != 1) {
        return outcomeOf(failure, 0); // nothing sealed: the failure itself (an alert it made has gone out)
    }
    return sent;
}

TlsStream::Attempt TlsStream::sendSealed(const char* data, std::size_t size, std::size_t plaintext)
{
    Attempt attempt;
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t result = ::send(m_sink->socket, data + sent, size - sent, MSG_NOSIGNAL);
        if (result >= 0) {
            sent += static_cast<std::size_t>(result);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            attempt.error = error_code(errno, boost::system::system_category());
            return attempt;
        }
        // The socket is full: the rest waits, and the write completes once it has gone.
        m_sink->unsent.assign(data + sent, size - sent);
        m_sink->unsentPlaintext = plaintext;
        attempt.status = Attempt::Status::WantWrite;
        return attempt;
    }
    attempt.transferred = plaintext;
    return attempt;
}

TlsStream::Attempt TlsStream::outcomeOf(int result, std::size_t transferred)
{
    Attempt attempt;
    if (result == 1) {
        attempt.transferred = transferred;
        return attempt;
    }
    switch (SSL_get_error(m_ssl.get(), result)) {
    case SSL_ERROR_WANT_READ:
        attempt.status = Attempt::Status::WantRead;
        break;
    case SSL_ERROR_WANT_WRITE:
        attempt.status = Attempt::Status::WantWrite;
        break;
    case SSL_ERROR_ZERO_RETURN:
        attempt.error = boost::asio::error::eof;
        break;
    case SSL_ERROR_SYSCALL:
        attempt.error = errno != 0 ? error_code(errno, boost::system::system_category())
                                   : error_code(boost::asio::ssl::error::stream_truncated);
        break;
    default: {
        const unsigned long reason = ERR_get_error();
        if (ERR_GET_REASON(reason) == SSL_R_UNEXPECTED_EOF_WHILE_READING) {
            attempt.error = boost::asio::ssl::error::stream_truncated;
        } else {
            attempt.error = error_code(static_cast<int>(reason), boost::asio::error::get_ssl_category());
        }
        break;
    }
    }
    return attempt;
}

void TlsStream::shutdownAndClose()
{
    if (!m_socket.is_open()) {
        return;
    }
    if (m_socketPrepared) {
        ERR_clear_error();
        SSL_shutdown(m_ssl.get()); // non-blocking: sends the close notification if the socket takes it now
        m_sink->socket = -1;
        m_sink->unsent.clear();
    }
    error_code ignored;
    m_socket.shutdown(Socket::shutdown_both, ignored);
    m_socket.close(ignored);
}

void beast_close_socket(TlsStream& stream)
{
    stream.shutdownAndClose();
}

void teardown(boost::beast::role_type, TlsStream& stream, boost::system::error_code& error)
{
    error = {};
    stream.shutdownAndClose();
}

} // namespace vantrel
