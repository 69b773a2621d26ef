#pragma once

#include "app/shell/ForwardsSnapshot.h"

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::app {

/**
 * Decides which changes the user is told of on the desktop: a forward that stops being served (its port taken,
 * not allowed, the service or the relay unreachable) or is served again, and the daemon that stops answering.
 * The first state seen of a forward is no change, nor is a forward removed or a sign-out. At most one alert per
 * forward (and for the daemon) within kQuietTime; none for what the window shows the user at that moment. A
 * change left untold is not told later. GUI thread only.
 */
class ServingAlerts {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::chrono::minutes kQuietTime{1};

    struct Alert {
        QString summary;
        QString body;
    };

    /** What the window shows the user now, so nothing need be told of it. */
    struct Shown {
        bool daemonState = false; ///< the window is active: its footer shows the daemon's state
        bool forwards = false;    ///< and the forwards list is its screen
    };

    explicit ServingAlerts(Clock clock);

    /** The alerts for what changed since the last snapshot. */
    std::vector<Alert> observe(const ForwardsSnapshot& snapshot, Shown shown);

private:
    struct Watch {
        bool serving = true;
        std::optional<std::chrono::steady_clock::time_point> lastAlert;
    };

    /** Records serving in watch; whether the change is to be told now (and then marks it told). */
    bool changeToTell(Watch& watch, bool serving, bool shown);
    void observeForwards(const ForwardsSnapshot& snapshot, bool shown, std::vector<Alert>& alerts);

    Clock m_clock;
    std::optional<Watch> m_daemon;            // nothing before the first signed-in snapshot
    std::map<std::string, Watch> m_forwards; // by forward key, those last seen with a known state
};

} // namespace vantrel::app
