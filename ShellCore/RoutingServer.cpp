/*
 * Accepts TCP connections on one forward's local port, on the main executor, and hands each one to
 * a RemoteLocalChannel that runs on a loop of the pool. listen() binds the acceptors, and each
 * acceptor then loops doAccept → onAccept → doAccept, backing off when accepts fail. onAccept
 * applies the connection limits and may take a relay connection opened ahead, moving the socket to
 * that relay's loop. It then configures and starts the channel on the channel's own executor. The
 * channel's callbacks post back to the main executor, so the channel list, the counters and the
 * warm-relay pool are changed only there.
 */
#include "ShellCore/RoutingServer.h"

#include "core/records/PortNumber.h"

#include "platform/Log.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <optional>

namespace vantrel {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

// Out of descriptors, an accept fails at once again: the waits grow, so that a full process neither spins nor
// fills the log, and still takes clients again within seconds once descriptors are free.
constexpr auto kAcceptRetryFirst = std::chrono::milliseconds(200);
// While accepts keep failing, the waits run 200, 400, 800, 1600, 3200 and 6400 ms, then stay at
// 6400 ms until an accept succeeds.
constexpr auto kAcceptRetryLongest = std::chrono::milliseconds(6400);
// Failed accepts are logged at most this often; clients that leave free a few descriptors start new runs of them.
constexpr auto kAcceptFailureLogInterval = std::chrono::seconds(10);

// Text fields print as they are, any other present value as compact JSON, and an absent one as
// "(null)".
std::string textForLog(const JsonField& field)
{
    return textOf(field).value_or(isPresent(field) ? toCompactJson(field) : "(null)");
}

// The connection handed over to another loop (the one its relay connection runs on), or nothing when it stays
// with socket.
std::optional<tcp::socket> movedTo(tcp::socket& socket, const asio::any_io_executor& executor)
{
    error_code error;
    const tcp::endpoint local = socket.local_endpoint(error);
    // The new socket wraps the same native descriptor on the target executor. Only after the
    // original lets go of it does exactly one socket own the descriptor.
    std::optional<tcp::socket> moved(std::in_place, executor);
    if (!error) {
        moved->assign(local.protocol(), socket.native_handle(), error);
    }
    // If local_endpoint or assign failed, moved holds no descriptor, so destroying it leaves
    // socket untouched.
    if (error) {
        return std::nullopt;
    }
    socket.release(error);
    if (error) {
        moved->release(error); // the descriptor stays with socket alone
        return std::nullopt;
    }
    return moved;
}

} // namespace

RoutingServer::RoutingServer(PrivateTag, std::shared_ptr<const DevicePortAssociation> forward, IoContextPool& pool,
                             const asio::any_io_executor& mainExecutor)
    : association(std::move(forward))
    , m_acceptRetryDelay(kAcceptRetryFirst)
    , m_pool(pool)
    , m_mainExecutor(mainExecutor)
{
}

std::shared_ptr<RoutingServer> RoutingServer::createWithAssociation(
    std::shared_ptr<const DevicePortAssociation> association, IoContextPool& pool,
    const asio::any_io_executor& mainExecutor)
{
    return std::make_shared<RoutingServer>(PrivateTag{}, std::move(association), pool, mainExecutor);
}

Result<void> RoutingServer::listen()
{
    if (m_closed) {
        return Error{"vantrel.listener", 2, "the listener was closed before it listened", nullptr};
    }
    logFormat("[v:{}] Listening on port: {}", appVersion, textForLog(association->localPort));
    // A field that is not a port number fails with code 1 without binding anything.
    const auto port = portNumberOf(association->localPort);
    Result<void> bound = port ? bindAddresses(*port)
                              : Result<void>(Error{"vantrel.listener", 1, "not a port number: "
                                                                               + textForLog(association->localPort),
                                                   nullptr});
    if (!bound) {
        logFormat("[v:{}] Error listening on port: {}", appVersion, bound.error().description);
        if (m_activity) {
            m_activity->noteError("could not listen on port " + textForLog(association->localPort) + ": "
                                  + bound.error().description);
        }
        // This drops acceptors that were already bound before the failure, such as the IPv4
        // loopback acceptor when ::1 failed, so isListening() answers false.
        server.clear();
        return bound;
    }
    // Each acceptor runs its own accept loop.
    for (auto& acceptor : server) {
        doAccept(*acceptor);
    }
    return {};
}

