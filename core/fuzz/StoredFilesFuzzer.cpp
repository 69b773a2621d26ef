// Feeds arbitrary contents to the reading of the two shared files. The first byte picks what the rest is: the
// content of a settings file as found on disk (Base64 of the ciphertext), the JSON text inside a settings file
// (encrypted here first, so the fuzzer reaches the records behind the cipher), or a forwards file. Beyond not
// crashing: a text the reading accepts is a JSON object, and the records read from it write themselves back as
// records that read the same.

#include "core/forwards/PortGrant.h"
#include "core/fuzz/FuzzCheck.h"
#include "core/records/DevicePortAssociation.h"
#include "core/records/PortNumber.h"
#include "core/records/SettingsMessage.h"
#include "core/store/StoredFileText.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using namespace vantrel;
using vantrel::fuzz::require;

void readSettings(std::string_view content)
{
    const DecryptedSettings decrypted = decryptSettings(content);
    require(decrypted.text.has_value() != (decrypted.damage != nullptr));
    if (!decrypted.text) {
        return;
    }
    const std::optional<Json> parsed = parseJson(*decrypted.text);
    require(parsed && parsed->is_object());
    const SettingsMessage settings = SettingsMessage::createFromDict(*parsed);
    const Json written = settings.toDictionary();
    require(SettingsMessage::createFromDict(written).toDictionary() == written);
    if (settings.stnUser) {
        static_cast<void>(PortGrant(settings.stnUser->msgForwardingPorts).allows("22"));
    }
}

void readForwards(std::string_view content)
{
    if (recordDamage(content) != nullptr) {
        return;
    }
    const Json forwards = *parseJson(content);
    for (const auto& [key, record] : forwards.items()) {
        const DevicePortAssociation forward = DevicePortAssociation::fromDict(record);
        static_cast<void>(portNumberOf(forward.localPort));
        static_cast<void>(portNumberOf(forward.remotePort));
        const Json written = forward.toDictionary();
        require(DevicePortAssociation::fromDict(written).toDictionary() == written);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        readSettings(rest);
        break;
    case 1:
        readSettings(encryptSettings(rest));
        break;
    default:
        readForwards(rest);
        break;
    }
    return 0;
}
