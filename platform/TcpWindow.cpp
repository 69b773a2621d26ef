/*
 * Sets TCP_WINDOW_CLAMP with one setsockopt call, returning errno as an error code on failure and
 * an empty one otherwise.
 */
#include "platform/TcpWindow.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

namespace vantrel::platform {

std::error_code clampTcpWindow(int socket, int bytes)
{
    if (::setsockopt(socket, IPPROTO_TCP, TCP_WINDOW_CLAMP, &bytes, sizeof bytes) != 0) {
        return {errno, std::generic_category()};
    }
    return {};
}

} // namespace vantrel::platform