Result<void> RoutingServer::bindAddresses(std::uint16_t port)
{
    // Either error means the system has no usable IPv6, which leads to a fallback instead of a
    // failure.
    const auto noIpv6 = [](const error_code& error) {
        return error == asio::error::address_family_not_supported
            || error == boost::system::errc::address_not_available;
    };
    error_code error;
    if (association->isUnrestricted) {
        // One IPv6 socket that also takes IPv4 connections where the system has IPv6; else IPv4 alone.
        error = openAcceptor(tcp::endpoint(tcp::v6(), port), false);
        if (noIpv6(error)) {
            error = openAcceptor(tcp::endpoint(tcp::v4(), port), false);
        }
    } else {
        error = openAcceptor(tcp::endpoint(asio::ip::address_v4::loopback(), port), true);
        if (!error) {
            // Where the system has no IPv6, 127.0.0.1 is the whole of loopback.
            const error_code ipv6Error = openAcceptor(tcp::endpoint(asio::ip::address_v6::loopback(), port), true);
            // Any other IPv6 failure fails the bind. The IPv4 acceptor already pushed stays in
            // server until listen() clears it.
            error = noIpv6(ipv6Error) ? error_code() : ipv6Error;
        }
    }
    if (error) {
        return Error{"vantrel.listener", error.value(), error.message(), nullptr};
    }
    return {};
}

error_code RoutingServer::openAcceptor(const tcp::endpoint& endpoint, bool v6Only)
{
    // The acceptor is created on the main executor. It joins server only when open, bind and
    // listen all succeed; otherwise the unique_ptr discards it on return.
    auto acceptor = std::make_unique<Acceptor>(m_mainExecutor);
    error_code error;
    acceptor->open(endpoint.protocol(), error);
    if (!error && endpoint.protocol() == tcp::v6()) {
        acceptor->set_option(asio::ip::v6_only(v6Only), error);
    }
    if (!error) {
        // SO_REUSEADDR lets the port be bound again while earlier connections linger in TIME_WAIT.
        acceptor->set_option(Acceptor::reuse_address(true), error);
    }
    if (!error) {
        acceptor->bind(endpoint, error);
    }
    if (!error) {
        acceptor->listen(asio::socket_base::max_listen_connections, error);
    }
    if (!error) {
        server.push_back(std::move(acceptor));
    }
    return error;
}

void RoutingServer::noteAcceptFailure(const error_code& error)
{
    const auto now = std::chrono::steady_clock::now();
    // Within 10 s of the last logged line, failures are only counted. For example, with failures
    // at 0 s, 1 s, 5 s and 11 s, lines are logged at 0 s and at 11 s, and the second reports 2
    // more.
    if (m_acceptFailureLogged && now - *m_acceptFailureLogged < kAcceptFailureLogInterval) {
        ++m_acceptFailuresUnlogged;
        return;
    }
    logFormat("[v:{}] could not accept a connection: {} ({} more since the last such line); trying again after "
              "waits growing up to {} ms",
              appVersion, error.message(), m_acceptFailuresUnlogged, kAcceptRetryLongest.count());
    m_acceptFailureLogged = now;
    m_acceptFailuresUnlogged = 0;
}

void RoutingServer::doAccept(Acceptor& acceptor)
{
    // The accepted socket is created on the pool's next loop, which becomes the channel's loop.
    // The handler holds the server alive, and onAccept uses acceptor only after checking that
    // server is not empty.
    acceptor.async_accept(m_pool.nextExecutor(),
                          [self = shared_from_this(), &acceptor](const error_code& error, tcp::socket socket) {
                              self->onAccept(acceptor, error, std::move(socket));
                          });
}

