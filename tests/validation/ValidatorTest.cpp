/*
 * Tests the validators through the AbstractValidator interface. One table drives
 * validateSingleView per rule and text. Another test checks that validate() over a list reports
 * the index of every failing field. A third compares error texts, where keys missing from the
 * string table come back verbatim.
 */
#include "core/validation/AbstractPatternValidator.h"
#include "core/validation/DecimalNumberValidator.h"
#include "core/validation/EmailValidator.h"
#include "core/validation/IntegerValidator.h"
#include "core/validation/MaxLengthValidator.h"
#include "core/validation/MinMaxValidator.h"
#include "core/validation/RequiredValidator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>

namespace vantrel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Const globals shared by every case; the table stores references to them, which file scope keeps
// valid.
const IntegerValidator kInteger;
const DecimalNumberValidator kDecimal;
const EmailValidator kEmail;
const RequiredValidator kRequired;
// Counts UTF-16 units of the trimmed text. "ab😀" is 2 + 2 = 4, over the limit, while "ééé" is 3.
const MaxLengthValidator kAtMost3(3);
// Both bounds are inclusive. "ab" and "😀" are 2 units each and pass. "a" with 1 and "a😀b" with 4
// fail.
const MinMaxValidator kFrom2To3(2, 3);
const AbstractValidator kAnything;
// The base pattern is empty and accepts every text, the empty one included.
const AbstractPatternValidator kEmptyPattern;

TEST(Validator, EachRuleOnAFieldsText)
{
    const struct {
        const char* rule;
        const AbstractValidator& validator;
        const char* fieldText;
        bool passes;
    } cases[] = {
        {"integer", kInteger, "8080", true},
        {"integer", kInteger, "-1", true},
        {"integer", kInteger, "+7", true},
        {"integer: found anywhere", kInteger, "port 22", true},
        {"integer", kInteger, "", false},
        {"integer", kInteger, "port", false},
        {"integer", kInteger, "-", false},
        {"integer: other digits than 0-9", kInteger, "٣", false},
        {"decimal", kDecimal, "3.14", true},
        {"decimal: the digit already matches", kDecimal, "3.", true},
        {"decimal", kDecimal, ".", false},
        {"e-mail", kEmail, "ann@corvane.test", true},
        {"e-mail: any letter case", kEmail, "Ann@Corvane.TEST", true},
        {"e-mail: found anywhere", kEmail, "write to ann@corvane.test!", true},
        {"e-mail: no dot in the domain", kEmail, "ann@corvane", false},
        {"e-mail: a domain label ending in a hyphen", kEmail, "ann@corvane-.", false},
        {"required: trimmed of spaces and tabs", kRequired, " \t ", false},
        {"required: a line break stays", kRequired, "\n", true},
        {"required", kRequired, "a", true},
        {"at most 3", kAtMost3, "abc", true},
        {"at most 3", kAtMost3, "abcd", false},
        {"at most 3: trimmed first", kAtMost3, "  abc  ", true},
        {"at most 3: UTF-16 units, not bytes", kAtMost3, "ééé", true},
        {"at most 3: an emoji counts 2", kAtMost3, "a😀", true},
        {"at most 3: an emoji counts 2", kAtMost3, "ab😀", false},
        {"2 to 3", kFrom2To3, "a", false},
        {"2 to 3", kFrom2To3, "ab", true},
        {"2 to 3: an emoji counts 2, not 1", kFrom2To3, "😀", true},
        {"2 to 3: a combining accent counts 1", kFrom2To3, "e\u0301", true},
        {"2 to 3", kFrom2To3, "a😀b", false},
        {"the base", kAnything, "", true},
        {"the base pattern: empty, matches all", kEmptyPattern, "", true},
    };
    for (const auto& c : cases) {
        // Rule and text together label a failure, since several rows share a rule name.
        SCOPED_TRACE(std::string(c.rule) + ": \"" + c.fieldText + "\"");
        EXPECT_EQ(c.validator.validateSingleView(c.fieldText), c.passes);
    }
}

TEST(Validator, ValidatingSeveralFieldsChecksEveryOneAndNamesEachFailure)
{
    // A failing field does not stop the check: 0 and 2 fail in order, and 1 passes between them.
    EXPECT_THAT(kInteger.validate({"letters", "22", "more letters"}), ElementsAre(0, 2));
    EXPECT_THAT(kRequired.validate({"a", " b "}), IsEmpty());
    // An empty list gives no failures, even for the required rule.
    EXPECT_THAT(kRequired.validate({}), IsEmpty());
}

TEST(Validator, ErrorTextsAndTheCustomMessageOfTheAlert)
{
    EXPECT_EQ(kInteger.errorAlertText(), "Invalid integer number");
    EXPECT_EQ(kEmail.errorAlertText(), "Invalid email address");
    // Keys the string table lacks stand for themselves.
    EXPECT_EQ(kAtMost3.errorAlertText(), "crv_val_max_len1 3 crv_val_max_len2");
    EXPECT_EQ(kFrom2To3.errorAlertText(), "crv_val_between1 2 crv_val_between2 3");
    EXPECT_EQ(kAnything.errorAlertText(), "");

    // A custom message replaces only errorAlertText; getErrorString still builds the text from the
    // keys.
    const MaxLengthValidator custom(3, "Three at most");
    EXPECT_EQ(custom.errorAlertText(), "Three at most");
    EXPECT_EQ(custom.getErrorString(), "crv_val_max_len1 3 crv_val_max_len2");
}

} // namespace
} // namespace vantrel
