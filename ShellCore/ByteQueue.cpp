/*
 * Holds pending output as a deque of pool blocks, each with its own begin and end offsets. append
 * fills the last block and takes new ones as needed. front exposes the unconsumed ranges as asio
 * buffers for a gather write, and consume advances begin and drops drained blocks, keeping m_size
 * equal to the total of end minus begin.
 */
#include "ShellCore/ByteQueue.h"

#include <algorithm>
#include <cstring>

namespace vantrel {

ByteQueue::ByteQueue(BufferPool& pool)
    : m_pool(pool)
{
}

void ByteQueue::append(std::string_view bytes)
{
    while (!bytes.empty()) {
        if (m_blocks.empty() || m_blocks.back().end == BufferPool::Buffer::size()) {
            m_blocks.push_back(Block{m_pool.take(), 0, 0});
        }
        Block& last = m_blocks.back();
        // Appending 70000 bytes to an empty queue puts 65536 in one block and the remaining 4464
        // in a second.
        const std::size_t taken = std::min(bytes.size(), BufferPool::Buffer::size() - last.end);
        std::memcpy(last.buffer.data() + last.end, bytes.data(), taken);
        last.end += taken;
        m_size += taken;
        bytes.remove_prefix(taken);
    }
}

std::size_t ByteQueue::front(std::span<boost::asio::const_buffer> pieces) const
{
    std::size_t filled = 0;
    // At most pieces.size() blocks are exposed, so a write may cover less than size().
    for (auto block = m_blocks.begin(); block != m_blocks.end() && filled < pieces.size(); ++block) {
        if (block->end > block->begin) {
            pieces[filled++] = boost::asio::buffer(block->buffer.data() + block->begin, block->end - block->begin);
        }
    }
    return filled;
}

void ByteQueue::consume(std::size_t count)
{
    // Clamping keeps the loop from running past the last block.
    count = std::min(count, m_size);
    m_size -= count;
    while (count > 0) {
        Block& first = m_blocks.front();
        const std::size_t taken = std::min(count, first.end - first.begin);
        first.begin += taken;
        count -= taken;
        if (first.begin == first.end) {
            m_blocks.pop_front();
        }
    }
    if (m_size == 0) {
        m_blocks.clear(); // a partly used last block goes back too
    }
}

} // namespace vantrel
