#pragma once

#include "core/base/JsonValue.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace vantrel {

/**
 * The most forwards the daemon keeps: each takes a listening socket and up to 1,000 connections, and the daemon
 * needs descriptors left for the message bus, its files and the service. A larger table is refused whole.
 */
inline constexpr std::size_t kMaxForwards = 256;

/** Local ports below this one are privileged: only the daemon's capability lets it listen there. */
inline constexpr std::uint16_t kFirstUnprivilegedPort = 1024;

/** Why the daemon keeps none of table's forwards: it holds more than kMaxForwards; else nothing. */
std::optional<std::string> excessOfForwardsTable(const Json& table);

/** Why nobody may store proposed as the forwards table (not an object of forward records, too many); else nothing. */
std::optional<std::string> problemOfForwardsTable(const Json& proposed);

/**
 * Why replacing the accepted forwards table with proposed needs an admin, as a text for the user; nothing when a
 * member of the group may make the change alone. It needs one when it adds or removes a forward, changes one in
 * anything but narrowing it to this computer, or leaves any forward on a local port below 1024 or open to the
 * network.
 */
std::optional<std::string> whyChangeNeedsAdmin(const Json& accepted, const Json& proposed);

} // namespace vantrel
