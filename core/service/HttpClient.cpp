#include "core/service/HttpClient.h"

#include "core/service/NetworkError.h"
#include "core/service/TlsClient.h"
#include "core/service/Url.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl/ssl_stream.hpp>

#include <algorithm>
#include <cctype>
#include <map>

namespace vantrel::http {

namespace asio = boost::asio;
namespace beast = boost::beast;
using tcp = asio::ip::tcp;
using boost::system::error_code;

namespace {

constexpr std::size_t kIdleConnectionsPerHost = 4;
constexpr std::uint32_t kMaxHeaderBytes = 64 * 1024;

std::string mediaTypeOf(std::string_view contentType)
{
    std::string type(contentType.substr(0, contentType.find(';')));
    type.erase(std::remove_if(type.begin(), type.end(), [](unsigned char c) { return std::isspace(c); }), type.end());
    std::transform(type.begin(), type.end(), type.begin(), [](unsigned char c) { return std::tolower(c); });
    return type;
}

std::string hostKeyOf(const ParsedUrl& url)
{
    return url.host + ":" + std::to_string(url.port);
}

// Errors that mean the server had closed a kept-alive connection before our request reached it.
bool closedByServer(const error_code& error)
{
    return error == beast::http::error::end_of_stream || error == asio::error::eof
        || error == asio::error::connection_reset || error == asio::error::broken_pipe
        || error == asio::ssl::error::stream_truncated;
}

// Methods whose repetition does the server no more than doing them once.
bool isIdempotent(std::string_view method)
{
    return method == "GET" || method == "HEAD" || method == "OPTIONS" || method == "PUT" || method == "DELETE";
}

Error connectError(const error_code& error)
{
    if (error == asio::error::host_not_found || error == asio::error::host_not_found_try_again) {
        return networkError(NetworkError::kCannotFindHost, "The server could not be found: " + error.message());
    }
    if (error == asio::error::network_unreachable || error == asio::error::network_down) {
        return networkError(NetworkError::kNotConnectedToInternet, "The network is not reachable: " + error.message());
    }
    return networkError(NetworkError::kCannotConnectToHost, "Could not connect to the server: " + error.message());
}

Error readError(const error_code& error)
{
    if (error == beast::http::error::body_limit) {
        return networkError(NetworkError::kResponseTooLarge, "The server's answer is too large");
    }
    if (error.category() == beast::http::make_error_code(beast::http::error::bad_version).category()
        && error != beast::http::error::end_of_stream) {
        return networkError(NetworkError::kBadServerResponse, "The server's answer is not valid HTTP: " + error.message());
    }
    return networkError(NetworkError::kConnectionLost, "The connection to the server was lost: " + error.message());
}

} // namespace

/**
 * One TLS connection to a host, kept alive between exchanges. Used by one exchange at a time, on the loop it was
 * opened on.
 */
class Connection : public std::enable_shared_from_this<Connection> {
public:
    using Opened = std::function<void(std::optional<Error>)>;

    Connection(const asio::any_io_executor& loop, asio::ssl::context& tls, std::string poolKey)
        : stream(loop, tls)
        , hostKey(std::move(poolKey))
        , timer(loop)
        , m_resolver(loop)
    {
    }

    tcp::socket& socket() { return beast::get_lowest_layer(stream).socket(); }

    /** Resolves the host, connects and shakes hands (verifying the certificate and the name); then opened. */
    void open(const ParsedUrl& url, Opened opened)
    {
        m_host = url.host;
        m_opened = std::move(opened);
        m_resolver.async_resolve(url.host, std::to_string(url.port),
                                 [self = shared_from_this()](const error_code& error,
                                                             const tcp::resolver::results_type& found) {
                                     self->onResolve(error, found);
                                 });
    }

    /** Stops what it is doing (its handlers then see an error) and closes the socket. */
    void close()
    {
        m_resolver.cancel();
        error_code ignored;
        socket().close(ignored);
    }

