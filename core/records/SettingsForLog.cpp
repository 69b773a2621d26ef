#include "core/records/SettingsForLog.h"

#include "core/base/JsonValue.h"
#include "core/records/ServiceKeys.h"
#include "core/records/SettingsKeys.h"

#include <algorithm>
#include <array>

namespace vantrel {
namespace {

// The installation marker is the machine's serial number (or its machine-id), which identifies the computer.
constexpr std::array<std::string_view, 7> kHiddenMembers{
    STN_AUTH_TOKEN, FIELD_TOKEN,  FIELD_INSTALL_TOKEN, FIELD_INSTALL_COMMAND,
    FIELD_EMAIL,    "password", STN_INSTALLATION_TO_TRACK,
};

void redact(Json& value)
{
    if (value.is_array()) {
        std::for_each(value.begin(), value.end(), redact);
        return;
    }
    if (!value.is_object()) {
        return;
    }
    for (auto& [key, member] : value.items()) {
        if (std::find(kHiddenMembers.begin(), kHiddenMembers.end(), key) != kHiddenMembers.end()) {
            member = "<redacted>";
        } else {
            redact(member);
        }
    }
}

} // namespace

std::string settingsTextForLog(std::string_view jsonText)
{
    std::optional<Json> parsed = parseJson(jsonText);
    if (!parsed) {
        return "<not JSON, " + std::to_string(jsonText.size()) + " bytes>";
    }
    redact(*parsed);
    return toCompactJson(*parsed);
}

} // namespace vantrel
