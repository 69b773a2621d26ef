#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

namespace vantrel::platform {

/**
 * A password or other secret text. Its bytes live in one buffer of its own that is overwritten with zeros
 * when the holder is dropped or assigned (a moved-from holder is left empty, its buffer already handed on),
 * so a freed secret does not linger in the heap. It has no text conversion, stream output or formatter:
 * printing it does not compile, and reading it takes an explicit view().
 * Not thread-safe; a const holder may be read from several threads.
 */
class SecretString {
public:
    SecretString() = default;
    /** Copies text into a buffer of its own; the caller wipes its own copy where it matters. */
    explicit SecretString(std::string_view text);
    ~SecretString();

    SecretString(const SecretString& other);
    SecretString& operator=(const SecretString& other);
    SecretString(SecretString&& other) noexcept;
    SecretString& operator=(SecretString&& other) noexcept;

    /** The secret's bytes; valid while this holder lives and is not changed. */
    std::string_view view() const noexcept { return {m_bytes.get(), m_size}; }
    bool empty() const noexcept { return m_size == 0; }
    std::size_t size() const noexcept { return m_size; }

    /** Overwrites and releases the bytes now; the holder is empty afterwards. */
    void clear() noexcept;

private:
    std::unique_ptr<char[]> m_bytes; // owned; exactly m_size bytes, wiped before release
    std::size_t m_size = 0;
};

} // namespace vantrel::platform
