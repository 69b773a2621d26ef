/*
 * Checks the lenient readers that turn JSON values into integers and booleans, and that parsing
 * refuses bad text and nesting deeper than kMaxJsonDepth. It also checks that writing does not
 * throw on bytes that are not UTF-8, and that the UTF-8 validator accepts and rejects the right
 * sequences.
 */
#include "core/base/JsonValue.h"
#include "core/base/Utf8.h"

#include <gtest/gtest.h>

#include <limits>

namespace vantrel {
namespace {

TEST(JsonValue, ParseLeadingIntegerFollowsTheLenientRule)
{
    struct Case {
        std::string_view text;
        std::int64_t expected;
    };
    // Leading spaces are skipped and one sign is allowed; digits are read up to the first
    // non-digit; no digits gives 0; overflow clamps to the int64 limits.
    const Case cases[] = {
        {"9", 9}, {"  42abc", 42}, {"-7", -7}, {"+5", 5}, {"abc", 0}, {"", 0}, {"- 1", 0},
        {"99999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseLeadingInteger(c.text), c.expected) << c.text;
    }
}

TEST(JsonValue, IntegerAndBooleanReadingsOfEachKind)
{
    // Doubles are truncated, true reads as 1, strings go through parseLeadingInteger, and arrays
    // and null read as 0.
    EXPECT_EQ(integerValueOf(Json(3.9)), 3);
    EXPECT_EQ(integerValueOf(Json(true)), 1);
    EXPECT_EQ(integerValueOf(Json("12 ports")), 12);
    EXPECT_EQ(integerValueOf(Json::array({1})), 0);
    EXPECT_EQ(integerValueOf(Json()), 0);
    EXPECT_TRUE(boolValueOf(Json(1)));
    // The string "0" reads as false, not as a non-empty string.
    EXPECT_FALSE(boolValueOf(Json("0")));
    EXPECT_FALSE(boolValueOf(Json()));
}

TEST(JsonValue, ParseRefusesInvalidTextAndHostileNesting)
{
    EXPECT_FALSE(parseJson("{\"a\":"));
    EXPECT_FALSE(parseJson(""));
    // Nesting 100000 levels deep must be refused rather than parsed.
    EXPECT_FALSE(parseJson(std::string(100000, '[') + std::string(100000, ']')));
    // Exactly kMaxJsonDepth levels are still accepted, so the limit is inclusive.
    const std::string deepestAccepted = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    EXPECT_TRUE(parseJson(deepestAccepted));
    // Valid text yields the same value that Json::parse gives.
    EXPECT_EQ(parseJson(R"({"a": [1, "b"]})"), Json::parse(R"({"a": [1, "b"]})"));
}

TEST(JsonValue, WritingNeverThrowsOnInvalidUtf8)
{
    const Json value = {{"text", std::string("ok\xff")}};
    EXPECT_NO_THROW(toCompactJson(value));
    EXPECT_EQ(toCompactJson(Json{{"a", 1}, {"b", "x"}}), R"({"a":1,"b":"x"})");
}

TEST(Utf8, AcceptsWellFormedAndRejectsMalformedSequences)
{
    EXPECT_TRUE(isValidUtf8("plain"));
    EXPECT_TRUE(isValidUtf8("Årebo \xF0\x9F\x98\x80"));
    EXPECT_FALSE(isValidUtf8("\xC0\xAF"));         // overlong
    EXPECT_FALSE(isValidUtf8("\xED\xA0\x80"));     // surrogate
    EXPECT_FALSE(isValidUtf8("\xF4\x90\x80\x80")); // above U+10FFFF
    EXPECT_FALSE(isValidUtf8("\xE2\x82"));         // truncated
}

} // namespace
} // namespace vantrel
