/*
 * A table test of emailSanityCheck: each text with its expected verdict, checked in one loop.
 */
#include "core/validation/EmailSanityCheck.h"

#include <gtest/gtest.h>

namespace vantrel {
namespace {

TEST(EmailSanityCheck, SomethingAtSomethingDotSomething)
{
    // Surrounding spaces, letter case and non-ASCII letters pass, and text after a line break is
    // ignored once the first line qualifies.
    const struct {
        const char* text;
        bool plausible;
    } cases[] = {
        {"a@b.c", true},
        {"a@b", false},
        {"@b.c", false},
        {"a@b.", false},
        {"a@.c", false},
        {"", false},
        {"  ann@corvane.test  ", true},
        {"ANN@CORVANE.TEST", true},
        {"jörg@bäcker.de", true},
        {"名@例.中国", true},
        {"a@b\n.c", false}, // one line: the dot does not cross a line break
        {"a@b.c\nrest", true},
    };
    for (const auto& c : cases) {
        // Names the failing text, since every case shares one expectation line.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(emailSanityCheck(c.text), c.plausible);
    }
}

} // namespace
} // namespace vantrel
