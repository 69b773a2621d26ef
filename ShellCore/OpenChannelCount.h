#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace vantrel {

/**
 * The number of forwarded connections open across the daemon's listeners. Once none is left, the memory they
 * freed goes back to the system: after a burst of connections the allocator would otherwise keep tens of
 * megabytes it no longer needs. The release runs once per quiet spell, a short delay after the count reached
 * zero and only if it is still zero then, so a stream of one connection after another does not pay for it on
 * every close.
 *
 * It also holds the daemon's budget of connections: each takes two descriptors (its client's and its relay's), and
 * a daemon out of descriptors can neither open relay connections nor answer on the bus, so its listeners refuse
 * connections beyond the budget.
 *
 * Runs on the main queue's executor: every call must be made there. Shared by the daemon and its listeners.
 */
class OpenChannelCount final : public std::enable_shared_from_this<OpenChannelCount> {
public:
    static constexpr std::chrono::milliseconds kReleaseDelay{1000};

    /** A count whose quiet spells run releaseMemory on mainExecutor, delay after the last channel closed. */
    static std::shared_ptr<OpenChannelCount> create(const boost::asio::any_io_executor& mainExecutor,
                                                    std::function<void()> releaseMemory,
                                                    std::chrono::milliseconds delay = kReleaseDelay);

    /** Descriptors kept for everything but connections: up to 256 forwards' listeners, the bus, the service, files. */
    static constexpr std::uint64_t kReservedDescriptors = 640;
    /** The connections that fit in a limit of openFiles descriptors, beside the reserve; at least one. */
    static std::size_t budgetForOpenFiles(std::uint64_t openFiles);

    void opened();
    void closed(std::size_t channels = 1);
    std::size_t open() const { return m_open; }
    /** How many connections may be open at once across the daemon (default: no limit). */
    void setBudget(std::size_t budget) { m_budget = budget; }
    bool full() const { return m_open >= m_budget; }

    struct PrivateTag {};
    OpenChannelCount(PrivateTag, const boost::asio::any_io_executor& mainExecutor,
                     std::function<void()> releaseMemory, std::chrono::milliseconds delay);

private:
    std::size_t m_open = 0;
    std::size_t m_budget = std::numeric_limits<std::size_t>::max();
    bool m_releaseArmed = false;
    boost::asio::steady_timer m_release;
    std::function<void()> m_releaseMemory;
    const std::chrono::milliseconds m_delay;
};

} // namespace vantrel