    /**
     * Whether the server has neither closed this idle connection nor said anything on it but TLS's own messages
     * (the session tickets it may send after the handshake, which are taken in here). A server closes idle
     * connections after a while (sending its TLS goodbye, then FIN); a request written to such a connection is
     * lost, and one that may not be repeated (a POST) would fail. Reads what has arrived, without waiting.
     */
    bool serverStillListens()
    {
        error_code error;
        socket().non_blocking(true, error);
        char byte = 0;
        stream.read_some(asio::buffer(&byte, 1), error);
        error_code ignored;
        socket().non_blocking(false, ignored);
        return error == asio::error::would_block;
    }

    beast::ssl_stream<beast::tcp_stream> stream;
    beast::flat_buffer buffer;
    const std::string hostKey; ///< "host:port" of the pool this connection belongs to
    bool wasKept = false;       ///< it waited in the pool before its exchange: the server may have closed it since
    std::uint64_t generation = 0; ///< the client's kept-connection generation when it was kept
    asio::steady_timer timer;   ///< while kept: closes it after the idle limit; while opened ahead: its deadline

private:
    void onResolve(const error_code& error, const tcp::resolver::results_type& found)
    {
        if (error) {
            done(connectError(error));
            return;
        }
        beast::get_lowest_layer(stream).async_connect(
            found, [self = shared_from_this()](const error_code& failure, const auto&) { self->onConnect(failure); });
    }

    void onConnect(const error_code& error)
    {
        if (error) {
            done(connectError(error));
            return;
        }
        error_code ignored;
        socket().set_option(tcp::no_delay(true), ignored);
        if (const error_code hostError = tls::expectHost(stream.native_handle(), m_host)) {
            done(tls::handshakeError(hostError, nullptr));
            return;
        }
        stream.async_handshake(asio::ssl::stream_base::client, [self = shared_from_this()](const error_code& failure) {
            self->done(failure ? std::optional(tls::handshakeError(failure, self->stream.native_handle()))
                               : std::nullopt);
        });
    }

    void done(std::optional<Error> failure)
    {
        const Opened opened = std::move(m_opened);
        m_opened = nullptr;
        if (opened) {
            opened(std::move(failure));
        }
    }

    tcp::resolver m_resolver;
    std::string m_host;
    Opened m_opened;
};

namespace {

/**
 * The kept-alive connections of one event loop, by host, and the hosts a connection is wanted ready to. Belongs to
 * the loop's io_context, so that the connections go with the loop, and is touched only from the loop's thread.
 */
class IdleConnections : public asio::execution_context::service {
public:
    using key_type = IdleConnections;
    static inline asio::execution_context::id id;
    using Clock = std::chrono::steady_clock;
    /** Opens a connection to the host ahead of its requests and hands it to openedAhead() (null when it failed). */
    using Opener = std::function<void()>;

    explicit IdleConnections(asio::execution_context& context)
        : service(context)
    {
    }

    static IdleConnections& of(const asio::any_io_executor& loop)
    {
        return asio::use_service<IdleConnections>(asio::query(loop, asio::execution::context));
    }

    /** A kept connection to the host, of the generation or later, that the server still holds open, or null. */
    std::shared_ptr<Connection> take(const std::string& hostKey, std::uint64_t generation)
    {
        auto found = m_idle.find(hostKey);
        if (found == m_idle.end()) {
            return nullptr;
        }
        auto& idle = found->second;
        while (!idle.empty()) {
            auto connection = std::move(idle.back());
            idle.pop_back();
            connection->socket().cancel(); // the watches below
            connection->timer.cancel();
            if (connection->generation >= generation && connection->serverStillListens()) {
                return connection;
            }
            connection->close();
        }
        return nullptr;
    }

