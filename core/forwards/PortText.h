#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

/** The text without the spaces, tabs and line breaks around it. */
std::string trimmedText(std::string_view text);

/**
 * The port a user typed: after trimming, a whole decimal number from 1 to 65535 and nothing else ("22", " 8022\n",
 * "0022"); nothing for "abc 22", "22abc", "-1", "+22", "99999" or an empty text.
 */
std::optional<std::uint16_t> portFromText(std::string_view text);

} // namespace vantrel
