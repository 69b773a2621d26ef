#pragma once

#include <memory>
#include <string_view>

namespace vantrel {

/**
 * A regular expression (ICU syntax), compiled once, matched without regard to letter case and found anywhere in
 * a text: the match need not cover the whole text. Thread-safe for searching.
 */
class PatternSearch {
public:
    /** Compiles pattern; a pattern that does not compile is a programming error (std::logic_error). */
    explicit PatternSearch(std::string_view pattern);
    ~PatternSearch();
    PatternSearch(PatternSearch&&) noexcept;
    PatternSearch& operator=(PatternSearch&&) noexcept;

    /** Whether the pattern matches somewhere in the UTF-8 text. */
    bool foundIn(std::string_view text) const;

private:
    struct Compiled;                     // the ICU pattern, kept out of this header
    std::unique_ptr<Compiled> m_compiled; // owned; never null
};

} // namespace vantrel
