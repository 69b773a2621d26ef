#pragma once

#include "ShellCore/BencodeValue.h"

#include <cstdint>
#include <optional>

namespace vantrel {

/**
 * One incoming relay packet: its type, read as an integer, and the decoded list it came in (the type is its
 * first element). The elements are views into the received message: valid only during the callback that
 * delivers the packet.
 */
struct RelayPacket {
    std::int64_t type = 0;
    BencodeValue list;

    /** The element after the type at position index (0 is the first element after the type). */
    std::optional<BencodeValue> argument(std::size_t index) const { return list.element(index + 1); }
};

/**
 * The packet a decoded relay message holds: a non-empty list whose first element, the type, is a byte string of
 * decimal text (the relay writes every scalar that way). Anything else is not a packet.
 */
std::optional<RelayPacket> relayPacketOf(BencodeValue root);

} // namespace vantrel
