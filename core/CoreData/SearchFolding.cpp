/*
 * Folds a UTF-8 text into the form used for search comparisons. It drops "'" and "%", decodes to
 * ICU's UTF-16, case-folds, decomposes, removes non-spacing marks and recomposes. The result is
 * encoded back to UTF-8.
 */
#include "core/CoreData/SearchFolding.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf16.h>

namespace vantrel {
namespace {

icu::UnicodeString withoutNonSpacingMarks(const icu::UnicodeString& decomposed)
{
    icu::UnicodeString kept;
    // Advances by the code point's UTF-16 length, so a character outside the BMP (two code units)
    // is read once, not as two halves.
    for (int32_t i = 0; i < decomposed.length();) {
        const UChar32 codePoint = decomposed.char32At(i);
        i += U16_LENGTH(codePoint);
        // For example, decomposed "é" is "e" followed by U+0301, a non-spacing mark, so only "e"
        // is kept.
        if (u_charType(codePoint) != U_NON_SPACING_MARK) {
            kept.append(codePoint);
        }
    }
    return kept;
}

} // namespace

std::string foldForSearch(std::string_view text)
{
    std::string kept(text);
    // Both are ASCII bytes, which valid UTF-8 never uses inside a multi-byte sequence, so erasing
    // them before decoding leaves every other character intact.
    std::erase_if(kept, [](char c) { return c == '\'' || c == '%'; });
    icu::UnicodeString folded =
        icu::UnicodeString::fromUTF8(icu::StringPiece(kept.data(), static_cast<int32_t>(kept.size())));
    folded.foldCase();

    // The normalizers are process-wide ICU singletons; a failure to load them leaves the text case-folded only.
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decomposition = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* composition = icu::Normalizer2::getNFCInstance(status);
    // One status serves both lookups, so a failure of either skips the whole normalization.
    if (U_SUCCESS(status)) {
        const icu::UnicodeString decomposed = decomposition->normalize(folded, status);
        const icu::UnicodeString composed = composition->normalize(withoutNonSpacingMarks(decomposed), status);
        if (U_SUCCESS(status)) {
            folded = composed;
        }
    }
    std::string result;
    folded.toUTF8String(result);
    return result;
}

} // namespace vantrel
