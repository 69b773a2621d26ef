/*
 * Binds a validator to one pattern, kept as text for getPattern and compiled once into m_search
 * for validateString.
 */
#include "core/validation/AbstractPatternValidator.h"

namespace vantrel {

AbstractPatternValidator::AbstractPatternValidator(std::optional<std::string> message)
    : AbstractPatternValidator(std::string(), std::move(message))
{
}

// m_search is built from m_pattern, which works only because m_pattern is declared first and so is
// initialized first.
AbstractPatternValidator::AbstractPatternValidator(std::string pattern, std::optional<std::string> message)
    : AbstractValidator(std::move(message))
    , m_pattern(std::move(pattern))
    , m_search(m_pattern)
{
}

bool AbstractPatternValidator::validateString(std::string_view text) const
{
    return m_search.foundIn(text);
}

} // namespace vantrel
