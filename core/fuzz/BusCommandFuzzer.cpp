// Feeds arbitrary text to the reading of a bus command and to what the daemon logs of it. Beyond not crashing: a
// command read from any text is sent again as text that reads back to the same command, and the logged form of
// any text stays short.

#include "core/fuzz/FuzzCheck.h"
#include "core/messaging/IPCCommand.h"
#include "core/records/SettingsForLog.h"

#include "platform/LogExcerpt.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using vantrel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const IPCCommand command = IPCCommand::fromString(text);
    if (const auto serialized = command.serialize()) {
        const IPCCommand again = IPCCommand::fromString(*serialized);
        require(again.code == command.code && again.dataType == command.dataType && again.data == command.data);
    }
    static_cast<void>(integerValueOf(command.code));
    static_cast<void>(textOf(command.data));
    require(excerptForLog(settingsTextForLog(text)).size() <= kLogExcerptBytes + 64);
    return 0;
}
