/*
 * Keeps up to kPerForward relay connections opened ahead for one forward, each holding a place of
 * the shared budget. takeForClient hands out the oldest ready entry and arms the idle timer.
 * refill opens connections only while the forward is in use and no retry is pending. Each relay's
 * notices are posted back to the main executor. There, onReady marks the entry ready, and onLost
 * removes it, returns its place and schedules a retry. closeRelays, used by close, replaceAll and
 * the idle timer, returns every entry's place.
 */
#include "ShellCore/WarmRelayPool.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/post.hpp>

#include <algorithm>

namespace vantrel {

namespace asio = boost::asio;
using boost::system::error_code;

WarmRelayPool::WarmRelayPool(PrivateTag, std::string serial, IoContextPool& loops,
                             const asio::any_io_executor& mainExecutor, std::shared_ptr<WarmRelayBudget> budget,
                             const TunnelTimings& timings)
    : m_serial(std::move(serial))
    , m_loops(loops)
    , m_mainExecutor(mainExecutor)
    , m_budget(std::move(budget))
    , m_timings(timings)
    , m_idle(mainExecutor)
    , m_retry(mainExecutor)
{
}

std::shared_ptr<WarmRelayPool> WarmRelayPool::create(std::string serial, IoContextPool& loops,
                                                     const asio::any_io_executor& mainExecutor,
                                                     std::shared_ptr<WarmRelayBudget> budget,
                                                     const TunnelTimings& timings)
{
    return std::make_shared<WarmRelayPool>(PrivateTag{}, std::move(serial), loops, mainExecutor, std::move(budget),
                                           timings);
}

std::shared_ptr<WarmRelay> WarmRelayPool::takeForClient()
{
    if (m_closed) {
        return nullptr;
    }
    std::shared_ptr<WarmRelay> taken;
    const auto ready = std::find_if(m_relays.begin(), m_relays.end(), [](const Entry& entry) { return entry.ready; });
    if (ready != m_relays.end()) {
        taken = ready->relay;
        m_relays.erase(ready);
        // The taken relay is no longer the pool's, so its budget place is returned here.
        m_budget->giveBack();
    }
    m_inUse = true;
    // expires_after cancels the earlier client's pending wait, whose handler then sees an error
    // and does nothing, so only the last client's wait closes the connections.
    m_idle.expires_after(m_timings.warmRelayIdleLimit);
    m_idle.async_wait([weak = weak_from_this()](const error_code& error) {
        const auto self = weak.lock();
        if (!error && self) {
            // m_inUse is cleared first so that refill opens nothing until the next client.
            self->m_inUse = false;
            self->closeRelays();
        }
    });
    return taken;
}

void WarmRelayPool::close()
{
    m_closed = true;
    m_idle.cancel();
    m_retry.cancel();
    closeRelays();
}

void WarmRelayPool::replaceAll()
{
    if (m_closed) {
        return;
    }
    closeRelays();
    // Cancelling makes the pending wait's handler see an error and skip its own reset, so
    // m_waitingToRetry and the delay are reset here, letting refill open at once.
    m_retry.cancel();
    m_waitingToRetry = false;
    m_retryDelay = kFirstRetryDelay;
    refill();
}

void WarmRelayPool::refill()
{
    if (m_closed || !m_inUse || m_waitingToRetry) {
        return;
    }
    // The size test comes first, so a full pool takes no budget place; e.g. with one entry and one
    // free place, one relay is opened.
    while (m_relays.size() < kPerForward && m_budget->take()) {
        openOne();
    }
}

void WarmRelayPool::openOne()
{
    auto relay = WarmRelay::create(m_serial, m_loops.nextExecutor(), m_timings);
    // The entry is added before open starts, so a notice arriving later finds it.
    m_relays.push_back(Entry{relay, false});
    // The notices come on the relay's loop; the pool hears of them on the main queue, if it is still there.
    const auto toPool = [weak = weak_from_this(), main = m_mainExecutor,
                         relay = std::weak_ptr<WarmRelay>(relay)](void (WarmRelayPool::*handle)(
                            const std::shared_ptr<WarmRelay>&)) {
        return [weak, main, relay, handle] {
            // The weak pointers drop a notice whose pool or relay is already gone.
            asio::post(main, [weak, relay, handle] {
                const auto self = weak.lock();
                const auto which = relay.lock();
                if (self && which) {
                    ((*self).*handle)(which);
                }
            });
        };
    };
    // WarmRelay must be called on its own executor; dispatch runs open inline when already there.
    asio::dispatch(relay->executor(), [relay, onReady = toPool(&WarmRelayPool::onReady),
                                       onLost = toPool(&WarmRelayPool::onLost)] { relay->open(onReady, onLost); });
}

std::vector<WarmRelayPool::Entry>::iterator WarmRelayPool::find(const std::shared_ptr<WarmRelay>& relay)
{
    return std::find_if(m_relays.begin(), m_relays.end(), [&relay](const Entry& entry) { return entry.relay == relay; });
}

void WarmRelayPool::onReady(const std::shared_ptr<WarmRelay>& relay)
{
    const auto found = find(relay);
    if (found == m_relays.end()) {
        return; // closed meanwhile
    }
    found->ready = true;
    // A successful open ends a run of losses, so the next loss waits kFirstRetryDelay again.
    m_retryDelay = kFirstRetryDelay;
    if (m_activity) {
        m_activity->noteReachable(Peer::relay);
    }
}

void WarmRelayPool::onLost(const std::shared_ptr<WarmRelay>& relay)
{
    const auto found = find(relay);
    if (found == m_relays.end()) {
        return; // taken or closed meanwhile
    }
    if (!found->ready && m_activity) {
        m_activity->noteUnreachable(Peer::relay); // it could not even be opened
    }
    m_relays.erase(found);
    // The place goes back at once; the replacement opens only through scheduleRetry's back-off.
    m_budget->giveBack();
    scheduleRetry();
}

void WarmRelayPool::scheduleRetry()
{
    // Only one retry waits at a time: losses during it neither restart nor lengthen it.
    if (m_closed || m_waitingToRetry) {
        return;
    }
    m_waitingToRetry = true;
    m_retry.expires_after(m_retryDelay);
    // The wait uses the delay before doubling: 250, 500, 1000 ms and on, until 32000 is capped at
    // 30000.
    m_retryDelay = std::min(m_retryDelay * 2, kMaxRetryDelay);
    m_retry.async_wait([weak = weak_from_this()](const error_code& error) {
        const auto self = weak.lock();
        if (!error && self) {
            // The flag is cleared before refill, which returns early while it is set.
            self->m_waitingToRetry = false;
            self->refill();
        }
    });
}

void WarmRelayPool::closeRelays()
{
    for (const Entry& entry : m_relays) {
        // Each relay is closed on its own executor, and its budget place is returned in the same
        // step.
        asio::dispatch(entry.relay->executor(), [relay = entry.relay] { relay->close(); });
        m_budget->giveBack();
    }
    m_relays.clear();
}

} // namespace vantrel
