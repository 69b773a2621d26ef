#include "core/validation/AbstractPatternValidator.h"

namespace vantrel {

AbstractPatternValidator::AbstractPatternValidator(std::optional<std::string> customMessage)
    : AbstractPatternValidator(std::string(), std::move(customMessage))
{
}

AbstractPatternValidator::AbstractPatternValidator(std::string pattern, std::optional<std::string> customMessage)
    : AbstractValidator(std::move(customMessage))
    , m_pattern(std::move(pattern))
    , m_search(m_pattern)
{
}

bool AbstractPatternValidator::validateString(std::string_view text) const
{
    return m_search.foundIn(text);
}

} // namespace vantrel
