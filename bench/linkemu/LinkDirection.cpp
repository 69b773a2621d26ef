/*
 * Computes, for one direction of the emulated path, when each chunk leaves and when it arrives. A
 * token bucket of at most kBurst bytes, refilled at bytesPerSecond, sets the departure, and the
 * one-way delay plus a seeded jitter are added after it. The tokens may go negative: that debt is
 * the queue in front of the rate, and queueFull adds the refill since m_refilled to the tokens
 * before comparing the debt with m_queueLimit.
 */
#include "bench/linkemu/LinkDirection.h"

#include <algorithm>

namespace vantrel::bench {

LinkDirection::LinkDirection(const LinkProfile& profile)
    : m_profile(profile)
    , m_queueLimit(std::max<double>(kBurst, profile.bytesPerSecond * std::chrono::duration<double>(kQueueTime).count()))
    , m_refilled(Clock::now())
{
}

bool LinkDirection::queueFull(Clock::time_point now) const
{
    if (m_profile.bytesPerSecond <= 0) {
        return false;
    }
    const double refill = std::chrono::duration<double>(now - m_refilled).count() * m_profile.bytesPerSecond;
    return -(m_tokens + refill) >= m_queueLimit;
}

LinkDirection::Clock::time_point LinkDirection::queueHasRoomAt() const
{
    const double excess = -m_tokens - m_queueLimit;
    return m_refilled
        + std::chrono::duration_cast<Clock::duration>(
               std::chrono::duration<double>(std::max(0.0, excess) / m_profile.bytesPerSecond));
}

LinkDirection::Clock::time_point LinkDirection::arrivalOf(std::size_t bytes, Clock::time_point sent)
{
    auto arrival = departureOf(bytes, sent) + m_profile.oneWayDelay;
    if (m_profile.jitter.count() > 0) {
        std::uniform_int_distribution<std::int64_t> extra(0, m_profile.jitter.count());
        arrival += std::chrono::microseconds(extra(m_random));
    }
    return arrival;
}

LinkDirection::Clock::time_point LinkDirection::departureOf(std::size_t bytes, Clock::time_point sent)
{
    if (m_profile.bytesPerSecond <= 0) {
        return sent;
    }
    if (sent > m_refilled) {
        const double seconds = std::chrono::duration<double>(sent - m_refilled).count();
        m_tokens = std::min<double>(kBurst, m_tokens + seconds * m_profile.bytesPerSecond);
        m_refilled = sent;
    }
    // Example: with 0 tokens, a 16,384-byte chunk at 1,000,000 B/s leaves m_tokens at -16,384, so
    // it departs 16.384 ms after m_refilled.
    m_tokens -= static_cast<double>(bytes);
    if (m_tokens >= 0) {
        return std::max(sent, m_refilled);
    }
    // The chunk leaves once the bucket has refilled what it owes.
    return m_refilled
        + std::chrono::duration_cast<Clock::duration>(
               std::chrono::duration<double>(-m_tokens / m_profile.bytesPerSecond));
}

} // namespace vantrel::bench
