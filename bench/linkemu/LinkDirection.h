#pragma once

#include "bench/linkemu/LinkProfile.h"

#include <chrono>
#include <cstddef>
#include <random>

namespace vantrel::bench {

/**
 * One direction of the emulated path, shared by every connection through it: a token bucket on bytes for the
 * rate, then the one-way delay and the jitter. Times are computed, not waited for here: a chunk's departure
 * follows from the bucket's state, so a late wake-up of the emulator does not lower the rate it keeps.
 */
class LinkDirection {
public:
    using Clock = std::chrono::steady_clock;

    explicit LinkDirection(const LinkProfile& profile);

    /** When a chunk of this many bytes, ready to leave at sent, arrives at the far end. */
    Clock::time_point arrivalOf(std::size_t bytes, Clock::time_point sent);

    /**
     * Whether the queue in front of the rate is full at now: the bytes waiting to leave fill kQueueTime of the
     * rate. Senders then hold back (as a router's full buffer would make TCP do) until queueHasRoomAt().
     */
    bool queueFull(Clock::time_point now) const;
    /** When the queue has room again (meaningful while queueFull). */
    Clock::time_point queueHasRoomAt() const;

    /** The most a chunk may hold, so that the rate is kept smoothly. */
    static constexpr std::size_t kChunk = 16 * 1024;
    /**
     * The bucket's depth: bytes that may leave at once after a pause, which also makes up for a late wake-up of
     * the emulator (up to this much) instead of losing rate to it.
     */
    static constexpr std::size_t kBurst = 256 * 1024;
    /** How long the bytes of a full queue take to leave at the rate. */
    static constexpr std::chrono::milliseconds kQueueTime {100};

private:
    Clock::time_point departureOf(std::size_t bytes, Clock::time_point sent);

    LinkProfile m_profile;
    double m_queueLimit = 0; ///< bytes; kQueueTime of the rate, at least kBurst
    double m_tokens = kBurst; ///< bytes that may leave at once; negative while chunks wait for the rate
    Clock::time_point m_refilled;
    std::mt19937 m_random {29}; ///< fixed seed: the same jitter from run to run
};

} // namespace vantrel::bench
