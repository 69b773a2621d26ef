/*
 * Applies the keep-alive settings with four setsockopt calls. It returns the error of the first
 * call that fails, or an empty error code when all four succeed.
 */
#include "platform/TcpKeepAlive.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>

namespace vantrel::platform {

std::error_code enableTcpKeepAlive(int socket, std::chrono::seconds idle, std::chrono::seconds interval, int probes)
{
    const int on = 1;
    // The durations are passed as whole seconds in an int, the type these options take.
    const int idleSeconds = static_cast<int>(idle.count());
    const int intervalSeconds = static_cast<int>(interval.count());
    // The || chain stops at the first failing call, so errno still holds that call's error;
    // options set before it stay set.
    if (::setsockopt(socket, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0
        || ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds) != 0
        || ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds) != 0
        || ::setsockopt(socket, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes) != 0) {
        return {errno, std::generic_category()};
    }
    return {};
}

} // namespace vantrel::platform
