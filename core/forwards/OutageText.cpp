/*
 * Reads the two outage timestamps of a forward's live status and writes them as local clock times
 * for people.
 */
#include "core/forwards/OutageText.h"

#include <ctime>
#include <vector>

namespace vantrel {
namespace {

// "2026-12-13T14:05:09Z" as the local "14:05"; the text itself when it is not of that form.
std::string localClockTime(const std::string& utc)
{
    std::tm parts{};
    // The whole text must match, so a text with anything after the Z is returned as it stands.
    const char* end = strptime(utc.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (end == nullptr || *end != '\0') {
        return utc;
    }
    // timegm reads the parts as UTC and localtime_r gives the local clock, so 14:05 UTC shows as
    // 15:05 where local time is one hour ahead.
    const std::time_t at = timegm(&parts);
    std::tm local{};
    localtime_r(&at, &local);
    // Five characters and the terminator fit in the buffer.
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

} // namespace

OutageTimes outageTimes(const Json& forwardStatus)
{
    const auto since = [&forwardStatus](const char* member) -> std::optional<std::string> {
        // A status that is not an object, or a member textOf cannot read as text, gives nothing
        // for that side.
        const auto text = forwardStatus.is_object() ? textOf(forwardStatus.value(member, Json())) : std::nullopt;
        return text ? std::optional(localClockTime(*text)) : std::nullopt;
    };
    return {since(kServiceUnreachableSince), since(kRelayUnreachableSince)};
}

std::optional<std::string> outageText(const Json& forwardStatus)
{
    const OutageTimes times = outageTimes(forwardStatus);
    std::vector<std::string> notes;
    if (times.service) {
        notes.push_back("service unreachable since " + *times.service);
    }
    if (times.relay) {
        notes.push_back("relay unreachable since " + *times.relay);
    }
    if (notes.empty()) {
        return std::nullopt;
    }
    // When both notes are present, the service note comes first.
    return notes.size() == 1 ? notes.front() : notes.front() + "; " + notes.back();
}

} // namespace vantrel
