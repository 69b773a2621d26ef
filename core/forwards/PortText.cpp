/*
 * Reads ports typed by a user: the blanks around the text are trimmed, then only decimal digits
 * are accepted.
 */
#include "core/forwards/PortText.h"

namespace vantrel {

std::string trimmedText(std::string_view text)
{
    constexpr std::string_view kBlank = " \t\r\n\v\f";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) {
        return {};
    }
    const auto last = text.find_last_not_of(kBlank);
    // last is the index of the final non-blank character, hence the +1.
    return std::string(text.substr(first, last - first + 1));
}

std::optional<std::uint16_t> portFromText(std::string_view text)
{
    const std::string digits = trimmedText(text);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    // Leading zeros aside, more than five digits is beyond any port (and beyond overflow).
    const auto significant = digits.find_first_not_of('0');
    // All zeros means port 0, which is refused. "0000080000" has five significant digits, so it
    // passes here and is refused below as 80000.
    if (significant == std::string::npos || digits.size() - significant > 5) {
        return std::nullopt;
    }
    // "0022" is read from its significant digits, "22".
    const unsigned long value = std::stoul(digits.substr(significant));
    if (value < 1 || value > 65535) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace vantrel
