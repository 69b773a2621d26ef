#pragma once

#include "app/shell/ForwardsSnapshot.h"

#include <QString>

#include <vector>

namespace vantrel::app {

/** The overall state the tray icon shows, worst first. */
enum class TrayState { signedOut, daemonSilent, someNotServing, allServing };

/** One forward as the tray menu lists it. */
struct TrayForward {
    DevicePortAssociation forward;
    QString label; ///< "Kitchen Pi:22 at localhost:8022"
    QString state; ///< as the forwards list says it ("Listening", "Not listening: Address already in use")
    bool serving = true;
};

/**
 * What the tray shows for a snapshot: the overall state (signed out; the daemon does not answer; some forward
 * is not served; all are, which includes having none), a one-line summary for the tooltip, and each forward with
 * its state (none while signed out).
 */
struct TrayMenuModel {
    TrayState state = TrayState::signedOut;
    QString summary;
    std::vector<TrayForward> forwards;

    static TrayMenuModel of(const ForwardsSnapshot& snapshot);
};

/** "Kitchen Pi:22 at localhost:8022": the device, its port and where the forward is reached. */
QString forwardLabel(const DevicePortAssociation& forward);

/** Whether the daemon serves the forward of key, as its status says (nothing known counts as serving). */
bool isServing(const std::optional<Json>& status, const std::string& key);

} // namespace vantrel::app
