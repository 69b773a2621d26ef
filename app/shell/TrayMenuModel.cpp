/*
 * Turns a ForwardsSnapshot into the tray's model: an overall state, a one-line summary and one
 * entry per forward with its label, its live-state text and whether it is served. A signed-out
 * snapshot stops early with only its summary. Otherwise the daemon's silence takes precedence over
 * any count of forwards that are not served.
 */
#include "app/shell/TrayMenuModel.h"

#include "app/forwards/AssociationCell.h"
#include "app/forwards/LiveState.h"
#include "app/shell/Texts.h"

#include <algorithm>

namespace vantrel::app {

QString forwardLabel(const DevicePortAssociation& forward)
{
    // The string table text takes the device name, the remote port and the local port in that
    // order as its %1, %2 and %3.
    return text("crv_tray_forward")
        .arg(AssociationCell::textOf(forward, AssociationCell::DeviceName),
             AssociationCell::textOf(forward, AssociationCell::RemotePort),
             AssociationCell::textOf(forward, AssociationCell::LocalPort));
}

bool isServing(const std::optional<Json>& status, const std::string& key)
{
    // Every state that liveStateIsProblem does not flag counts as serving.
    return !liveStateIsProblem(status, key);
}

TrayMenuModel TrayMenuModel::of(const ForwardsSnapshot& snapshot)
{
    TrayMenuModel model;
    // Signed out: forwards stay empty and state keeps its default, signedOut.
    if (!snapshot.signedIn) {
        model.summary = text("crv_tray_signed_out");
        return model;
    }
    for (const DevicePortAssociation& forward : snapshot.forwards) {
        // A forward whose ID has no text form is looked up under the empty key.
        const std::string key = textOf(forward.ID).value_or("");
        model.forwards.push_back({forward, forwardLabel(forward), liveStateText(snapshot.status, key),
                                  isServing(snapshot.status, key)});
    }
    const auto notServing = std::count_if(model.forwards.begin(), model.forwards.end(),
                                          [](const TrayForward& entry) { return !entry.serving; });
    // A silent daemon wins even when every forward reads as served.
    if (!snapshot.daemonAnswers) {
        model.state = TrayState::daemonSilent;
        model.summary = text("crv_tray_daemon_silent");
    } else if (notServing > 0) {
        model.state = TrayState::someNotServing;
        // The total picks the plural form and fills %n; arg then fills the lowest remaining marker
        // with the not-served count. With 5 forwards and 2 of them not served, those numbers are 5
        // and 2.
        model.summary = text("crv_tray_some_not_serving", static_cast<int>(model.forwards.size())).arg(notServing);
    } else {
        model.state = TrayState::allServing;
        model.summary = text("crv_tray_all_serving");
    }
    return model;
}

} // namespace vantrel::app
