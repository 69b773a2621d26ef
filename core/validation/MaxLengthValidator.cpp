#include "core/validation/MaxLengthValidator.h"

#include "core/base/LocalizedText.h"
#include "core/validation/Utf16Length.h"

#include <fmt/format.h>

namespace vantrel {

MaxLengthValidator::MaxLengthValidator(std::int64_t maxLength, std::optional<std::string> customMessage)
    : AbstractValidator(std::move(customMessage))
    , m_maxLength(maxLength)
{
}

bool MaxLengthValidator::validateString(std::string_view text) const
{
    return utf16Length(text) <= m_maxLength;
}

std::optional<std::string> MaxLengthValidator::getErrorString() const
{
    return fmt::format("{} {} {}", localizedText("crv_val_max_len1"), m_maxLength, localizedText("crv_val_max_len2"));
}

} // namespace vantrel
