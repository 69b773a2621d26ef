/*
 * Limits a text's length counted in UTF-16 code units, not bytes. The error text is built from two
 * localized pieces with the limit between them.
 */
#include "core/validation/MaxLengthValidator.h"

#include "core/base/LocalizedText.h"
#include "core/validation/Utf16Length.h"

#include <fmt/format.h>

namespace vantrel {

MaxLengthValidator::MaxLengthValidator(std::int64_t longest, std::optional<std::string> message)
    : AbstractValidator(std::move(message))
    , maxLength(longest)
{
}

bool MaxLengthValidator::validateString(std::string_view text) const
{
    // For example, with maxLength 1, "é" (two UTF-8 bytes, one unit) passes, while an emoji beyond
    // the Basic Multilingual Plane counts 2 and fails.
    return utf16Length(text) <= maxLength;
}

std::optional<std::string> MaxLengthValidator::getErrorString() const
{
    return fmt::format("{} {} {}", localizedText("crv_val_max_len1"), maxLength, localizedText("crv_val_max_len2"));
}

} // namespace vantrel
