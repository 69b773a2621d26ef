#pragma once

#include "core/analytics/KeenTracker.h"

namespace vantrel {

class ShellUserDefaults;

/** The application's tracker (the daemon starts it too): every handled event names the signed-in user. */
class ShellKeenTracker final : public KeenTracker {
public:
    ShellKeenTracker(AnalyticsClient& client, const ShellUserDefaults& preferences, Clock clock = systemClock);

    static ShellKeenTracker& sharedTracker();

    /** Puts "username" = the held profile's e-mail into the data when a profile with an e-mail is held. */
    void fillDataWithUser(Json& data) const override;
    void fillDataWithCommonElements(Json& data) const override;
    /**
     * At sign-out, before the profile is forgotten: removes the queued events that carry the signed-in user's
     * e-mail, so that none is uploaded after the user has left. finished runs on the main queue once they are gone.
     */
    void removeQueuedEventsOfSignedInUser(AnalyticsClient::Completion finished = {});
    std::string getAppVersion() const override { return versionString; }

    void setVersionString(std::string version) { versionString = std::move(version); }

private:
    const ShellUserDefaults& m_preferences;
    std::string versionString;
};

} // namespace vantrel
