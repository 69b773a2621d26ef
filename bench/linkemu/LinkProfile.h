#pragma once

#include <chrono>
#include <cstddef>

namespace vantrel::bench {

/** What an emulated network path does to the bytes crossing it, the same in each direction. */
struct LinkProfile {
    /** Time from a byte leaving one end to its arrival at the other (half the round trip). */
    std::chrono::microseconds oneWayDelay {0};
    /** Up to this much more delay, drawn anew for each chunk; the order of the bytes is kept all the same. */
    std::chrono::microseconds jitter {0};
    /** Bytes per second the path carries in each direction, shared by every connection; 0 for no limit. */
    double bytesPerSecond = 0;
    /**
     * Bytes one connection may have on the path in each direction, read from one end and not yet handed to the
     * other: the window of a TCP connection across it. Reading stops there until the far end takes some. (The
     * queue in front of the rate is bounded apart, for every connection together: see LinkDirection.)
     */
    std::size_t window = 4 * 1024 * 1024;

    std::chrono::microseconds roundTrip() const { return 2 * oneWayDelay; }
};

} // namespace vantrel::bench
