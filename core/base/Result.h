/*
 * Holds a value or an Error in one variant, with index 0 for the value and 1 for the error. Both
 * constructors are implicit, so a function returning Result<T> can return a T or an Error
 * directly. Reading the absent side throws std::logic_error; a failed value() read carries the
 * error's text in the exception message. Result<void> keeps only an optional Error, so default
 * construction means success.
 */
#pragma once

#include "core/base/Error.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

namespace vantrel {

/** Either a value or the Error that prevented it. Accessing the side that is not there is a programming error. */
template <class T>
class Result {
public:
    Result(T value)
        : m_state(std::move(value))
    {
    }
    Result(Error error)
        : m_state(std::move(error))
    {
    }

    bool ok() const noexcept { return m_state.index() == 0; }
    explicit operator bool() const noexcept { return ok(); }

    const T& value() const& { return checkedValue(*this); }
    T& value() & { return checkedValue(*this); }
    // On an rvalue Result the value is moved out, which leaves the Result holding a moved-from
    // value.
    T&& value() && { return std::move(checkedValue(*this)); }

    const Error& error() const
    {
        if (ok()) {
            throw std::logic_error("Result::error() on a success");
        }
        return std::get<1>(m_state);
    }

private:
    // Self is deduced as const or non-const, so this one check serves all three value() overloads
    // and keeps their constness.
    template <class Self>
    static auto& checkedValue(Self& self)
    {
        if (!self.ok()) {
            throw std::logic_error("Result::value() on a failure: " + std::get<1>(self.m_state).text());
        }
        return std::get<0>(self.m_state);
    }

    std::variant<T, Error> m_state;
};

/** Success, or the Error of a failed action. */
template <>
class Result<void> {
public:
    Result() = default;
    Result(Error error)
        : m_error(std::move(error))
    {
    }

    // Success is simply the absence of a stored Error.
    bool ok() const noexcept { return !m_error; }
    explicit operator bool() const noexcept { return ok(); }

    const Error& error() const
    {
        if (!m_error) {
            throw std::logic_error("Result::error() on a success");
        }
        return *m_error;
    }

private:
    std::optional<Error> m_error;
};

} // namespace vantrel
