/*
 * Listens on loopback and accepts connections for as long as the acceptor stays open. Each
 * accepted socket gets a ProxySession that is given this emulator's two LinkDirection objects and
 * its profile, so every connection competes for the same rate and the same queue. doAccept starts
 * itself again after each completion except operation_aborted, which ends the loop once the
 * acceptor is closed. Other accept errors are reported, and accepting continues.
 */
#include "bench/linkemu/LinkEmulator.h"

#include "bench/linkemu/ProxySession.h"
#include "bench/linkemu/SocketTuning.h"

#include <iostream>

namespace vantrel::bench {

namespace asio = boost::asio;

LinkEmulator::LinkEmulator(asio::io_context& context, std::uint16_t listenPort, std::uint16_t targetPort,
                           const LinkProfile& profile)
    : m_acceptor(context)
    , m_target(asio::ip::address_v4::loopback(), targetPort)
    , m_profile(profile)
    , m_towardsTarget(profile)
    , m_towardsClient(profile)
{
    const asio::ip::tcp::endpoint listenOn(asio::ip::address_v4::loopback(), listenPort);
    m_acceptor.open(listenOn.protocol());
    m_acceptor.set_option(asio::socket_base::reuse_address(true));
    // Accepted sockets take the buffer sizes of the listening one, from their handshake on.
    m_acceptor.set_option(asio::socket_base::receive_buffer_size(kEmulatorSocketBuffer));
    m_acceptor.bind(listenOn);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
}

void LinkEmulator::doAccept()
{
    m_acceptor.async_accept([this](const boost::system::error_code& error, asio::ip::tcp::socket socket) {
        if (error == asio::error::operation_aborted) {
            return;
        }
        if (error) {
            std::cerr << "vantrel-linkemu: accept failed: " << error.message() << "\n";
        } else {
            std::make_shared<ProxySession>(std::move(socket), m_target,
                                           ProxySession::Link {m_towardsTarget, m_towardsClient, m_profile})
                ->start();
        }
        doAccept();
    });
}

} // namespace vantrel::bench
