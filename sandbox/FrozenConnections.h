#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrel::sandbox {

class HttpSession;

/**
 * What a network change looks like from the client's side: every connection open at one moment stops answering
 * without being closed, while new connections work. Keeps the open HTTPS sessions (not owned) so that they can be
 * frozen together with the relay connections, and the frozen ones so that a test can see whether their clients
 * still hold them.
 *
 * Thread-safe.
 */
class FrozenConnections {
public:
    /** Whether a frozen connection's client still holds its end open (it has neither closed nor reset it). */
    using ClientHolds = std::function<bool()>;

    /** A session that has started; forgotten by itself once it is gone. */
    void addSession(const std::weak_ptr<HttpSession>& session);
    /** The HTTPS sessions alive now (relay connections are the relay registry's). */
    std::vector<std::shared_ptr<HttpSession>> openSessions();

    /** Notes a connection just frozen. */
    void noteFrozen(ClientHolds probe);
    /** How many frozen connections their clients still hold open. */
    std::size_t heldByClients() const;
    /** The frozen connections went on (the faults were cleared): nothing is frozen any more. */
    void forgetFrozen();

    /** Whether the client of the TCP connection on descriptor still holds it open (established, no FIN or reset). */
    static bool clientHoldsSocket(int descriptor);

private:
    mutable std::mutex m_mutex;
    std::vector<std::weak_ptr<HttpSession>> m_sessions; ///< guarded by m_mutex
    std::vector<ClientHolds> m_frozen;                  ///< guarded by m_mutex
};

} // namespace vantrel::sandbox
