/*
 * Compares "major.minor" texts. splitAtDots cuts each text at every dot, compare requires exactly
 * two parts on both sides, and componentValue turns each part into a clamped 32-bit integer; major
 * parts are compared before minor ones.
 */
#include "core/records/AppVersion.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace vantrel {
namespace {

// Empty parts are kept: "1..2" gives "1", "", "2", and "1." gives "1", "" and so still has two
// parts.
std::vector<std::string_view> splitAtDots(std::string_view text)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) {
            return parts;
        }
        start = dot + 1;
    }
}

// A whole component as a decimal integer (an optional sign, then digits only); anything else counts as 0.
std::int32_t componentValue(std::string_view component)
{
    // from_chars does not accept a leading '+', so it is stripped here; a leading '-' is left for
    // from_chars to read.
    if (!component.empty() && component.front() == '+') {
        component.remove_prefix(1);
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(component.data(), component.data() + component.size(), value);
    // Empty text, text with no digits, or trailing characters such as "1a" or "1 " all give 0.
    if (component.empty() || error == std::errc::invalid_argument || end != component.data() + component.size()) {
        return 0;
    }
    // Text too long even for 64 bits is clamped by its sign, since from_chars leaves value unset
    // in that case.
    if (error == std::errc::result_out_of_range) {
        return component.front() == '-' ? std::numeric_limits<std::int32_t>::min()
                                        : std::numeric_limits<std::int32_t>::max();
    }
    // "3000000000" fits in 64 bits but gives 2147483647 here.
    if (value > std::numeric_limits<std::int32_t>::max()) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value < std::numeric_limits<std::int32_t>::min()) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

} // namespace

AppVersion::AppVersion(std::string versionString)
    : m_versionString(std::move(versionString))
{
}

bool AppVersion::compare(std::string_view other) const
{
    if (m_versionString.empty() || other.empty()) {
        return false;
    }
    const auto mine = splitAtDots(m_versionString);
    const auto theirs = splitAtDots(other);
    if (mine.size() != 2 || theirs.size() != 2) {
        return false;
    }
    for (std::size_t position = 0; position < 2; ++position) {
        const std::int32_t own = componentValue(mine[position]);
        const std::int32_t others = componentValue(theirs[position]);
        // "1.9" against "1.10" gives true (10 > 9); "2.0" against "1.99" gives false (1 < 2);
        // equal versions fall through to true.
        if (others != own) {
            return others > own;
        }
    }
    return true;
}

} // namespace vantrel
