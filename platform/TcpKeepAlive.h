#pragma once

#include <chrono>
#include <system_error>

namespace vantrel::platform {

/**
 * Turns on TCP keep-alive for a connected socket: after idle seconds without traffic the system probes the peer
 * every interval, and after probes unanswered probes the connection fails (its next read or write reports it).
 * This notices a peer machine that vanished; a peer process that stopped (its system still answers) needs a check
 * of its own above TCP.
 */
std::error_code enableTcpKeepAlive(int socket, std::chrono::seconds idle, std::chrono::seconds interval, int probes);

} // namespace vantrel::platform