void RoutingServer::onAccept(Acceptor& acceptor, const error_code& error, tcp::socket socket)
{
    // The timestamp is taken first so that the set-up trace starts at the accept itself.
    const auto acceptedAt = ConnectionSetupTrace::Clock::now();
    // An empty server means close() ran or listen() failed, and the accept loop ends.
    if (error == asio::error::operation_aborted || server.empty()) {
        return; // closed
    }
    if (error) {
        // Out of descriptors or memory, or the client gave up: try again after a while rather than spin.
        const auto delay = m_acceptRetryDelay;
        m_acceptRetryDelay = std::min(delay * 2, kAcceptRetryLongest);
        noteAcceptFailure(error);
        // The timer is kept alive by its own handler's capture until the wait ends.
        auto retry = std::make_shared<asio::steady_timer>(m_mainExecutor, delay);
        retry->async_wait([self = shared_from_this(), retry, &acceptor](const error_code& waitError) {
            if (!waitError && !self->server.empty()) {
                self->doAccept(acceptor);
            }
        });
        return;
    }
    // A successful accept resets the back-off to its first step.
    m_acceptRetryDelay = kAcceptRetryFirst;
    // A refused client does not stop the loop: the next accept is still issued.
    if (refuseBeyondLimit(socket)) {
        doAccept(acceptor);
        return;
    }
    error_code ignored;
    socket.set_option(tcp::no_delay(true), ignored);
    std::shared_ptr<WarmRelay> warm = takeWarmRelay();
    // setUpWithWarmRelay needs the channel on the relay's executor, so a socket accepted on
    // another loop is moved there.
    const bool elsewhere = warm && warm->executor() != socket.get_executor();
    std::optional<tcp::socket> moved = elsewhere ? movedTo(socket, warm->executor()) : std::nullopt;
    if (elsewhere && !moved) {
        // If the move failed, the warm relay is closed on its own executor, and the channel opens
        // its own relay connection instead.
        asio::dispatch(warm->executor(), [warm] { warm->close(); });
        warm = nullptr;
    }
    auto channel = RemoteLocalChannel::createWithServer(moved ? std::move(*moved) : std::move(socket), association,
                                                        m_pool.buffers());
    // The channel is counted before its set-up runs, so the limits see it at once.
    channels.push_back(channel);
    if (m_openChannelCount) {
        m_openChannelCount->opened();
    }
    if (m_activity) {
        m_activity->connectionOpened();
    }
    // The callbacks hold weak pointers, so a closed server or a dropped channel is not kept alive
    // by them.
    std::weak_ptr<RoutingServer> weakSelf = shared_from_this();
    std::weak_ptr<RemoteLocalChannel> weakChannel = channel;
    // Every channel call has to run on the channel's executor. The settings are copied now because
    // they are main-executor state.
    asio::dispatch(channel->executor(), [channel, weakSelf, weakChannel, version = appVersion, main = m_mainExecutor,
                                         timings = m_timings, activity = m_activity, trace = m_traceSetup,
                                         latency = m_setupLatency, acceptedAt, warm] {
        channel->setAppVersion(version);
        channel->setActivity(activity);
        channel->setTimings(timings);
        channel->setSetupLatency(latency);
        // The callback runs on the channel's executor, and the post hops back to main, where the
        // warm-relay pool lives.
        channel->setOnStaleConnections([weakSelf, main] {
            asio::post(main, [weakSelf] {
                if (auto self = weakSelf.lock()) {
                    self->replaceWarmRelays();
                }
            });
        });
        if (trace) {
            channel->traceSetup(acceptedAt);
        }
        // Relay connections opened ahead are replaced once this client is set up (or gone): their handshakes would
        // otherwise take the cores from its own set-up.
        channel->setOnSetUp([weakSelf, main] {
            asio::post(main, [weakSelf] {
                if (auto self = weakSelf.lock()) {
                    self->refillWarmRelays();
                }
            });
        });
        channel->setOnClosed([weakSelf, weakChannel, main] {
            asio::post(main, [weakSelf, weakChannel] {
                auto self = weakSelf.lock();
                auto ended = weakChannel.lock();
                if (self && ended) {
                    // After a close() of the server this finds nothing to remove, since channels
                    // was already cleared.
                    self->drop(ended);
                    self->refillWarmRelays();
                }
            });
        });
        // Local reads start before the relay side. Bytes read before the route is known wait in
        // the channel's buffer.
        channel->start();
        // If take() yields nothing, the channel opens its own relay connection.
        if (auto relay = warm ? warm->take() : std::nullopt) {
            channel->setUpWithWarmRelay(std::move(*relay));
        } else {
            channel->setUpAndStartHandler();
        }
    });
    // The next accept goes out at once, without waiting for this channel's set-up.
    doAccept(acceptor);
}

std::shared_ptr<WarmRelay> RoutingServer::takeWarmRelay()
{
    // Without a budget no relay connections are kept ready. The pool is created only at the first
    // client.
    if (!m_warmRelayBudget) {
        return nullptr;
    }
    if (!m_warmRelays) {
        m_warmRelays = WarmRelayPool::create(textForLog(association->device.msgSerial), m_pool, m_mainExecutor,
                                             m_warmRelayBudget, m_timings);
        m_warmRelays->setActivity(m_activity);
    }
    return m_warmRelays->takeForClient();
}

