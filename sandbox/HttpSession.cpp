/*
 * Drives one TLS connection through the handshake, request reads, answers and a graceful or abrupt
 * close, all on the socket's executor. Each step restarts m_timeout, whose expiry shuts the stream
 * so that the pending operation fails. A request that has been read first goes through the HTTP
 * fault plan, except control requests. It then either becomes a relay WebSocket or is routed, and
 * the router's answer is posted back to this session's loop. freeze and thaw dispatch to the same
 * loop and stop or restart the stream and the deadline together.
 */
#include "sandbox/HttpSession.h"

#include "platform/Log.h"
#include "sandbox/RelaySession.h"
#include "sandbox/ServiceRouter.h"
#include "sandbox/ServiceState.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include <chrono>

namespace vantrel::sandbox {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;

namespace {

// The whole TLS handshake must finish within this time, otherwise the stream is closed.
constexpr auto kHandshakeTimeout = std::chrono::seconds(10);
/** How long a closing connection waits for the client to close its side. */
constexpr auto kCloseTimeout = std::chrono::seconds(2);
// A larger body fails the read with body_limit and gets a 413 answer.
constexpr std::uint64_t kMaxRequestBody = 64 * 1024 * 1024;

bool startsWith(std::string_view text, std::string_view prefix)
{
    return text.substr(0, prefix.size()) == prefix;
}

} // namespace

HttpSession::HttpSession(net::ip::tcp::socket socket, net::ssl::context& tls, ServiceState& state,
                         ServiceRouter& router)
    : m_stream(std::in_place,
               std::make_unique<TlsStream>(socket.get_executor(), tls.native_handle(), TlsStream::Role::Server))
    , m_state(state)
    , m_router(router)
    , m_timeout(socket.get_executor())
    , m_delay(socket.get_executor())
    , m_awaitingAnswer(socket.get_executor())
{
    // The TLS stream was built on the socket's executor and now takes over the accepted socket.
    // The descriptor is kept so that the client's side can be probed while frozen.
    m_stream->tls().socket() = std::move(socket);
    m_descriptor = m_stream->tls().socket().native_handle();
}

void HttpSession::run()
{
    net::dispatch(m_stream->get_executor(), [self = shared_from_this()]() {
        self->startTimeout(kHandshakeTimeout);
        self->m_stream->tls().async_handshake(
            [self](const boost::system::error_code& error, std::size_t) { self->onHandshake(error); });
    });
}

void HttpSession::freeze()
{
    net::dispatch(m_timeout.get_executor(), [self = shared_from_this()]() {
        // Repeated freezes are ignored, and a session whose stream went to a relay has nothing to
        // freeze.
        if (self->m_frozen || !self->m_stream) {
            return;
        }
        self->m_frozen = true;
        // Cancelled so that the idle deadline cannot close a connection that must look cut;
        // startTimeout also refuses to start one while frozen.
        self->m_timeout.cancel();
        self->m_stream->freeze();
    });
}

void HttpSession::thaw()
{
    net::dispatch(m_timeout.get_executor(), [self = shared_from_this()]() {
        if (!self->m_frozen || !self->m_stream) {
            return;
        }
        self->m_frozen = false;
        self->m_stream->thaw();
        // A full idle deadline starts again, because the freeze cancelled the pending step's
        // deadline.
        self->startTimeout(self->m_state.httpIdleTimeout.load());
    });
}

void HttpSession::startTimeout(std::chrono::steady_clock::duration timeout)
{
    if (m_frozen) {
        return; // a frozen connection is closed by nobody but its client
    }
    m_timeout.expires_after(timeout);
    m_timeout.async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        // A cancelled wait does nothing, and m_stream is empty once the stream has gone to a
        // relay.
        if (!error && self->m_stream) {
            self->m_stream->tls().shutdownAndClose(); // the pending step fails and ends the session
        }
    });
}

void HttpSession::onHandshake(const boost::system::error_code& error)
{
    if (error) {
        abort(); // a client that gave up or distrusts the certificate; nothing to answer
        return;
    }
    doRead();
}

void HttpSession::doRead()
{
    // A fresh parser for each request, because a beast parser handles a single message.
    m_parser.emplace();
    m_parser->body_limit(kMaxRequestBody);
    startTimeout(m_state.httpIdleTimeout.load()); // also bounds the answer's write
    http::async_read(
        *m_stream, m_buffer, *m_parser,
        [self = shared_from_this()](const boost::system::error_code& error, std::size_t) { self->onRead(error); });
}

void HttpSession::onRead(const boost::system::error_code& error)
{
    if (error == http::error::end_of_stream) {
        doClose();
        return;
    }
    if (error == http::error::body_limit) {
        // The partial request is dropped and keep-alive is turned off, so the 413 answer closes
        // the connection instead of reading the rest of the body.
        m_request = {};
        m_request.keep_alive(false);
        answer(detailResponse(HttpStatus::payload_too_large, "The request body is larger than 64 MiB."));
        return;
    }
    if (error) {
        abort();
        return;
    }
    m_request = m_parser->release();
    m_state.traffic.recordRequest(m_request);
    const std::string path = RequestTarget::parse(m_request.target()).path;
    // Control requests skip the HTTP faults. The flag tells a freeze to spare this connection.
    if (startsWith(path, paths::kControl)) {
        m_servingControl = true; // until its answer is written
        dispatchRequest();
        return;
    }
    // The plan is applied in a fixed order: closing beats a canned answer, which beats routing. A
    // zero delay applies it at once.
    const FaultList::HttpPlan plan = m_state.faults.takeHttp(path);
    auto proceed = [self = shared_from_this(), plan]() {
        if (plan.close) {
            self->abort();
        } else if (plan.answer) {
            self->answer(jsonResponse(static_cast<HttpStatus>(plan.answer->status), plan.answer->answerBody()));
        } else {
            self->dispatchRequest();
        }
    };
    if (plan.delay.count() == 0) {
        proceed();
        return;
    }
    m_delay.expires_after(plan.delay);
    // proceed keeps the session alive during the delay. The idle deadline started in doRead keeps
    // running meanwhile.
    m_delay.async_wait([proceed](const boost::system::error_code& waitError) {
        if (!waitError) {
            proceed();
        }
    });
}

