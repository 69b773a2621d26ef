/*
 * Wraps a decoded list as a packet when its first element is bytes that incomingInteger reads as
 * the type; anything else gives none.
 */
#include "ShellCore/RelayPacket.h"

#include "ShellCore/Bencode.h"

namespace vantrel {

std::optional<RelayPacket> relayPacketOf(BencodeValue root)
{
    const auto first = root.element(0);
    const auto type = first && first->isBytes() ? incomingInteger(*first) : std::nullopt;
    if (!type) {
        return std::nullopt;
    }
    return RelayPacket{*type, root};
}

} // namespace vantrel
