#pragma once

#include "ShellCore/BufferPool.h"

#include <boost/asio/buffer.hpp>

#include <cstddef>
#include <deque>
#include <span>
#include <string_view>

namespace vantrel {

/**
 * Bytes waiting to be written, in order, held in blocks of a BufferPool: appended at the back, written and
 * consumed from the front. Small appends share blocks, so the memory held is the byte count rounded up to whole
 * blocks (plus at most one partly used block at each end). Not thread-safe: its owner's executor only.
 */
class ByteQueue {
public:
    /** A queue taking its blocks from pool, which must outlive it. */
    explicit ByteQueue(BufferPool& pool);

    /** Copies bytes to the back. */
    void append(std::string_view bytes);
    /** Fills pieces with the first bytes, block by block; returns how many pieces were filled. */
    std::size_t front(std::span<boost::asio::const_buffer> pieces) const;
    /** Drops count bytes from the front (at most size()); emptied blocks go back to the pool. */
    void consume(std::size_t count);

    std::size_t size() const { return m_size; }
    bool empty() const { return m_size == 0; }

private:
    struct Block {
        BufferPool::Buffer buffer;
        std::size_t begin = 0; ///< first byte not consumed
        std::size_t end = 0;   ///< one past the last byte appended
    };

    BufferPool& m_pool; // not owned; outlives the queue
    std::deque<Block> m_blocks;
    std::size_t m_size = 0;
};

} // namespace vantrel
