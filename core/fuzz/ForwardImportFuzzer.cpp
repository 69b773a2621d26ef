// Feeds arbitrary file texts to the check an import passes before it replaces every stored forward. Beyond not
// crashing: what it accepts is an object of forward records with usable ports and a device, and what it refuses
// carries the one message the screens show.

#include "core/forwards/ForwardImport.h"
#include "core/fuzz/FuzzCheck.h"
#include "core/records/DevicePortAssociation.h"
#include "core/records/PortNumber.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using vantrel::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vantrel;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const Result<Json> checked = checkForwardsImport(text);
    if (!checked) {
        require(checked.error().description == kInvalidSettingsFormat);
        return 0;
    }
    require(checked.value().is_object());
    for (const auto& [key, record] : checked.value().items()) {
        const DevicePortAssociation forward = DevicePortAssociation::fromDict(record);
        require(portNumberOf(forward.localPort).has_value() && portNumberOf(forward.remotePort).has_value());
    }
    return 0;
}
