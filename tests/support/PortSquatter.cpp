/*
 * Keeps a listening socket on a chosen loopback port so tests can find that port occupied.
 */
#include "tests/support/PortSquatter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace vantrel::testing {

PortSquatter::PortSquatter(std::uint16_t port)
    : m_socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Backlog 1 is enough since nothing accepts; a failed bind leaves m_listening false.
    m_listening = ::bind(m_socket.get(), reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::listen(m_socket.get(), 1) == 0;
}

} // namespace vantrel::testing
