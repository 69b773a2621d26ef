#pragma once

#include "bench/linkemu/LinkDirection.h"

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>

namespace vantrel::bench {

/**
 * One connection through the emulated path, from its accept until both pipes run. The TCP handshake crosses the
 * path too: the far end is connected one one-way delay after the accept (the SYN's trip), and the client's first
 * bytes leave no earlier than one round trip after it (when its SYN-ACK would have come back).
 */
class ProxySession final : public std::enable_shared_from_this<ProxySession> {
public:
    struct Link {
        LinkDirection& towardsTarget;
        LinkDirection& towardsClient;
        const LinkProfile& profile;
    };

    ProxySession(boost::asio::ip::tcp::socket client, boost::asio::ip::tcp::endpoint target, Link link);

    void start();

private:
    void onSynArrived(const boost::system::error_code& error);
    void onConnected(const boost::system::error_code& error);

    std::shared_ptr<boost::asio::ip::tcp::socket> m_client;
    std::shared_ptr<boost::asio::ip::tcp::socket> m_target;
    boost::asio::ip::tcp::endpoint m_targetEndpoint;
    Link m_link;
    boost::asio::steady_timer m_syn;
    LinkDirection::Clock::time_point m_accepted;
};

} // namespace vantrel::bench