    /**
     * Keeps the connection for the next request to its host, watching it meanwhile: a server closes the kept
     * connections it no longer wants (after its idle timeout), and ours then closes at once rather than hold a
     * descriptor until the next request finds it closed. One that nobody uses for the idle limit is closed as
     * well, and replaced while a connection to its host is wanted.
     */
    void keep(std::shared_ptr<Connection> connection, std::uint64_t generation, std::chrono::milliseconds idleLimit)
    {
        auto& idle = m_idle[connection->hostKey];
        if (idle.size() >= kIdleConnectionsPerHost) {
            connection->close();
            return;
        }
        connection->wasKept = true;
        watch(connection);
        connection->generation = generation;
        connection->timer.expires_after(idleLimit);
        connection->timer.async_wait([this, watched = std::weak_ptr(connection)](const error_code& error) {
            if (error) {
                return;
            }
            if (const auto expired = watched.lock()) {
                forget(expired);
                openIfWanted(expired->hostKey);
            }
        });
        idle.push_back(std::move(connection));
    }

    /**
     * A connection to the host is wanted ready until the time: one is opened now unless one of the generation or
     * later is kept or one is being opened, and one that the idle limit closes before then is replaced.
     */
    void want(const std::string& hostKey, Clock::time_point until, std::uint64_t generation, Opener opener)
    {
        auto& wanted = m_wanted[hostKey];
        wanted.until = std::max(wanted.until, until);
        wanted.generation = std::max(wanted.generation, generation);
        wanted.opener = std::move(opener);
        openUnlessHeld(hostKey, wanted);
    }

    /** The end of an opening that want() started: the connection, or null when it could not be opened. */
    void openedAhead(const std::string& hostKey, std::shared_ptr<Connection> connection, std::uint64_t generation,
                     std::chrono::milliseconds idleLimit)
    {
        m_wanted[hostKey].opening = false;
        if (connection) {
            keep(std::move(connection), generation, idleLimit);
        }
    }

private:
    struct Wanted {
        Clock::time_point until;
        std::uint64_t generation = 0; ///< kept connections of an older one are not reused, so do not count
        Opener opener;
        bool opening = false;
    };

    // Waits for the server to close the kept connection or speak on it; TLS's own messages are taken in.
    void watch(const std::shared_ptr<Connection>& connection)
    {
        connection->socket().async_wait(tcp::socket::wait_read,
                                        [this, watched = std::weak_ptr(connection)](const error_code& error) {
                                            const auto spoken = watched.lock();
                                            if (error == asio::error::operation_aborted || !spoken) {
                                                return;
                                            }
                                            if (!error && spoken->serverStillListens()) {
                                                watch(spoken);
                                            } else {
                                                forget(spoken);
                                            }
                                        });
    }

    // Closes a kept connection the server has closed or spoken on; one taken meanwhile is not this pool's.
    void forget(const std::shared_ptr<Connection>& connection)
    {
        if (!connection) {
            return;
        }
        auto& idle = m_idle[connection->hostKey];
        const auto found = std::find(idle.begin(), idle.end(), connection);
        if (found != idle.end()) {
            idle.erase(found);
            connection->close();
        }
    }

    // A kept connection reached the idle limit: while its host is wanted, a fresh one takes its place (one the
    // server closed is not replaced: the next request opens one if the server takes any).
    void openIfWanted(const std::string& hostKey)
    {
        const auto wanted = m_wanted.find(hostKey);
        if (wanted == m_wanted.end()) {
            return;
        }
        if (Clock::now() >= wanted->second.until) {
            m_wanted.erase(wanted);
            return;
        }
        openUnlessHeld(hostKey, wanted->second);
    }

    void openUnlessHeld(const std::string& hostKey, Wanted& wanted)
    {
        const auto& idle = m_idle[hostKey];
        const bool held = std::any_of(idle.begin(), idle.end(), [&wanted](const auto& connection) {
            return connection->generation >= wanted.generation;
        });
        if (held || wanted.opening) {
            return;
        }
        wanted.opening = true;
        wanted.opener();
    }

    // The loop is going away: its sockets go first, while its reactor still runs.
    void shutdown() override
    {
        m_idle.clear();
        m_wanted.clear();
    }

