#pragma once

#include "core/base/Result.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel {
struct ParsedUrl;
}

namespace vantrel::http {

inline constexpr std::chrono::milliseconds kDefaultTimeout = std::chrono::seconds(30);
inline constexpr std::size_t kMaxResponseBody = 16 * 1024 * 1024;
/**
 * A kept connection unused for this long is closed: a server keeps idle connections about as long, and one that a
 * network change cut off answers nothing, so it is not held longer than this either.
 */
inline constexpr std::chrono::milliseconds kKeptConnectionIdleLimit = std::chrono::seconds(20);

/** One HTTPS request. */
struct Request {
    std::string method = "GET";
    std::string url; ///< absolute "https://" address
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::string> body;
    std::chrono::milliseconds timeout = kDefaultTimeout; ///< for the whole exchange
};

/** An answer, whatever its status. */
struct Response {
    unsigned status = 0;
    std::string contentType; ///< the media type without parameters, lower case; empty when none was sent
    std::string body;
};

class Connection;
class Exchange;

/**
 * An HTTPS client with its own network thread; an exchange may also run on a caller's own event loop, which spares
 * a latency-bound caller the trips between threads. Connections are kept alive and reused per loop and host (a few
 * per host, so requests to one host are not serialised behind a slow one); a kept connection that the server
 * closes is closed here too, as is one unused for kKeptConnectionIdleLimit, and one it closes while a request goes
 * out is replaced transparently, except that a
 * request that may have reached the server is repeated only when its method is idempotent (a POST or PATCH then
 * fails with kConnectionLost). Certificates and host names are always verified. Every exchange has a deadline and
 * a cap on the answer's size. Failures are Error values of domain "vantrel.network" (core/NetworkError.h).
 * Thread-safe.
 */
class Client {
public:
    using Completion = std::function<void(Result<Response>)>;

    explicit Client(std::shared_ptr<boost::asio::ssl::context> tls);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    /** The client of the process, trusting the system's certificates and $VANTREL_CA_FILE. */
    static Client& shared();

    /**
     * Starts the exchange. The completion runs exactly once, on the client's network thread, with the answer
     * (any status) or the failure. The returned handle may cancel the exchange.
     */
    std::shared_ptr<Exchange> send(Request request, Completion completion);

    /**
     * The same on loop, an executor of an io_context run by one thread: the exchange, its connection and the
     * completion all stay there.
     */
    std::shared_ptr<Exchange> send(Request request, const boost::asio::any_io_executor& loop, Completion completion);

    /** Cancels an exchange; it completes with the cancelled error unless it has completed already. */
    void cancel(const std::shared_ptr<Exchange>& exchange);

    /**
     * Keeps a connection to url's host open on loop, ready for requests expected there until the time: one is
     * opened now (resolved, connected, its TLS handshake made) unless one is kept or being opened, and one closed
     * for being idle is replaced until then. Spares the first request its TCP and TLS round trips. Safe from any
     * thread; a failure to open is left to the request, which tries on its own.
     */
    void keepConnectionReady(const std::string& url, const boost::asio::any_io_executor& loop,
                             std::chrono::steady_clock::time_point until);
    /** The same on the client's network thread, where send() without a loop runs. */
    void keepConnectionReady(const std::string& url, std::chrono::steady_clock::time_point until);

    /**
     * Closes the kept connections of every loop instead of reusing them: after a network change they may be dead
     * without having been closed, and a request sent on one would wait for its deadline. Safe from any thread;
     * each loop lets go of its kept connections at its next request or within kKeptConnectionIdleLimit.
     */
    void forgetKeptConnections() { ++m_keptGeneration; }
    /** Replaces kKeptConnectionIdleLimit for the connections kept from now on (tests shorten it). */
    void setKeptConnectionIdleLimit(std::chrono::milliseconds limit) { m_keptIdleLimit = limit; }

    /** How many TLS connections the client has opened so far (kept-alive ones are reused, not counted again). */
    std::size_t connectionsOpened() const { return m_connectionsOpened.load(); }

private:
    friend class Exchange;

    /** A connection to url's host on loop, not opened yet, counted in connectionsOpened(). */
    std::shared_ptr<Connection> newConnection(const ParsedUrl& url, const boost::asio::any_io_executor& loop);
    void openAhead(const ParsedUrl& url, const boost::asio::any_io_executor& loop);

    boost::asio::io_context m_context;
    std::shared_ptr<boost::asio::ssl::context> m_tls;
    std::atomic<std::size_t> m_connectionsOpened{0};
    std::atomic<std::uint64_t> m_keptGeneration{0}; ///< kept connections of an older generation are not reused
    std::atomic<std::chrono::milliseconds> m_keptIdleLimit{kKeptConnectionIdleLimit};
    std::thread m_thread;
};

} // namespace vantrel::http
