#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>

namespace vantrel::platform {

/** Why a password-store operation failed; the kinds are stable and callers branch on them. */
enum class KeychainErrorKind {
    noPassword,             ///< no item matches
    unexpectedPasswordData, ///< the item holds no secret, or one that is not UTF-8 text
    unexpectedItemData,     ///< a listed item lacks its account
    unhandledError,         ///< any other failure; status and detail say which
};

struct KeychainError {
    /** Statuses of refusals of our own; the store's own error codes are never negative. */
    static constexpr int kStatusUnavailable = -1;   ///< no password store, or its keyring is locked
    static constexpr int kStatusDuplicateItem = -2; ///< another item already has the account asked for

    KeychainErrorKind kind = KeychainErrorKind::unhandledError;
    int status = 0;     ///< for unhandledError: the store's error code or one of the statuses above
    std::string detail; ///< what went wrong, for log lines; never holds a secret

    /** "kind (status): detail", for log lines. */
    std::string text() const;
};

/**
 * A value of a password-store operation, or the KeychainError that prevented it. (The platform layer sits below
 * core's Result and Error, so it carries its own.)
 */
template <class T>
class KeychainResult {
public:
    KeychainResult(T value)
        : m_state(std::move(value))
    {
    }
    KeychainResult(KeychainError error)
        : m_state(std::move(error))
    {
    }

    bool ok() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    /** The value; asking a failure for it is a programming error. */
    const T& value() const& { return std::get<0>(checked(true)); }
    T&& value() && { return std::move(std::get<0>(checked(true))); }
    /** The error; asking a success for it is a programming error. */
    const KeychainError& error() const { return std::get<1>(checked(false)); }

private:
    const std::variant<T, KeychainError>& checked(bool wantValue) const
    {
        if (ok() != wantValue) {
            throw std::logic_error(wantValue ? "KeychainResult::value() on a failure"
                                             : "KeychainResult::error() on a success");
        }
        return m_state;
    }
    std::variant<T, KeychainError>& checked(bool wantValue)
    {
        std::as_const(*this).checked(wantValue);
        return m_state;
    }

    std::variant<T, KeychainError> m_state;
};

/** Success, or the KeychainError of a failed operation. */
template <>
class KeychainResult<void> {
public:
    KeychainResult() = default;
    KeychainResult(KeychainError error)
        : m_error(std::move(error))
    {
    }

    bool ok() const noexcept { return !m_error; }
    explicit operator bool() const noexcept { return ok(); }

    const KeychainError& error() const
    {
        if (!m_error) {
            throw std::logic_error("KeychainResult::error() on a success");
        }
        return *m_error;
    }

private:
    std::optional<KeychainError> m_error;
};

} // namespace vantrel::platform
