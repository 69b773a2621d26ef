/*
 * Adds the signed-in user to the shell tracker's event data and clears that user's queued events.
 * Both read the profile from the preferences given at construction, and both use the profile's
 * e-mail under KEY_USER_NAME, so the key that tags an event is the key that removes it.
 */
#include "core/analytics/ShellKeenTracker.h"

#include "core/store/ShellUserDefaults.h"

namespace vantrel {

ShellKeenTracker::ShellKeenTracker(AnalyticsClient& client, const ShellUserDefaults& preferences, Clock clock)
    : KeenTracker(client, std::move(clock))
    , m_preferences(preferences)
{
}

ShellKeenTracker& ShellKeenTracker::sharedTracker()
{
    // A function-local static, built on the first call from the shared client and preferences with
    // the default system clock; later calls return the same object.
    static ShellKeenTracker tracker(AnalyticsClient::sharedClient(), ShellUserDefaults::sharedInstance());
    return tracker;
}

void ShellKeenTracker::fillDataWithUser(Json& data) const
{
    const auto user = m_preferences.getRESTShellUser();
    // With no profile, or a profile without an e-mail, the data is left untouched: the key is not
    // written, not even as null.
    if (user && isPresent(user->msgEmail)) {
        data[KEY_USER_NAME] = user->msgEmail;
    }
}

void ShellKeenTracker::fillDataWithCommonElements(Json& data) const
{
    fillDataWithUser(data);
}

void ShellKeenTracker::removeQueuedEventsOfSignedInUser(AnalyticsClient::Completion finished)
{
    const auto user = m_preferences.getRESTShellUser();
    // textOf gives nothing when the e-mail is absent or is not a text, so such a profile is
    // treated like no profile at all.
    const auto email = user ? textOf(user->msgEmail) : std::nullopt;
    if (!email) {
        // With nobody signed in, finished is called here directly on the calling thread and
        // nothing is removed.
        if (finished) {
            finished();
        }
        return;
    }
    m_client.removeQueuedEvents(KEY_USER_NAME, *email, std::move(finished));
}

} // namespace vantrel
