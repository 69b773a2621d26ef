/*
 * Decides whether a proposed forwards table may be stored at all, and whether storing it needs an
 * admin. problemOfForwardsTable checks the table's shape and size. whyChangeNeedsAdmin compares
 * proposed with accepted one forward at a time and returns the first reason it finds. An empty
 * result means no proposed forward is privileged, each is unchanged or only narrowed, and none was
 * removed.
 */
#include "core/forwards/ForwardsChangeRules.h"

#include "core/records/DevicePortAssociation.h"
#include "core/records/PortNumber.h"

#include <fmt/format.h>

namespace vantrel {
namespace {

constexpr const char* kUnrestrictedKey = "is_unrestricted";

bool isUnrestricted(const Json& forward)
{
    return DevicePortAssociation::fromDict(forward).isUnrestricted;
}

// A forward that only an admin may keep, whoever changed it: why, or nothing.
std::optional<std::string> privilegeOf(const std::string& key, const Json& forward)
{
    const auto localPort = portNumberOf(DevicePortAssociation::fromDict(forward).localPort);
    // A local port that cannot be read gives no port reason; port 1023 gives one and port 1024
    // does not.
    if (localPort && *localPort < kFirstUnprivilegedPort) {
        return fmt::format("the forward {} listens on port {}, below {}", key, *localPort, kFirstUnprivilegedPort);
    }
    if (isUnrestricted(forward)) {
        return fmt::format("the forward {} is open to other computers of the network", key);
    }
    return std::nullopt;
}

// Whether proposed is stored exactly as accepted, or differs only by being restricted to this computer now.
bool isSameOrNarrowed(const Json& accepted, const Json& proposed)
{
    if (accepted == proposed) {
        return true;
    }
    if (!proposed.is_object() || !accepted.is_object() || isUnrestricted(proposed)) {
        return false;
    }
    // Puts the accepted is_unrestricted back into a restricted proposal. Accepted {port 8022,
    // is_unrestricted true} and the same record proposed with false then compare equal, so only
    // narrowing passes; any other changed member still differs.
    Json widenedBack = proposed;
    widenedBack[kUnrestrictedKey] = accepted.value(kUnrestrictedKey, Json());
    // When accepted had no such member, it is removed rather than left as null, so the two can
    // compare equal.
    if (!accepted.contains(kUnrestrictedKey)) {
        widenedBack.erase(kUnrestrictedKey);
    }
    return widenedBack == accepted;
}

} // namespace

std::optional<std::string> excessOfForwardsTable(const Json& table)
{
    // A table of 257 forwards is refused; one of 256 is kept.
    if (table.size() > kMaxForwards) {
        return fmt::format("{} forwards are more than the {} the daemon keeps", table.size(), kMaxForwards);
    }
    return std::nullopt;
}

std::optional<std::string> problemOfForwardsTable(const Json& proposed)
{
    if (!proposed.is_object()) {
        return "the forwards are not a JSON object of forward records";
    }
    if (auto excess = excessOfForwardsTable(proposed)) {
        return excess;
    }
    for (const auto& [key, forward] : proposed.items()) {
        if (!forward.is_object()) {
            return fmt::format("the forward {} is not a JSON object", key);
        }
    }
    return std::nullopt;
}

std::optional<std::string> whyChangeNeedsAdmin(const Json& accepted, const Json& proposed)
{
    for (const auto& [key, forward] : proposed.items()) {
        // Checked for each proposed forward, unchanged ones too, so a table that keeps a forward
        // on a low port or open to the network always needs an admin.
        if (auto privilege = privilegeOf(key, forward)) {
            return privilege;
        }
        if (!accepted.contains(key)) {
            return fmt::format("it adds the forward {}", key);
        }
        if (!isSameOrNarrowed(accepted.at(key), forward)) {
            return fmt::format("it changes the forward {}", key);
        }
    }
    // Removals are looked for only after every proposed forward has passed.
    for (const auto& [key, forward] : accepted.items()) {
        if (!proposed.contains(key)) {
            return fmt::format("it removes the forward {}", key);
        }
    }
    return std::nullopt;
}

} // namespace vantrel
