#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>

namespace vantrel {

/**
 * How long one forward's clients wait for their route (from the ports call, the relay connection ready, until the
 * route is known and the relay connection has shown life), smoothed over the recent ones; it tells a set-up that
 * is late from one that is merely slow. A set-up still waiting after retryAfter() is on a connection that a
 * network change may have cut off without a word.
 *
 * Thread-safe: the forward's channels run on several loops.
 */
class SetupLatency {
public:
    static constexpr std::chrono::milliseconds kMinRetryAfter{250};
    static constexpr std::chrono::milliseconds kMaxRetryAfter{2000};
    /**
     * The wait before any set-up was measured: the longest, as the first ports call may also open the connection
     * to the service (three round trips, most of a second on a long path).
     */
    static constexpr std::chrono::milliseconds kFirstRetryAfter = kMaxRetryAfter;
    /** A set-up is taken for lost once it takes this many times the usual. */
    static constexpr int kLateFactor = 4;

    /** Notes one set-up's time. */
    void add(std::chrono::microseconds took)
    {
        const std::int64_t sample = std::max<std::int64_t>(took.count(), 1);
        std::int64_t smoothed = m_smoothedMicros.load(std::memory_order_relaxed);
        std::int64_t next = 0;
        do {
            // An eighth of each new sample, as TCP smooths its round-trip time.
            next = smoothed == 0 ? sample : smoothed + (sample - smoothed) / 8;
        } while (!m_smoothedMicros.compare_exchange_weak(smoothed, next, std::memory_order_relaxed));
    }

    /** How long a set-up may wait before it is taken for lost and tried again on new connections. */
    std::chrono::milliseconds retryAfter() const
    {
        const std::int64_t smoothed = m_smoothedMicros.load(std::memory_order_relaxed);
        if (smoothed == 0) {
            return kFirstRetryAfter;
        }
        const auto late = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::microseconds(smoothed * kLateFactor));
        return std::clamp(late, kMinRetryAfter, kMaxRetryAfter);
    }

private:
    std::atomic<std::int64_t> m_smoothedMicros{0}; ///< 0: nothing measured yet
};

} // namespace vantrel
