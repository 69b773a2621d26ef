/*
 * Delays the far end's connect by the SYN's one-way trip, then starts one Pipe per direction over
 * the shared sockets; each pending handler holds shared_from_this, so the session lives until the
 * pipes hold the sockets.
 */
#include "bench/linkemu/ProxySession.h"

#include "bench/linkemu/Pipe.h"
#include "bench/linkemu/SocketTuning.h"

namespace vantrel::bench {

namespace asio = boost::asio;
using boost::system::error_code;

ProxySession::ProxySession(asio::ip::tcp::socket client, asio::ip::tcp::endpoint target, Link link)
    : m_client(std::make_shared<asio::ip::tcp::socket>(std::move(client)))
    , m_target(std::make_shared<asio::ip::tcp::socket>(m_client->get_executor()))
    , m_targetEndpoint(target)
    , m_link(link)
    , m_syn(m_client->get_executor())
    , m_accepted(LinkDirection::Clock::now())
{
}

void ProxySession::start()
{
    // Counted from the accept time taken in the constructor, not from now, so any wait before
    // start shortens the delay.
    m_syn.expires_at(m_accepted + m_link.profile.oneWayDelay);
    m_syn.async_wait([self = shared_from_this()](const error_code& error) { self->onSynArrived(error); });
}

void ProxySession::onSynArrived(const error_code& error)
{
    if (error) {
        return;
    }
    error_code opened;
    m_target->open(m_targetEndpoint.protocol(), opened);
    if (!opened) {
        tuneSocket(*m_target);
    }
    m_target->async_connect(m_targetEndpoint,
                            [self = shared_from_this()](const error_code& connected) { self->onConnected(connected); });
}

void ProxySession::onConnected(const error_code& error)
{
    // Only the client is closed here, because the target socket never connected.
    if (error) {
        error_code ignored;
        m_client->close(ignored);
        return;
    }
    tuneSocket(*m_client);
    const std::size_t window = m_link.profile.window;
    std::make_shared<Pipe>(m_client, m_target, m_link.towardsTarget, window, m_accepted + m_link.profile.roundTrip())
        ->start();
    // A default time_point lies in the past, so the target's bytes are never held back.
    std::make_shared<Pipe>(m_target, m_client, m_link.towardsClient, window, LinkDirection::Clock::time_point())
        ->start();
}

} // namespace vantrel::bench
