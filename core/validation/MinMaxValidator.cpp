#include "core/validation/MinMaxValidator.h"

#include "core/base/LocalizedText.h"
#include "core/validation/Utf16Length.h"

#include <fmt/format.h>

namespace vantrel {

MinMaxValidator::MinMaxValidator(std::int64_t minLength, std::int64_t maxLength,
                                 std::optional<std::string> customMessage)
    : AbstractValidator(std::move(customMessage))
    , m_minLength(minLength)
    , m_maxLength(maxLength)
{
}

bool MinMaxValidator::validateString(std::string_view text) const
{
    const std::int64_t length = utf16Length(text);
    return m_minLength <= length && length <= m_maxLength;
}

std::optional<std::string> MinMaxValidator::getErrorString() const
{
    return fmt::format("{} {} {} {}", localizedText("crv_val_between1"), m_minLength,
                       localizedText("crv_val_between2"), m_maxLength);
}

} // namespace vantrel
