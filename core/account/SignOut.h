#pragma once

#include "core/messaging/IPCCommand.h"
#include "core/records/SettingsMessage.h"

#include <functional>

namespace vantrel {

class CoreDataManager;
class SecureStorage;
class ShellKeenTracker;
class ShellRESTAPI;
class UserDefaults;

/**
 * The sign-out procedure, whatever its cause (the user, an expired session, another copy of the application):
 * end the session at the service, remove the queued usage events that name the user (none is uploaded after the
 * user has left), clear the program's preferences and the device cache in the background, and
 * tell the daemon the stored settings without token and user, with the sign-out announcement (2). A service that
 * cannot be reached does not stop the local sign-out. The daemon stores the record and announces it; this
 * program never writes the settings file itself.
 *
 * Call run on the main queue; every step it hands back runs there too. The services must outlive the procedure
 * (they are the process-wide instances in the application).
 */
class SignOut {
public:
    using Step = std::function<void()>;
    using CommandSender = std::function<void(const IPCCommand&)>;

    SignOut(ShellRESTAPI& api, ShellKeenTracker& tracker, UserDefaults& preferences, CoreDataManager& deviceCache,
            const SecureStorage& storage, CommandSender sendToDaemon);

    /**
     * Runs the procedure. Once the local data is gone: the debug-mode preference gets back the value it had
     * before, signedOutLocally runs (the application shows its sign-in screen), the daemon is told, and
     * completion runs (either may be empty).
     */
    void run(Step signedOutLocally, Step completion) const;

    /** The command that hands the daemon settings after a sign-out: no token, no user, announcement 2. */
    static IPCCommand settingsCommandAfterSignOut(SettingsMessage settings);
    /** The settings without the session they may hold: no token, no user. */
    static SettingsMessage withoutSession(SettingsMessage settings);

    /** The sign-out announcement in the settings field stnVantrelAppChanged. */
    static constexpr int kSignedOutAnnouncement = 2;

private:
    void clearLocalDataThen(bool debugMode, Step signedOutLocally, Step completion) const;

    ShellRESTAPI& m_api;                // process-wide; outlives every run
    ShellKeenTracker& m_tracker;        // process-wide; reads the profile the preferences still hold
    UserDefaults& m_preferences;        // process-wide; thread-safe, cleared on the operation queue
    CoreDataManager& m_deviceCache;     // process-wide; cleared on the operation queue
    const SecureStorage& m_storage;     // process-wide; read on the main queue
    CommandSender m_sendToDaemon;
};

} // namespace vantrel