    std::map<std::string, std::vector<std::shared_ptr<Connection>>> m_idle;
    std::map<std::string, Wanted> m_wanted;
};

} // namespace

/** One request and its answer, from resolving the host to handing over the response. */
class Exchange : public std::enable_shared_from_this<Exchange> {
public:
    Exchange(Client& client, const asio::any_io_executor& loop, Request request, Client::Completion completion)
        : m_client(client)
        , m_loop(loop)
        , m_request(std::move(request))
        , m_completion(std::move(completion))
        , m_deadline(loop)
    {
    }

    const asio::any_io_executor& loop() const { return m_loop; }

    void start()
    {
        auto url = parseUrl(m_request.url);
        if (!url) {
            finish(url.error());
            return;
        }
        m_url = std::move(url).value();
        if (m_url.scheme != "https") {
            finish(networkError(NetworkError::kUnsupportedUrl, "Only https addresses are supported: " + m_request.url));
            return;
        }
        m_deadline.expires_after(m_request.timeout);
        m_deadline.async_wait([self = shared_from_this()](const error_code& error) { self->onDeadline(error); });
        buildHttpRequest();
        m_connection = IdleConnections::of(m_loop).take(hostKeyOf(m_url), m_client.m_keptGeneration.load());
        if (m_connection) {
            write();
        } else {
            connectNew();
        }
    }

    void cancel()
    {
        if (!m_done) {
            stopNetwork();
            finish(networkError(NetworkError::kCancelled, "The request was cancelled"));
        }
    }

private:
    void buildHttpRequest()
    {
        m_httpRequest.method_string(m_request.method);
        m_httpRequest.target(m_url.target);
        m_httpRequest.version(11);
        m_httpRequest.set(beast::http::field::host, m_url.hostHeader());
        for (const auto& [name, value] : m_request.headers) {
            m_httpRequest.set(name, value);
        }
        if (m_request.body) {
            m_httpRequest.body() = *m_request.body;
        }
        m_httpRequest.keep_alive(true);
        m_httpRequest.prepare_payload();
    }

    void connectNew()
    {
        m_connection = m_client.newConnection(m_url, m_loop);
        // Held weakly: the connection holds this completion, and the deadline's wait holds the exchange.
        m_connection->open(m_url, [weak = weak_from_this()](std::optional<Error> failure) {
            const auto self = weak.lock();
            if (!self || self->m_done) {
                return;
            }
            if (failure) {
                self->finish(std::move(*failure));
            } else {
                self->write();
            }
        });
    }

    void write()
    {
        beast::http::async_write(m_connection->stream, m_httpRequest,
                                 [self = shared_from_this()](const error_code& error, std::size_t written) {
                                     self->onWrite(error, written);
                                 });
    }

    void onWrite(const error_code& error, std::size_t written)
    {
        if (m_done) {
            return;
        }
        if (error) {
            retryOrFail(error, written == 0);
            return;
        }
        m_parser.emplace();
        m_parser->body_limit(kMaxResponseBody);
        m_parser->header_limit(kMaxHeaderBytes);
        beast::http::async_read(m_connection->stream, m_connection->buffer, *m_parser,
                                [self = shared_from_this()](const error_code& readFailure, std::size_t) {
                                    self->onRead(readFailure);
                                });
    }

    void onRead(const error_code& error)
    {
        if (m_done) {
            return;
        }
        if (error) {
            if (m_parser->got_some()) {
                m_connection->close();
                finish(readError(error));
            } else {
                retryOrFail(error, false);
            }
            return;
        }
        auto message = m_parser->release();
        Response response;
        response.status = message.result_int();
        response.contentType = mediaTypeOf(message[beast::http::field::content_type]);
        response.body = std::move(message.body());
        if (message.keep_alive()) {
            IdleConnections::of(m_loop).keep(std::move(m_connection), m_client.m_keptGeneration.load(),
                                             m_client.m_keptIdleLimit.load());
        } else {
            m_connection->close();
        }
        finish(std::move(response));
    }

    // A kept-alive connection that the server had already closed gets one more try on a new connection. A request
    // that went out, whole or in part, may have been acted on: only a method that may safely run twice is repeated
    // (a ports call or an upload fails instead).
    void retryOrFail(const error_code& error, bool nothingSent)
    {
        const bool wasKept = m_connection->wasKept;
        m_connection->close();
        if (wasKept && closedByServer(error) && (nothingSent || isIdempotent(m_request.method))) {
            connectNew();
            return;
        }
        finish(readError(error));
    }

