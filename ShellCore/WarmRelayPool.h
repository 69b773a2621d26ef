#pragma once

#include "ShellCore/ForwardActivity.h"
#include "ShellCore/IoContextPool.h"
#include "ShellCore/TunnelTimings.h"
#include "ShellCore/WarmRelay.h"
#include "ShellCore/WarmRelayBudget.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {

/**
 * The relay connections one forward keeps open ahead of its clients, so that a new client skips the relay's TCP,
 * TLS and WebSocket handshakes and the identity round trip: at most kPerForward, kept only while the forward is
 * in use (a client within TunnelTimings::warmRelayIdleLimit; the first client of a quiet forward opens its own),
 * and never more than the daemon's budget across its forwards. A warm connection that ends is replaced after a
 * delay that doubles with each loss in a row, from kFirstRetryDelay up to kMaxRetryDelay.
 *
 * Runs on the main queue's executor: every call must be made there. The connections run on the loops of the pool.
 */
class WarmRelayPool final : public std::enable_shared_from_this<WarmRelayPool> {
public:
    static constexpr std::size_t kPerForward = 2;
    static constexpr std::chrono::milliseconds kFirstRetryDelay{250};
    static constexpr std::chrono::milliseconds kMaxRetryDelay{30000};

    /** An empty pool for the device's relay connections; nothing is opened before the first client. */
    static std::shared_ptr<WarmRelayPool> create(std::string serial, IoContextPool& loops,
                                                 const boost::asio::any_io_executor& mainExecutor,
                                                 std::shared_ptr<WarmRelayBudget> budget, const TunnelTimings& timings);

    /**
     * A client has connected: hands over a ready connection (take it on its executor; it may still have been lost
     * meanwhile), or none; the pool is kept full (see refill) for the next TunnelTimings::warmRelayIdleLimit.
     */
    std::shared_ptr<WarmRelay> takeForClient();
    /**
     * Opens connections up to the forward's share, while it is in use. Called once a client is set up (the
     * device's first bytes have come) or gone, rather than when it takes a connection, whose handshakes would
     * compete with that client's set-up; the next client of a burst then finds one ready or on its way.
     */
    void refill();
    /** Where the pool notes whether the relay could be reached; none by default. */
    void setActivity(std::shared_ptr<ForwardActivity> activity) { m_activity = std::move(activity); }
    /** Closes every connection and opens no more. */
    void close();
    /**
     * Closes every connection, which may have been cut off without a word (a network change), and opens new ones
     * at once while the forward is in use.
     */
    void replaceAll();

    /** Connections open or opening now. */
    std::size_t size() const { return m_relays.size(); }
    /** Connections ready for the next client now (their identity known). */
    std::size_t readyCount() const
    {
        return static_cast<std::size_t>(
            std::count_if(m_relays.begin(), m_relays.end(), [](const Entry& entry) { return entry.ready; }));
    }

    struct PrivateTag {};
    WarmRelayPool(PrivateTag, std::string serial, IoContextPool& loops, const boost::asio::any_io_executor& mainExecutor,
                  std::shared_ptr<WarmRelayBudget> budget, const TunnelTimings& timings);

private:
    struct Entry {
        std::shared_ptr<WarmRelay> relay;
        bool ready = false;
    };

    void openOne();
    void onReady(const std::shared_ptr<WarmRelay>& relay);
    void onLost(const std::shared_ptr<WarmRelay>& relay);
    void scheduleRetry();
    void closeRelays();
    std::vector<Entry>::iterator find(const std::shared_ptr<WarmRelay>& relay);

    const std::string m_serial;
    IoContextPool& m_loops; ///< not owned: outlives every listener
    boost::asio::any_io_executor m_mainExecutor;
    std::shared_ptr<WarmRelayBudget> m_budget; ///< shared with the daemon and its other listeners
    const TunnelTimings m_timings;
    std::vector<Entry> m_relays;        ///< opening or ready, oldest first; each holds a place of the budget
    boost::asio::steady_timer m_idle;   ///< closes the connections the idle limit after the last client
    boost::asio::steady_timer m_retry;  ///< the back-off after a lost connection
    bool m_inUse = false;               ///< a client came within the idle limit
    bool m_waitingToRetry = false;
    std::chrono::milliseconds m_retryDelay = kFirstRetryDelay;
    bool m_closed = false;
    std::shared_ptr<ForwardActivity> m_activity; ///< shared with the forward's listener and channels
};

} // namespace vantrel
