#pragma once

#include <cstdint>
#include <string_view>

namespace vantrel {

/**
 * The length of a UTF-8 text in UTF-16 code units, the length users' fields count in: a character beyond the
 * Basic Multilingual Plane (most emoji) counts 2; a malformed byte counts 1.
 */
std::int64_t utf16Length(std::string_view text);

} // namespace vantrel
