#include "core/forwards/OutageText.h"

#include <ctime>
#include <vector>

namespace vantrel {
namespace {

// "2026-12-13T14:05:09Z" as the local "14:05"; the text itself when it is not of that form.
std::string localClockTime(const std::string& utc)
{
    std::tm parts{};
    const char* end = strptime(utc.c_str(), "%Y-%m-%dT%H:%M:%SZ", &parts);
    if (end == nullptr || *end != '\0') {
        return utc;
    }
    const std::time_t at = timegm(&parts);
    std::tm local{};
    localtime_r(&at, &local);
    char text[8];
    std::strftime(text, sizeof text, "%H:%M", &local);
    return text;
}

} // namespace

std::optional<std::string> outageText(const Json& forwardStatus)
{
    std::vector<std::string> notes;
    for (const auto& [member, who] : {std::pair{kServiceUnreachableSince, "service"}, std::pair{kRelayUnreachableSince,
                                                                                               "relay"}}) {
        const auto since = forwardStatus.is_object() ? textOf(forwardStatus.value(member, Json())) : std::nullopt;
        if (since) {
            notes.push_back(std::string(who) + " unreachable since " + localClockTime(*since));
        }
    }
    if (notes.empty()) {
        return std::nullopt;
    }
    std::string text = notes.front();
    for (std::size_t i = 1; i < notes.size(); ++i) {
        text += "; " + notes[i];
    }
    return text;
}

} // namespace vantrel
