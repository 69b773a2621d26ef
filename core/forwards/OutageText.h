#pragma once

#include "core/base/JsonValue.h"

#include <optional>
#include <string>

namespace vantrel {

/** The members of a forward's live status that say since when the service or the relay cannot be reached. */
inline constexpr const char* kServiceUnreachableSince = "service_unreachable_since";
inline constexpr const char* kRelayUnreachableSince = "relay_unreachable_since";

/** Since when (local "HH:MM") the service and the relay cannot be reached, as a forward's live status says. */
struct OutageTimes {
    std::optional<std::string> service;
    std::optional<std::string> relay;

    bool any() const { return service || relay; }
};

/** The outage times of a forward's live status; a time that cannot be read is given as the daemon wrote it. */
OutageTimes outageTimes(const Json& forwardStatus);

/**
 * What a forward's live status says of an outage, for people: "service unreachable since 14:05" (local time), or
 * the same of the relay; both joined by "; " when both are down. Nothing while both are reachable. A time that
 * cannot be read is shown as the daemon wrote it.
 */
std::optional<std::string> outageText(const Json& forwardStatus);

} // namespace vantrel
