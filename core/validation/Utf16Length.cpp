/*
 * Converts the UTF-8 text with ICU and returns the converted string's count of code units.
 */
#include "core/validation/Utf16Length.h"

#include <unicode/unistr.h>

namespace vantrel {

std::int64_t utf16Length(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(text).length();
}

} // namespace vantrel
