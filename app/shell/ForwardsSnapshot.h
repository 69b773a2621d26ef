#pragma once

#include "core/base/JsonValue.h"
#include "core/records/DevicePortAssociation.h"

#include <optional>
#include <vector>

namespace vantrel::app {

/** What the window knows at one moment about the forwards being served, for the tray and the notifications. */
struct ForwardsSnapshot {
    bool signedIn = false;
    bool daemonAnswers = false;
    std::vector<DevicePortAssociation> forwards; ///< the stored forwards, each with its key in ID
    std::optional<Json> status;                  ///< the daemon's last status answer; nothing when not known
};

} // namespace vantrel::app
