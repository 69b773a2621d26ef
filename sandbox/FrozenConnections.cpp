/*
 * Keeps two lists under one mutex: weak references to started HTTPS sessions, and probes for
 * frozen connections. addSession prunes expired sessions, so the list holds no more than the
 * sessions still alive plus the new one. The probes are counted by heldByClients and dropped
 * together by forgetFrozen. clientHoldsSocket reads the kernel's TCP state for one descriptor.
 */
#include "sandbox/FrozenConnections.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>

namespace vantrel::sandbox {

void FrozenConnections::addSession(const std::weak_ptr<HttpSession>& session)
{
    const std::lock_guard lock(m_mutex);
    std::erase_if(m_sessions, [](const std::weak_ptr<HttpSession>& known) { return known.expired(); });
    m_sessions.push_back(session);
}

std::vector<std::shared_ptr<HttpSession>> FrozenConnections::openSessions()
{
    const std::lock_guard lock(m_mutex);
    std::vector<std::shared_ptr<HttpSession>> open;
    for (const auto& known : m_sessions) {
        if (auto session = known.lock()) {
            open.push_back(std::move(session));
        }
    }
    return open;
}

void FrozenConnections::noteFrozen(ClientHolds probe)
{
    const std::lock_guard lock(m_mutex);
    m_frozen.push_back(std::move(probe));
}

std::size_t FrozenConnections::heldByClients() const
{
    const std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(
        std::count_if(m_frozen.begin(), m_frozen.end(), [](const ClientHolds& holds) { return holds(); }));
}

void FrozenConnections::forgetFrozen()
{
    const std::lock_guard lock(m_mutex);
    m_frozen.clear();
}

bool FrozenConnections::clientHoldsSocket(int descriptor)
{
    tcp_info info {};
    socklen_t size = sizeof info;
    // A negative descriptor, which a session gets once its socket became a relay's, or a failing
    // getsockopt both count as not held.
    if (descriptor < 0 || ::getsockopt(descriptor, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) {
        return false;
    }
    // Only ESTABLISHED counts: a FIN from the client moves the socket to CLOSE_WAIT, and a reset
    // closes it.
    return info.tcpi_state == TCP_ESTABLISHED;
}

} // namespace vantrel::sandbox
