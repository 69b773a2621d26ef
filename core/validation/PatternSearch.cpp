/*
 * Wraps ICU regular expressions in PatternSearch. The constructor converts the UTF-8 pattern to
 * UTF-16 and compiles it without regard to letter case. foundIn converts the text and searches it
 * with a new matcher on each call.
 */
#include "core/validation/PatternSearch.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <stdexcept>

namespace vantrel {

struct PatternSearch::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
};

PatternSearch::PatternSearch(std::string_view pattern)
    : m_compiled(std::make_unique<Compiled>())
{
    UErrorCode status = U_ZERO_ERROR;
    UParseError where;
    m_compiled->pattern.reset(icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern),
                                                         UREGEX_CASE_INSENSITIVE, where, status));
    if (U_FAILURE(status)) {
        // A pattern that fails to compile throws here, so a constructed object always holds a
        // compiled pattern.
        throw std::logic_error("Unable to create regular expression");
    }
}

PatternSearch::~PatternSearch() = default;
PatternSearch::PatternSearch(PatternSearch&&) noexcept = default;
PatternSearch& PatternSearch::operator=(PatternSearch&&) noexcept = default;

bool PatternSearch::foundIn(std::string_view text) const
{
    const icu::UnicodeString subject = icu::UnicodeString::fromUTF8(text);
    UErrorCode status = U_ZERO_ERROR;
    // A new matcher for each call keeps the shared compiled pattern unchanged between searches.
    std::unique_ptr<icu::RegexMatcher> matcher(m_compiled->pattern->matcher(subject, status));
    // Any ICU error, whether in creating the matcher or in searching, counts as not found; a
    // failed creation returns before the matcher is used.
    return U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status);
}

} // namespace vantrel
