#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>

namespace vantrel {

/**
 * The number of forwarded connections open across the daemon's listeners. Once none is left, the memory they
 * freed goes back to the system: after a burst of connections the allocator would otherwise keep tens of
 * megabytes it no longer needs. The release runs once per quiet spell, a short delay after the count reached
 * zero and only if it is still zero then, so a stream of one connection after another does not pay for it on
 * every close.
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

    void opened();
    void closed(std::size_t channels = 1);
    std::size_t open() const { return m_open; }

    struct PrivateTag {};
    OpenChannelCount(PrivateTag, const boost::asio::any_io_executor& mainExecutor,
                     std::function<void()> releaseMemory, std::chrono::milliseconds delay);

private:
    std::size_t m_open = 0;
    bool m_releaseArmed = false;
    boost::asio::steady_timer m_release;
    std::function<void()> m_releaseMemory;
    const std::chrono::milliseconds m_delay;
};

} // namespace vantrel