    void onDeadline(const error_code& error)
    {
        if (!error && !m_done) {
            stopNetwork();
            finish(networkError(NetworkError::kTimedOut, "The request timed out"));
        }
    }

    void stopNetwork()
    {
        if (m_connection) {
            m_connection->close();
        }
    }

    void finish(Result<Response> outcome)
    {
        m_done = true;
        m_deadline.cancel();
        auto completion = std::move(m_completion);
        m_completion = nullptr;
        if (completion) {
            completion(std::move(outcome));
        }
    }

    Client& m_client;
    asio::any_io_executor m_loop;
    Request m_request;
    Client::Completion m_completion;
    ParsedUrl m_url;
    asio::steady_timer m_deadline;
    std::shared_ptr<Connection> m_connection;
    beast::http::request<beast::http::string_body> m_httpRequest;
    std::optional<beast::http::response_parser<beast::http::string_body>> m_parser;
    bool m_done = false;
};

Client::Client(std::shared_ptr<asio::ssl::context> tls)
    : m_tls(std::move(tls))
{
    m_thread = std::thread([this] {
        auto work = asio::make_work_guard(m_context);
        m_context.run();
    });
}

Client::~Client()
{
    m_context.stop();
    m_thread.join();
}

Client& Client::shared()
{
    static Client client(tls::sharedClientContext());
    return client;
}

std::shared_ptr<Exchange> Client::send(Request request, Completion completion)
{
    return send(std::move(request), m_context.get_executor(), std::move(completion));
}

std::shared_ptr<Exchange> Client::send(Request request, const asio::any_io_executor& loop, Completion completion)
{
    auto exchange = std::make_shared<Exchange>(*this, loop, std::move(request), std::move(completion));
    asio::post(loop, [exchange] { exchange->start(); });
    return exchange;
}

void Client::keepConnectionReady(const std::string& url, const asio::any_io_executor& loop,
                                 std::chrono::steady_clock::time_point until)
{
    auto parsed = parseUrl(url);
    if (!parsed || parsed.value().scheme != "https") {
        return; // the request itself says what is wrong with its address
    }
    asio::dispatch(loop, [this, loop, until, target = std::move(parsed).value()] {
        IdleConnections::of(loop).want(hostKeyOf(target), until, m_keptGeneration.load(),
                                       [this, loop, target] { openAhead(target, loop); });
    });
}

void Client::keepConnectionReady(const std::string& url, std::chrono::steady_clock::time_point until)
{
    keepConnectionReady(url, m_context.get_executor(), until);
}

std::shared_ptr<Connection> Client::newConnection(const ParsedUrl& url, const asio::any_io_executor& loop)
{
    ++m_connectionsOpened;
    return std::make_shared<Connection>(loop, *m_tls, hostKeyOf(url));
}

void Client::openAhead(const ParsedUrl& url, const asio::any_io_executor& loop)
{
    auto connection = newConnection(url, loop);
    connection->timer.expires_after(kDefaultTimeout);
    connection->timer.async_wait([watched = std::weak_ptr(connection)](const error_code& error) {
        if (const auto late = watched.lock(); late && !error) {
            late->close();
        }
    });
    const auto generation = m_keptGeneration.load();
    // The opening's own handlers hold the connection; this completion, which it holds, must not.
    connection->open(url, [this, loop, weak = std::weak_ptr(connection), generation](std::optional<Error> failure) {
        const auto opened = weak.lock();
        opened->timer.cancel();
        IdleConnections::of(loop).openedAhead(opened->hostKey, failure ? nullptr : opened, generation,
                                              m_keptIdleLimit.load());
    });
}

void Client::cancel(const std::shared_ptr<Exchange>& exchange)
{
    asio::post(exchange->loop(), [exchange] { exchange->cancel(); });
}

} // namespace vantrel::http
