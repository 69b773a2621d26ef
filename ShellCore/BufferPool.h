#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace vantrel {

/**
 * Fixed-size read buffers shared by the connections of one owner (the event loops they run on: IoContextPool).
 * A connection takes one only while bytes are on their way, so idle connections hold none, and busy ones reuse
 * the same few blocks instead of allocating for every read. The pool must outlive every buffer taken from it, so
 * its owner destroys it after everything that can hold a buffer, including handlers still queued on its loops.
 * Thread-safe.
 */
class BufferPool {
public:
    static constexpr std::size_t kBufferSize = 64 * 1024;

    /** One buffer taken from the pool; goes back to it when destroyed. */
    class Buffer {
    public:
        Buffer() = default;
        Buffer(Buffer&&) noexcept = default;
        Buffer& operator=(Buffer&& other) noexcept;
        ~Buffer();

        char* data() { return m_block.get(); }
        const char* data() const { return m_block.get(); }
        static constexpr std::size_t size() { return kBufferSize; }
        explicit operator bool() const { return m_block != nullptr; }

    private:
        friend class BufferPool;
        Buffer(BufferPool* pool, std::unique_ptr<char[]> block);
        void giveBack();

        BufferPool* m_pool = nullptr; // not owned; the pool outlives its buffers
        std::unique_ptr<char[]> m_block;
    };

    BufferPool() = default;
    BufferPool(const BufferPool&) = delete;
    BufferPool& operator=(const BufferPool&) = delete;

    Buffer take();

    /** Buffers taken and not given back yet: what the connections hold now (kBufferSize bytes each). */
    std::size_t buffersInUse() const;

private:
    void giveBack(std::unique_ptr<char[]> block);

    static constexpr std::size_t kMaxIdleBlocks = 64;

    mutable std::mutex m_mutex;
    std::vector<std::unique_ptr<char[]>> m_idle; // guarded by m_mutex
    std::size_t m_inUse = 0;                      // guarded by m_mutex
};

} // namespace vantrel
