/*
 * Hands out fixed-size blocks and takes them back under one mutex. take reuses an idle block or
 * allocates a new one. A Buffer returns its block when it is destroyed or assigned over, and the
 * pool keeps at most kMaxIdleBlocks idle blocks, freeing any beyond that.
 */
#include "ShellCore/BufferPool.h"

namespace vantrel {

BufferPool::Buffer::Buffer(BufferPool* pool, std::unique_ptr<char[]> block)
    : m_pool(pool)
    , m_block(std::move(block))
{
}

BufferPool::Buffer& BufferPool::Buffer::operator=(Buffer&& other) noexcept
{
    // Without this check, self-assignment would return the block and then move from the now empty
    // pointer.
    if (this != &other) {
        giveBack();
        m_pool = other.m_pool;
        m_block = std::move(other.m_block);
    }
    return *this;
}

BufferPool::Buffer::~Buffer()
{
    giveBack();
}

void BufferPool::Buffer::giveBack()
{
    // A default or moved-from Buffer holds no block, so it leaves m_inUse unchanged.
    if (m_block) {
        m_pool->giveBack(std::move(m_block));
    }
}

BufferPool::Buffer BufferPool::take()
{
    {
        std::lock_guard lock(m_mutex);
        ++m_inUse;
        if (!m_idle.empty()) {
            auto block = std::move(m_idle.back());
            m_idle.pop_back();
            return Buffer(this, std::move(block));
        }
    }
    // The block is allocated outside the lock, its contents uninitialised; it was already counted
    // in m_inUse above.
    return Buffer(this, std::make_unique_for_overwrite<char[]>(kBufferSize));
}

std::size_t BufferPool::buffersInUse() const
{
    std::lock_guard lock(m_mutex);
    return m_inUse;
}

void BufferPool::giveBack(std::unique_ptr<char[]> block)
{
    std::lock_guard lock(m_mutex);
    --m_inUse;
    if (m_idle.size() < kMaxIdleBlocks) {
        m_idle.push_back(std::move(block));
    }
}

} // namespace vantrel
