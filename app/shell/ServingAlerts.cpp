/*
 * Decides which tray alerts a new snapshot calls for by comparing it with the state watched for
 * the daemon and for each forward, keyed by the forward's ID. Signing out forgets all watched
 * state. The first sighting of the daemon or of a forward only records its state. A change raises
 * an alert unless the view already shows it or the same watch alerted less than kQuietTime ago.
 */
#include "app/shell/ServingAlerts.h"

#include "app/forwards/LiveState.h"
#include "app/shell/Texts.h"
#include "app/shell/TrayMenuModel.h"

#include <set>

namespace vantrel::app {

ServingAlerts::ServingAlerts(Clock clock)
    : m_clock(std::move(clock))
{
}

std::vector<ServingAlerts::Alert> ServingAlerts::observe(const ForwardsSnapshot& snapshot, Shown shown)
{
    std::vector<Alert> alerts;
    if (!snapshot.signedIn) {
        m_daemon.reset(); // nothing is served while signed out: a new session starts from what it finds
        m_forwards.clear();
        return alerts;
    }
    // The first snapshot of a session records the daemon's state without alerting.
    if (!m_daemon) {
        m_daemon = Watch{.serving = snapshot.daemonAnswers, .lastAlert = std::nullopt};
    } else if (snapshot.daemonAnswers) {
        m_daemon->serving = true; // answering again is no news: the forwards' own alerts say what serves
    } else if (changeToTell(*m_daemon, false, shown.daemonState)) {
        alerts.push_back({text("crv_alert_daemon_silent"), text("crv_alert_daemon_silent_body")});
    }
    // Forwards are judged only from a status that a daemon answering now supplied.
    if (snapshot.daemonAnswers && snapshot.status) {
        observeForwards(snapshot, shown.forwards, alerts);
    }
    return alerts;
}

void ServingAlerts::observeForwards(const ForwardsSnapshot& snapshot, bool shown, std::vector<Alert>& alerts)
{
    std::set<std::string> present;
    for (const DevicePortAssociation& forward : snapshot.forwards) {
        const std::string key = textOf(forward.ID).value_or("");
        present.insert(key);
        const bool serving = isServing(snapshot.status, key);
        // A key seen for the first time is recorded and skipped, so a forward added while its
        // state is unknown raises no alert.
        const auto [watch, first] = m_forwards.try_emplace(key, Watch{.serving = serving, .lastAlert = std::nullopt});
        if (first || !changeToTell(watch->second, serving, shown)) {
            continue;
        }
        const QString label = forwardLabel(forward);
        if (serving) {
            alerts.push_back({text("crv_alert_serving_again"), label});
        } else {
            alerts.push_back({text("crv_alert_not_serving"),
                              text("crv_alert_not_serving_body").arg(label, liveStateText(snapshot.status, key))});
        }
    }
    // Forgets forwards that are gone, so one that comes back is treated as new.
    std::erase_if(m_forwards, [&present](const auto& watched) { return !present.contains(watched.first); });
}

bool ServingAlerts::changeToTell(Watch& watch, bool serving, bool shown)
{
    if (watch.serving == serving) {
        return false;
    }
    // The state is updated even when no alert follows. A flip that happens while it is shown
    // therefore does not alert later, and it leaves lastAlert where it was.
    watch.serving = serving;
    const auto now = m_clock();
    if (shown || (watch.lastAlert && now - *watch.lastAlert < kQuietTime)) {
        return false;
    }
    watch.lastAlert = now;
    return true;
}

} // namespace vantrel::app
