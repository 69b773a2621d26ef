/*
 * Tests excerptForLog, which cuts text longer than the limit at the last whole UTF-8 character
 * within it and appends the full size. It also checks that logLine, seen through a LogCapture
 * sink, bounds each line and reports the size of the text it cut.
 */
#include "platform/LogExcerpt.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel {
namespace {

TEST(LogExcerptTest, ALongTextIsCutAtACharacterBoundaryAndTellsItsSize)
{
    struct Case {
        const char* name;
        std::string text;
        std::string kept;
    };
    const std::string eight = "abcdefgh";
    const Case cases[] = {
        {"fits", "abcd", "abcd"},
        {"exactly the limit", "abcdef", "abcdef"},
        {"ASCII", eight, "abcdef"},
        {"two-byte character across the limit", "abcde\xC3\xBC" "gh", "abcde"},
        {"two-byte character ending at the limit", "abcd\xC3\xBC" "gh", "abcd\xC3\xBC"},
        {"three-byte character across the limit", "abcd\xE2\x82\xAC" "gh", "abcd"},
        {"four-byte character across the limit", "abc\xF0\x9F\x98\x80" "gh", "abc"},
        {"four-byte character just before the limit", "abcde\xF0\x9F\x98\x80", "abcde"},
        {"no UTF-8 at all", std::string(8, '\x80'), std::string(6, '\x80')},
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const std::string excerpt = excerptForLog(testCase.text, 6);
        // Text within the limit comes back unchanged, without a size note.
        if (testCase.text.size() <= 6) {
            EXPECT_EQ(excerpt, testCase.text);
        } else {
            EXPECT_EQ(excerpt, testCase.kept + "... (" + std::to_string(testCase.text.size()) + " bytes in all)");
        }
    }
}

TEST(LogExcerptTest, EveryLogLineIsBounded)
{
    std::vector<std::string> lines;
    {
        // The capture lives in its own block, so logging through it has ended before the lines are
        // checked.
        const LogCapture capture([&lines](std::string_view line) { lines.emplace_back(line); });
        logLine(std::string(800 * 1024, 'x'));
    }
    ASSERT_EQ(lines.size(), 1u);
    // The 64 bytes of slack leave room for the size note after the cut; 800 × 1024 is the 819200
    // in the note.
    EXPECT_LE(lines[0].size(), kMaxLogLineBytes + 64);
    EXPECT_NE(lines[0].find("(819200 bytes in all)"), std::string::npos);
}

} // namespace
} // namespace vantrel