void RoutingServer::refillWarmRelays()
{
    if (m_warmRelays) {
        m_warmRelays->refill();
    }
}

void RoutingServer::checkConnections(std::chrono::milliseconds within)
{
    for (const auto& channel : channels) {
        // Each check runs on its channel's executor. A channel whose relay shows no life in time
        // ends itself.
        asio::dispatch(channel->executor(), [channel, within] { channel->checkRelay(within); });
    }
}

void RoutingServer::replaceWarmRelays()
{
    if (m_warmRelays) {
        m_warmRelays->replaceAll();
    }
}

std::vector<std::string> RoutingServer::listeningAddresses() const
{
    std::vector<std::string> addresses;
    for (const auto& acceptor : server) {
        error_code error;
        const tcp::endpoint endpoint = acceptor->local_endpoint(error);
        if (error) {
            continue;
        }
        const auto address = endpoint.address();
        // IPv6 addresses are bracketed, for example "[::1]:8022".
        addresses.push_back((address.is_v6() ? "[" + address.to_string() + "]" : address.to_string()) + ":"
                            + std::to_string(endpoint.port()));
    }
    return addresses;
}

bool RoutingServer::refuseBeyondLimit(tcp::socket& socket)
{
    // Two limits apply: this forward's channel count against m_maxConnections, and the daemon-wide
    // count.
    const bool daemonFull = m_openChannelCount && m_openChannelCount->full();
    if (channels.size() < m_maxConnections && !daemonFull) {
        return false;
    }
    // A connection whose client has ended its data only waits for the rest of an answer: the oldest such one
    // makes room, so clients that connect and close quickly never lock the forward for the time they linger.
    const auto finished = std::find_if(channels.begin(), channels.end(),
                                       [](const auto& channel) { return channel->clientEnded(); });
    if (finished != channels.end()) {
        auto channel = *finished;
        // Dropping on main updates the counts now, while the close runs on the channel's loop. The
        // new connection then takes the freed place.
        drop(channel);
        asio::dispatch(channel->executor(), [channel] { channel->close(); });
        return false;
    }
    if (daemonFull) {
        logFormat("[v:{}] refused a connection on port {}: {} connections are open across the daemon, the most its "
                  "open files allow",
                  appVersion, textForLog(association->localPort), m_openChannelCount->open());
    } else {
        logFormat("[v:{}] refused a connection on port {}: {} connections are open, the most one forward takes",
                  appVersion, textForLog(association->localPort), channels.size());
    }
    error_code ignored;
    socket.close(ignored);
    return true;
}

void RoutingServer::drop(const std::shared_ptr<RemoteLocalChannel>& channel)
{
    // The count is 0 when the channel was already dropped, for example by refuseBeyondLimit before
    // its onClosed arrived. The counters are therefore never lowered twice for one channel.
    const auto ended = std::remove(channels.begin(), channels.end(), channel);
    const auto count = static_cast<std::size_t>(channels.end() - ended);
    if (count > 0 && m_openChannelCount) {
        m_openChannelCount->closed(count);
    }
    if (count > 0 && m_activity) {
        m_activity->connectionsClosed(count);
    }
    channels.erase(ended, channels.end());
}

void RoutingServer::close()
{
    // Marking the server closed makes a later listen() fail, even if it never listened.
    m_closed = true;
    if (m_warmRelays) {
        m_warmRelays->close();
    }
    // Only a listening server closes acceptors and logs, so a second close() does neither.
    if (!server.empty()) {
        for (auto& acceptor : server) {
            error_code ignored;
            acceptor->close(ignored);
        }
        server.clear();
        logFormat("[V:{}] socketDidDisconnect: {}", appVersion, "(null)");
    }
    // The channels close on their own executors. The counters are lowered here in one step, and
    // clearing channels makes their later onClosed drops no-ops.
    for (auto& channel : channels) {
        asio::dispatch(channel->executor(), [channel] { channel->close(); });
    }
    if (!channels.empty() && m_openChannelCount) {
        m_openChannelCount->closed(channels.size());
    }
    if (!channels.empty() && m_activity) {
        m_activity->connectionsClosed(channels.size());
    }
    channels.clear();
}

} // namespace vantrel
