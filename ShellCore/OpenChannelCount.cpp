/*
 * Counts forwarded connections and, when a close brings the count to zero, arms one timer that
 * runs the release callback after the delay if the count is still zero; create gives the shared
 * ownership that weak_from_this needs.
 */
#include "ShellCore/OpenChannelCount.h"

#include <algorithm>

namespace vantrel {

OpenChannelCount::OpenChannelCount(PrivateTag, const boost::asio::any_io_executor& mainExecutor,
                                   std::function<void()> releaseMemory, std::chrono::milliseconds delay)
    : m_release(mainExecutor)
    , m_releaseMemory(std::move(releaseMemory))
    , m_delay(delay)
{
}

std::shared_ptr<OpenChannelCount> OpenChannelCount::create(const boost::asio::any_io_executor& mainExecutor,
                                                           std::function<void()> releaseMemory,
                                                           std::chrono::milliseconds delay)
{
    return std::make_shared<OpenChannelCount>(PrivateTag{}, mainExecutor, std::move(releaseMemory), delay);
}

std::size_t OpenChannelCount::budgetForOpenFiles(std::uint64_t openFiles)
{
    // Example: 1024 descriptors leave 384 beyond the reserve, which is 192 connections at two
    // each; 500 leave none, so the floor of one applies.
    const std::uint64_t forConnections = openFiles > kReservedDescriptors ? openFiles - kReservedDescriptors : 0;
    return static_cast<std::size_t>(std::max<std::uint64_t>(forConnections / 2, 1));
}

void OpenChannelCount::opened()
{
    ++m_open;
}

void OpenChannelCount::closed(std::size_t channels)
{
    // Clamped so that closes beyond the count stop at zero instead of wrapping around.
    m_open -= std::min(channels, m_open);
    // Only one release is pending at a time.
    if (m_open > 0 || m_releaseArmed) {
        return;
    }
    m_releaseArmed = true;
    m_release.expires_after(m_delay);
    m_release.async_wait([weakSelf = weak_from_this()](const boost::system::error_code& error) {
        auto self = weakSelf.lock();
        if (error || !self) {
            return;
        }
        self->m_releaseArmed = false;
        // A channel opened during the delay cancels this release.
        if (self->m_open == 0) {
            self->m_releaseMemory();
        }
    });
}

} // namespace vantrel
