/*
 * Keeps a forward's last error and its per-peer outages under one mutex. The atomic m_anyOutage
 * lets noteReachable return without locking while no outage is open.
 */
#include "ShellCore/ForwardActivity.h"

namespace vantrel {

void ForwardActivity::noteError(std::string text)
{
    const std::lock_guard lock(m_errorMutex);
    m_lastError = ForwardErrorNote{std::move(text), std::chrono::system_clock::now()};
}

std::optional<ForwardErrorNote> ForwardActivity::lastError() const
{
    const std::lock_guard lock(m_errorMutex);
    return m_lastError;
}

void ForwardActivity::noteUnreachable(Peer peer, std::chrono::system_clock::time_point at)
{
    const std::lock_guard lock(m_errorMutex);
    // Peer indexes the array: service is slot 0 and relay is slot 1.
    auto& outage = m_outages[static_cast<int>(peer)];
    // A repeated failure moves last forward but keeps since, so the outage spans from its first
    // failure to its latest one.
    if (outage) {
        outage->last = at;
    } else {
        outage = Outage{at, at};
    }
    m_anyOutage.store(true, std::memory_order_relaxed);
}

void ForwardActivity::noteReachable(Peer peer)
{
    if (!m_anyOutage.load(std::memory_order_relaxed)) {
        return;
    }
    const std::lock_guard lock(m_errorMutex);
    m_outages[static_cast<int>(peer)].reset();
    // The flag is recomputed from both slots under the lock, so it stays set while the other peer
    // is still out.
    m_anyOutage.store(m_outages[0] || m_outages[1], std::memory_order_relaxed);
}

std::optional<Outage> ForwardActivity::outage(Peer peer) const
{
    const std::lock_guard lock(m_errorMutex);
    return m_outages[static_cast<int>(peer)];
}

} // namespace vantrel
