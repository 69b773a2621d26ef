/*
 * A test TCP client on IPv4 loopback. connect() retries until a deadline. Each send or receive
 * turns its relative deadline into one absolute stopAt. It then alternates waitUntil, a poll, with
 * a MSG_DONTWAIT call, so a silent peer ends in false or nullopt instead of blocking.
 * freeLoopbackPort asks the kernel for an unused port number.
 */
#include "tests/support/LoopbackClient.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace vantrel::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Returns -1 when the connect fails; the socket is blocking here, so the call returns only once
// the handshake succeeds or fails.
int connectOnce(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    // Disables Nagle's algorithm so small test messages leave at once instead of waiting to be
    // coalesced.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

} // namespace

std::optional<LoopbackClient> LoopbackClient::connect(std::uint16_t port, Deadline deadline)
{
    // Even a zero deadline makes one attempt before giving up.
    const auto stopAt = Clock::now() + deadline;
    for (;;) {
        if (const int fd = connectOnce(port); fd >= 0) {
            return LoopbackClient(fd);
        }
        if (Clock::now() >= stopAt) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

LoopbackClient::LoopbackClient(int fd)
    : m_fd(fd)
{
}

// The poll timeout is recomputed from stopAt every round, so an EINTR does not stretch the total
// wait; under 1 ms left counts as expired, e.g. 800 µs truncates to 0.
bool LoopbackClient::waitUntil(short events, Clock::time_point stopAt)
{
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(stopAt - Clock::now()).count();
        if (left <= 0) {
            return false;
        }
        pollfd entry{m_fd.get(), events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left));
        if (ready > 0) {
            return true;
        }
        // POLLERR and POLLHUP count as ready, so callers learn of a dead peer from the following
        // send or recv.
        if (ready < 0 && errno != EINTR) {
            return false;
        }
    }
}

bool LoopbackClient::send(std::string_view bytes, Deadline deadline)
{
    const auto stopAt = Clock::now() + deadline;
    while (!bytes.empty()) {
        if (!waitUntil(POLLOUT, stopAt)) {
            return false;
        }
        // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE; MSG_DONTWAIT
        // stops a nearly full buffer from blocking past the deadline.
        const ssize_t sent = ::send(m_fd.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        // A partial write only shortens what is left, and the loop waits for room again.
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

std::size_t LoopbackClient::sendWithoutWaiting(std::string_view bytes)
{
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t sent = ::send(m_fd.get(), bytes.data() + total, bytes.size() - total, MSG_NOSIGNAL | MSG_DONTWAIT);
        // Stops at the first full buffer (EAGAIN) or error; e.g. 100000 bytes offered to a buffer
        // taking 65536 returns 65536.
        if (sent <= 0) {
            break;
        }
        total += static_cast<std::size_t>(sent);
    }
    return total;
}

bool LoopbackClient::waitUntilWritable(Deadline deadline)
{
    return waitUntil(POLLOUT, Clock::now() + deadline);
}

// The kernel may adjust the value (Linux doubles it); it must be set before data arrives to shape
// the window the peer sees.
void LoopbackClient::limitReceiveBuffer(int bytes)
{
    ::setsockopt(m_fd.get(), SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

std::optional<std::string> LoopbackClient::receive(std::size_t size, Deadline deadline)
{
    const auto stopAt = Clock::now() + deadline;
    std::string bytes;
    // Filled in place; size 0 returns an empty string at once without polling.
    bytes.resize(size);
    std::size_t received = 0;
    while (received < size) {
        if (!waitUntil(POLLIN, stopAt)) {
            return std::nullopt;
        }
        const ssize_t count = ::recv(m_fd.get(), bytes.data() + received, size - received, MSG_DONTWAIT);
        if (count < 0 && (errno == EAGAIN || errno == EINTR)) {
            continue;
        }
        // Zero is an orderly close before size bytes came, so the partial read is dropped.
        if (count <= 0) {
            return std::nullopt;
        }
        received += static_cast<std::size_t>(count);
    }
    return bytes;
}

std::optional<std::string> LoopbackClient::receiveLine(Deadline deadline)
{
    const auto stopAt = Clock::now() + deadline;
    std::string line;
    // One byte at a time, so nothing past the line feed is consumed; each byte gets whatever
    // remains of the single overall deadline.
    while (line.empty() || line.back() != '\n') {
        const auto left = std::chrono::duration_cast<Deadline>(stopAt - Clock::now());
        auto next = receive(1, left);
        if (!next) {
            return std::nullopt;
        }
        line += *next;
    }
    return line;
}

bool LoopbackClient::waitForClose(Deadline deadline)
{
    const auto stopAt = Clock::now() + deadline;
    // Data still in flight is read and discarded; only end of stream or a hard error such as a
    // reset counts as closed.
    char sink[65536];
    for (;;) {
        if (!waitUntil(POLLIN, stopAt)) {
            return false;
        }
        const ssize_t count = ::recv(m_fd.get(), sink, sizeof sink, MSG_DONTWAIT);
        if (count == 0 || (count < 0 && errno != EAGAIN && errno != EINTR)) {
            return true;
        }
    }
}

// Sends end of stream to the peer while receiving stays open.
void LoopbackClient::shutdownSending()
{
    ::shutdown(m_fd.get(), SHUT_WR);
}

// Binds port 0 on the IPv6 wildcard, which on a dual-stack host also covers IPv4. It reads the
// number the kernel chose and closes the socket. Another process can take the port before the
// caller binds it.
std::uint16_t freeLoopbackPort()
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin6_port);
}

} // namespace vantrel::testing
