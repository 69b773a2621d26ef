#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

namespace vantrel {

/** The last failure of a forward: what went wrong and when. */
struct ForwardErrorNote {
    std::string text;
    std::chrono::system_clock::time_point at;
};

/** A stretch of time during which the service or the relay could not be reached. */
struct Outage {
    std::chrono::system_clock::time_point since; ///< the first failure
    std::chrono::system_clock::time_point last;  ///< the latest failure
};

/** Who a forward's connections could not reach. */
enum class Peer { service, relay };

/**
 * What one forward has carried: connections open and accepted, bytes each way, and its last error. Shared by the
 * forward's listener (connections, on the main queue) and its channels (bytes and errors, on the loops of the
 * pool), and read by whoever reports the forward's status. Counting costs one relaxed atomic addition per read or
 * write of the forwarding path; nothing orders the counters against each other, so a reader sees each one exact
 * but not all at the same instant.
 *
 * Thread-safe.
 */
class ForwardActivity {
public:
    void connectionOpened() noexcept
    {
        m_open.fetch_add(1, std::memory_order_relaxed);
        m_accepted.fetch_add(1, std::memory_order_relaxed);
    }
    void connectionsClosed(std::uint64_t count = 1) noexcept { m_open.fetch_sub(count, std::memory_order_relaxed); }
    /** Bytes read from the local client and handed to the relay. */
    void addBytesToDevice(std::uint64_t bytes) noexcept { m_toDevice.fetch_add(bytes, std::memory_order_relaxed); }
    /** Bytes of the device written to the local client. */
    void addBytesToClient(std::uint64_t bytes) noexcept { m_toClient.fetch_add(bytes, std::memory_order_relaxed); }
    void noteError(std::string text);
    /** The peer could not be reached (no answer, no connection): an outage starts, or goes on. */
    void noteUnreachable(Peer peer, std::chrono::system_clock::time_point at = std::chrono::system_clock::now());
    /** The peer answered: its outage, if any, is over. Cheap when there is none. */
    void noteReachable(Peer peer);
    /** noteReachable or noteUnreachable, as the peer did. */
    void noteReachability(Peer peer, bool reachable)
    {
        if (reachable) {
            noteReachable(peer);
        } else {
            noteUnreachable(peer);
        }
    }

    std::uint64_t openConnections() const noexcept { return m_open.load(std::memory_order_relaxed); }
    std::uint64_t acceptedConnections() const noexcept { return m_accepted.load(std::memory_order_relaxed); }
    std::uint64_t bytesToDevice() const noexcept { return m_toDevice.load(std::memory_order_relaxed); }
    std::uint64_t bytesToClient() const noexcept { return m_toClient.load(std::memory_order_relaxed); }
    std::optional<ForwardErrorNote> lastError() const;
    std::optional<Outage> outage(Peer peer) const;

private:
    std::atomic<std::uint64_t> m_open{0};
    std::atomic<std::uint64_t> m_accepted{0};
    // Each byte counter on a cache line of its own: the connections of one forward run on different loops, and
    // the two directions should not make each other's additions slower.
    alignas(64) std::atomic<std::uint64_t> m_toDevice{0};
    alignas(64) std::atomic<std::uint64_t> m_toClient{0};
    mutable std::mutex m_errorMutex;
    std::optional<ForwardErrorNote> m_lastError; ///< guarded by m_errorMutex; written on failures only
    std::optional<Outage> m_outages[2];          ///< by Peer; guarded by m_errorMutex
    std::atomic<bool> m_anyOutage{false};        ///< spares the successes the lock while all is well
};

} // namespace vantrel
