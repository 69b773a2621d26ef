/*
 * Keeps secret bytes in one heap buffer of exact size, owned by a unique_ptr. The destructor and
 * move assignment drop a buffer only through clear(), which zeroes it first. Moves hand the buffer
 * on; copies make a new one.
 */
#include "platform/SecretString.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace vantrel::platform {

SecretString::SecretString(std::string_view text)
    : m_bytes(text.empty() ? nullptr : std::make_unique_for_overwrite<char[]>(text.size()))
    , m_size(text.size())
{
    std::copy(text.begin(), text.end(), m_bytes.get());
}

SecretString::~SecretString()
{
    clear();
}

SecretString::SecretString(const SecretString& other)
    : SecretString(other.view())
{
}

SecretString& SecretString::operator=(const SecretString& other)
{
    if (this != &other) {
        // Copy first, then move in: the move assignment wipes the old bytes, and a failed
        // allocation leaves this holder unchanged.
        SecretString copy(other);
        *this = std::move(copy);
    }
    return *this;
}

SecretString::SecretString(SecretString&& other) noexcept
    : m_bytes(std::move(other.m_bytes))
    , m_size(std::exchange(other.m_size, 0))
{
}

SecretString& SecretString::operator=(SecretString&& other) noexcept
{
    if (this != &other) {
        clear();
        m_bytes = std::move(other.m_bytes);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

void SecretString::clear() noexcept
{
    if (m_bytes) {
        // explicit_bzero is not removed as a dead store before the release, unlike memset.
        ::explicit_bzero(m_bytes.get(), m_size);
        m_bytes.reset();
    }
    m_size = 0;
}

} // namespace vantrel::platform
