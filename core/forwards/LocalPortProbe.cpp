#include "core/forwards/LocalPortProbe.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>

namespace vantrel {

namespace asio = boost::asio;
using asio::ip::tcp;
using boost::system::error_code;

namespace {

error_code tryListening(asio::io_context& context, const tcp::endpoint& endpoint, bool v6Only)
{
    tcp::acceptor acceptor(context);
    error_code error;
    acceptor.open(endpoint.protocol(), error);
    if (!error && endpoint.protocol() == tcp::v6()) {
        acceptor.set_option(asio::ip::v6_only(v6Only), error);
    }
    if (!error) {
        acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    }
    if (!error) {
        acceptor.bind(endpoint, error);
    }
    if (!error) {
        acceptor.listen(asio::socket_base::max_listen_connections, error);
    }
    return error; // the acceptor closes here
}

bool noIpv6(const error_code& error)
{
    return error == asio::error::address_family_not_supported || error == boost::system::errc::address_not_available;
}

} // namespace

Result<void> SocketPortProbe::canListen(std::uint16_t port) const
{
    asio::io_context context;
    // Every address (one dual-stack socket, or IPv4 alone where there is no IPv6), as the daemon listens for an
    // unrestricted forward, then each loopback address, as it listens for a restricted one.
    error_code error = tryListening(context, tcp::endpoint(tcp::v6(), port), false);
    if (noIpv6(error)) {
        error = tryListening(context, tcp::endpoint(tcp::v4(), port), false);
    }
    if (!error) {
        error = tryListening(context, tcp::endpoint(asio::ip::address_v4::loopback(), port), true);
    }
    if (!error) {
        const error_code ipv6Error = tryListening(context, tcp::endpoint(asio::ip::address_v6::loopback(), port), true);
        error = noIpv6(ipv6Error) ? error_code() : ipv6Error;
    }
    if (error) {
        return Error{"vantrel.probe", error.value(), error.message(), nullptr};
    }
    return {};
}

} // namespace vantrel
