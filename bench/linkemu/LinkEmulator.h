#pragma once

#include "bench/linkemu/LinkDirection.h"
#include "bench/linkemu/LinkProfile.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>

namespace vantrel::bench {

/**
 * A TCP proxy from a port of 127.0.0.1 to a target port of 127.0.0.1 that behaves as a network path between them
 * (delay, rate, jitter and window of LinkProfile); every connection accepted shares the path's two directions.
 * Single-threaded: the io_context must be run by one thread, and the emulator must outlive that run.
 */
class LinkEmulator {
public:
    /** Binds 127.0.0.1:listenPort (0 picks a free port); throws when the port cannot be bound. */
    LinkEmulator(boost::asio::io_context& context, std::uint16_t listenPort, std::uint16_t targetPort,
                 const LinkProfile& profile);

    std::uint16_t port() const { return m_acceptor.local_endpoint().port(); }
    void start() { doAccept(); }

private:
    void doAccept();

    boost::asio::ip::tcp::acceptor m_acceptor;
    boost::asio::ip::tcp::endpoint m_target;
    LinkProfile m_profile;
    LinkDirection m_towardsTarget;
    LinkDirection m_towardsClient;
};

} // namespace vantrel::bench
