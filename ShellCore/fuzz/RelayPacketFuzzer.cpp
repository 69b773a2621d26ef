// Feeds arbitrary relay messages to the packet layer above bencode: finding the packet and its type, then reading
// every argument the way the relay connection and the routing handler do (ping text, identity text, ports,
// device bytes). Beyond not crashing: a packet's type is its first element's decimal value, and the pong built
// for any argument decodes back to that argument's text.

#include "ShellCore/Bencode.h"
#include "ShellCore/BencodeWriter.h"
#include "ShellCore/RelayPacket.h"

#include "core/base/Utf8.h"
#include "core/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace vantrel;
using vantrel::fuzz::require;

constexpr std::int64_t kPongType = 16;

void readArgument(BencodeValue argument)
{
    static_cast<void>(incomingInteger(argument));
    if (const auto bytes = argument.bytes()) {
        static_cast<void>(isValidUtf8(*bytes));
    }
    // The pong the relay connection would send for a ping carrying this argument.
    const std::string text = pingText(argument);
    std::string pong;
    BencodeWriter(pong).beginList().integer(kPongType).bytes(text).end();
    const auto decoded = decodeBencode(pong);
    require(decoded.ok());
    const BencodeValue answer = decoded.value().root();
    require(answer.element(0) && incomingInteger(*answer.element(0)) == kPongType);
    require(answer.element(1) && answer.element(1)->bytes() == std::string_view(text));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    const auto decoded = decodeBencode(message);
    if (!decoded.ok()) {
        return 0;
    }
    const auto packet = relayPacketOf(decoded.value().root());
    if (!packet) {
        return 0;
    }
    require(packet->type == incomingInteger(*packet->list.element(0)));
    for (std::size_t index = 0; const auto argument = packet->argument(index); ++index) {
        readArgument(*argument);
    }
    return 0;
}
