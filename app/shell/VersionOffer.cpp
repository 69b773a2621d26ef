/*
 * Decides what a fetched release text does to the stored update offer. isVersionText accepts only
 * trimmed text of two or more dot-separated digit runs, so anything else leaves the offer
 * unchanged. A valid version is compared with the running one and then either clears an existing
 * offer or becomes the new offer, unless it is already on offer.
 */
#include "app/shell/VersionOffer.h"

#include "core/records/AppVersion.h"

#include <algorithm>

namespace vantrel::app {
namespace {

// Nine digits keep a component below 10^9, which fits a 32-bit signed int.
constexpr std::size_t kMaxComponentDigits = 9;

std::string_view trimmed(std::string_view text)
{
    // Only space, tab, CR and LF are trimmed.
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

bool VersionOffer::isVersionText(std::string_view text)
{
    text = trimmed(text);
    std::size_t components = 0;
    std::size_t start = 0;
    // The loop runs while start ≤ size, so an empty part is rejected. For "1.2" the parts are "1"
    // and "2", giving 2 parts and true. For "1." the second part is empty, giving false. For ""
    // the first part is already empty.
    while (start <= text.size()) {
        // find returns npos when no dot is left; min clamps that to the end of the text.
        const std::size_t dot = std::min(text.find('.', start), text.size());
        const std::string_view component = text.substr(start, dot - start);
        const bool digitsOnly = std::all_of(component.begin(), component.end(), [](char c) {
            return c >= '0' && c <= '9';
        });
        if (component.empty() || component.size() > kMaxComponentDigits || !digitsOnly) {
            return false;
        }
        ++components;
        start = dot + 1;
    }
    return components >= 2;
}

VersionOffer VersionOffer::decide(std::string_view fetchedText, std::string_view runningVersion,
                                  const std::optional<std::string>& offered)
{
    if (!isVersionText(fetchedText)) {
        return {};
    }
    const std::string fetched(trimmed(fetchedText));
    // When AppVersion's compare holds, an existing offer is cleared. With no offer, the result is
    // keep.
    if (AppVersion(fetched).compare(runningVersion)) {
        return offered ? VersionOffer{Change::clear, {}} : VersionOffer{};
    }
    // A version that is already on offer gives keep, so the stored setting is not written again.
    return offered == fetched ? VersionOffer{} : VersionOffer{Change::offer, fetched};
}

} // namespace vantrel::app
