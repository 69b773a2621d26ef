/*
 * Signs out through a chain of callbacks. The logout request comes first, then the removal of the
 * user's queued events, then a background operation that clears the preferences and the device
 * cache. Its finishing step restores debug mode, runs the caller's steps and tells the daemon the
 * settings without the session.
 */
#include "core/account/SignOut.h"

#include "core/CoreData/AsyncOperation.h"
#include "core/CoreData/CoreDataManager.h"
#include "core/analytics/ShellKeenTracker.h"
#include "core/service/ShellRESTAPI.h"
#include "core/store/SecureStorage.h"
#include "core/store/UserDefaults.h"

namespace vantrel {

SignOut::SignOut(ShellRESTAPI& api, ShellKeenTracker& tracker, UserDefaults& preferences, CoreDataManager& deviceCache,
                 const SecureStorage& storage, CommandSender sendToDaemon)
    : m_api(api)
    , m_tracker(tracker)
    , m_preferences(preferences)
    , m_deviceCache(deviceCache)
    , m_storage(storage)
    , m_sendToDaemon(std::move(sendToDaemon))
{
}

void SignOut::run(Step signedOutLocally, Step completion) const
{
    // Read before anything is cleared, so the finishing step can restore the value it had.
    const bool debugMode = m_preferences.getDebugMode();
    // The service's answer does not matter: an unreachable service must not keep the user signed in here.
    m_api.logoutWithCompletionHandler(
        [this, debugMode, signedOutLocally = std::move(signedOutLocally), completion = std::move(completion)](
            const GenericRESTResponse<Json>&) mutable {
            // Before the profile goes: the tracker finds the user's events by the e-mail it holds.
            m_tracker.removeQueuedEventsOfSignedInUser([this, debugMode, signedOutLocally = std::move(signedOutLocally),
                                                        completion = std::move(completion)]() mutable {
                clearLocalDataThen(debugMode, std::move(signedOutLocally), std::move(completion));
            });
        });
}

void SignOut::clearLocalDataThen(bool debugMode, Step signedOutLocally, Step completion) const
{
    UserDefaults& preferences = m_preferences;
    CoreDataManager& deviceCache = m_deviceCache;
    // Captures only the two services it clears, by reference, and runs on the operation queue.
    auto work = [&preferences, &deviceCache](AsyncOperation&) {
        preferences.clearUserData();
        deviceCache.clearAllData();
    };
    auto finish = [this, debugMode, signedOutLocally = std::move(signedOutLocally),
                   completion = std::move(completion)] {
        m_preferences.setDebugMode(debugMode);
        if (signedOutLocally) {
            signedOutLocally();
        }
        // The settings are read after the clearing and stripped of token and user before being
        // sent.
        m_sendToDaemon(settingsCommandAfterSignOut(m_storage.getConfig()));
        if (completion) {
            completion();
        }
    };
    AsyncOperation::initWithBlock(std::move(work), std::move(finish), true, m_deviceCache)->enqueue();
}

IPCCommand SignOut::settingsCommandAfterSignOut(SettingsMessage settings)
{
    // The session is removed first, then the announcement is set; the other settings pass through
    // unchanged.
    settings = withoutSession(std::move(settings));
    settings.stnVantrelAppChanged = kSignedOutAnnouncement;
    return IPCCommand::setSettings(settings);
}

SettingsMessage SignOut::withoutSession(SettingsMessage settings)
{
    // A default JsonField replaces whatever token was stored.
    settings.stnAuthToken = JsonField();
    settings.stnUser.reset();
    return settings;
}

} // namespace vantrel
