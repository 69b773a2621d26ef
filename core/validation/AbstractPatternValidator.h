#pragma once

#include "core/validation/AbstractValidator.h"
#include "core/validation/PatternSearch.h"

namespace vantrel {

/**
 * A validator whose rule is a pattern found anywhere in the text, in any letter case. The base's pattern is empty
 * and so matches every text.
 */
class AbstractPatternValidator : public AbstractValidator {
public:
    explicit AbstractPatternValidator(std::optional<std::string> message = std::nullopt);

    bool validateString(std::string_view text) const override;

    /** The pattern of the rule (ICU regular expression syntax). */
    const std::string& getPattern() const { return m_pattern; }

protected:
    AbstractPatternValidator(std::string pattern, std::optional<std::string> message);

private:
    std::string m_pattern;
    PatternSearch m_search; // m_pattern, compiled
};

} // namespace vantrel