void HttpSession::dispatchRequest()
{
    if (beast::websocket::is_upgrade(m_request)) {
        upgradeToRelay();
        return;
    }
    // The answer may come from another loop (a ports call waits for the relay connection's loop). The session's
    // own loop keeps it alive meanwhile, so that no other loop owns it when the loops are destroyed.
    m_awaitingAnswer.expires_at(net::steady_timer::time_point::max());
    // A wait that never expires is what keeps the shared pointer on this loop; the router's
    // callback holds only a weak one.
    m_awaitingAnswer.async_wait([self = shared_from_this()](const boost::system::error_code&) {});
    const auto executor = m_stream->get_executor();
    m_router.route(m_request, [weak = weak_from_this(), executor](HttpResponse response) {
        // The responder may run on any thread, so the answer is posted to the session's executor.
        // If the session is already gone, the answer is dropped.
        net::post(executor, [weak, response = std::move(response)]() mutable {
            if (const auto self = weak.lock()) {
                self->m_awaitingAnswer.cancel();
                self->answer(std::move(response));
            }
        });
    });
}

void HttpSession::upgradeToRelay()
{
    const RequestTarget target = RequestTarget::parse(m_request.target());
    if (target.path != paths::kRelay) {
        answer(detailResponse(HttpStatus::not_found, "Not found."));
        return;
    }
    const auto serial = target.query.find("device");
    // A missing device query member and an unknown serial both get 404.
    const FixtureDevice* device = serial == target.query.end() ? nullptr : m_state.fixture.findDevice(serial->second);
    if (!device) {
        answer(detailResponse(HttpStatus::not_found, "Unknown device."));
        return;
    }
    if (!device->online) {
        answer(detailResponse(HttpStatus::service_unavailable, "The device is offline."));
        return;
    }
    m_timeout.cancel(); // the WebSocket has timeouts of its own
    // The relay owns the socket from here on, so socketDescriptor() reports -1 and freeze() finds
    // no stream.
    m_descriptor = -1;
    ServerTlsStream stream = std::move(*m_stream);
    m_stream.reset();
    // The RelaySession takes the stream and the upgrade request; this session starts no further
    // operations.
    std::make_shared<RelaySession>(std::move(stream), m_state, device->serial)->run(std::move(m_request));
}

void HttpSession::answer(HttpResponse response)
{
    // An HTTP/1.0 request is answered in 1.0 and any other in 1.1, with the request's keep-alive
    // mirrored.
    response.version(m_request.version() == 10 ? 10 : 11);
    response.keep_alive(m_request.keep_alive());
    response.set(http::field::server, "corvane-sandbox");
    const unsigned status = response.result_int();
    if (status / 100 == 1 || status == 204 || status == 304) {
        // These answers never carry a body (a status fault may still name one).
        response.body().clear();
        response.erase(http::field::content_type);
    }
    // Content-Length is computed here from the body, so a HEAD body is cleared only afterwards.
    response.prepare_payload();
    if (m_request.method() == http::verb::head) {
        response.body().clear(); // the length of the GET answer stays in Content-Length
    }
    // Kept in a member because async_write reads the message until onWrite runs.
    m_response = std::make_shared<HttpResponse>(std::move(response));
    // need_eof is true when keep-alive is off, as in the 413 case, and then the connection closes
    // after the write.
    const bool close = m_response->need_eof();
    http::async_write(*m_stream, *m_response,
                      [self = shared_from_this(), close](const boost::system::error_code& error, std::size_t) {
                          self->onWrite(error, close);
                      });
}

void HttpSession::onWrite(const boost::system::error_code& error, bool close)
{
    m_response.reset();
    // Cleared even when the write fails, so a freeze is no longer held back by this connection.
    m_servingControl = false;
    if (error) {
        abort();
        return;
    }
    if (close) {
        doClose();
        return;
    }
    doRead();
}

void HttpSession::doClose()
{
    // Half-close: stop sending, then wait up to kCloseTimeout for the client's close before the
    // deadline shuts the stream.
    startTimeout(kCloseTimeout);
    m_stream->endSending();
    m_stream->async_awaitPeerClose(
        [self = shared_from_this()](const boost::system::error_code&) { self->m_timeout.cancel(); });
}

void HttpSession::abort()
{
    m_timeout.cancel();
    boost::system::error_code ignored;
    // No TLS close_notify is sent: shutting down and closing the socket fails any pending
    // operation, and so ends the session.
    m_stream->tls().socket().shutdown(net::ip::tcp::socket::shutdown_both, ignored);
    m_stream->tls().socket().close(ignored);
}

} // namespace vantrel::sandbox
