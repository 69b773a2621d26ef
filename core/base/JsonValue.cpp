/*
 * Reads lenient values out of JSON fields and parses or prints JSON without throwing.
 * integerValueOf saturates every numeric kind into int64 and reads texts through
 * parseLeadingInteger, and boolValueOf builds on integerValueOf. parseJson refuses documents
 * nested deeper than kMaxJsonDepth, and the dump helpers replace invalid UTF-8 rather than throw.
 */
#include "core/base/JsonValue.h"

#include <cctype>
#include <cmath>
#include <limits>

namespace vantrel {

std::optional<std::string> textOf(const JsonField& field)
{
    if (field.is_string()) {
        return field.get<std::string>();
    }
    return std::nullopt;
}

std::int64_t integerValueOf(const JsonField& field)
{
    switch (field.type()) {
    case Json::value_t::boolean:
        return field.get<bool>() ? 1 : 0;
    case Json::value_t::number_integer:
        return field.get<std::int64_t>();
    case Json::value_t::number_unsigned: {
        const auto value = field.get<std::uint64_t>();
        // Unsigned values above the int64 maximum clamp to that maximum instead of wrapping to a
        // negative number.
        return value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
            ? std::numeric_limits<std::int64_t>::max()
            : static_cast<std::int64_t>(value);
    }
    case Json::value_t::number_float: {
        // Truncation goes toward zero, so -2.7 gives -2. Infinity passes through here and is
        // caught by the bounds below.
        const double value = std::trunc(field.get<double>());
        if (std::isnan(value)) {
            return 0;
        }
        // 9.2e18 lies just under the int64 limit of about 9.22e18, so the cast below never
        // receives a value it cannot represent.
        if (value >= 9.2e18) {
            return std::numeric_limits<std::int64_t>::max();
        }
        if (value <= -9.2e18) {
            return std::numeric_limits<std::int64_t>::min();
        }
        return static_cast<std::int64_t>(value);
    }
    case Json::value_t::string:
        return parseLeadingInteger(field.get_ref<const std::string&>());
    default:
        return 0;
    }
}

bool boolValueOf(const JsonField& field)
{
    if (field.is_boolean()) {
        return field.get<bool>();
    }
    // Example: the text "0.5" reads as 0 and the number 0.5 truncates to 0, so both are false,
    // while "2abc" is true.
    return integerValueOf(field) != 0;
}

std::int64_t parseLeadingInteger(std::string_view text)
{
    std::size_t position = 0;
    while (position < text.size() && (text[position] == ' ' || text[position] == '\t' || text[position] == '\n'
                                      || text[position] == '\r' || text[position] == '\v' || text[position] == '\f')) {
        ++position;
    }
    bool negative = false;
    if (position < text.size() && (text[position] == '+' || text[position] == '-')) {
        negative = text[position] == '-';
        ++position;
    }
    // Accumulate as a negative number so that the minimum value is reachable without overflow.
    constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (; position < text.size() && text[position] >= '0' && text[position] <= '9'; ++position) {
        const int digit = text[position] - '0';
        // This test is equivalent to value*10 - digit < kMin, with division truncating toward
        // zero. Example: "9223372036854775808" reaches exactly kMin without tripping it.
        if (value < (kMin + digit) / 10) {
            return negative ? kMin : std::numeric_limits<std::int64_t>::max();
        }
        value = value * 10 - digit;
    }
    if (negative) {
        return value;
    }
    // The positive result can only be kMin when the text was exactly 2^63, which is one past the
    // maximum, so it saturates.
    return value == kMin ? std::numeric_limits<std::int64_t>::max() : -value;
}

std::optional<Json> parseJson(std::string_view text)
{
    bool tooDeep = false;
    // The depth guard works through the callback. Once any element exceeds the limit, the flag
    // stays set, every later element is discarded, and the flag then makes the result nothing.
    Json::parser_callback_t depthGuard = [&tooDeep](int depth, Json::parse_event_t, Json&) {
        if (depth > kMaxJsonDepth) {
            tooDeep = true;
        }
        return !tooDeep;
    };
    // With exceptions off, a syntax error produces a discarded value instead of throwing.
    Json parsed = Json::parse(text, depthGuard, false);
    if (tooDeep || parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

std::string toCompactJson(const Json& value)
{
    // An indent of -1 gives compact output; the replace handler substitutes U+FFFD for invalid
    // UTF-8 bytes.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string toPrettyJson(const Json& value)
{
    return value.dump(2, ' ', false, Json::error_handler_t::replace);
}

} // namespace vantrel
