/*
 * Bounds a text's UTF-16 length from both sides. The error text is two localized pieces, each
 * followed by one of the bounds.
 */
#include "core/validation/MinMaxValidator.h"

#include "core/base/LocalizedText.h"
#include "core/validation/Utf16Length.h"

#include <fmt/format.h>

namespace vantrel {

MinMaxValidator::MinMaxValidator(std::int64_t shortest, std::int64_t longest,
                                 std::optional<std::string> message)
    : AbstractValidator(std::move(message))
    , minLength(shortest)
    , maxLength(longest)
{
}

bool MinMaxValidator::validateString(std::string_view text) const
{
    const std::int64_t length = utf16Length(text);
    // Both ends are included. With bounds 2 and 4, "ab" and "abcd" pass while "a" and "abcde"
    // fail. A minLength above maxLength lets no text pass.
    return minLength <= length && length <= maxLength;
}

std::optional<std::string> MinMaxValidator::getErrorString() const
{
    return fmt::format("{} {} {} {}", localizedText("crv_val_between1"), minLength,
                       localizedText("crv_val_between2"), maxLength);
}

} // namespace vantrel
