#pragma once

#include "core/account/SignOut.h"
#include "core/base/Error.h"
#include "core/records/RESTShellUser.h"

#include "platform/Authorization.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel {
class BiometricHandler;
class SecureStorage;
class ShellUserDefaults;
}

namespace vantrel::app {

class DaemonLink;
class DesktopPreferences;

/**
 * Everything outside the process that the application's frame talks to, in one place: the shared files, the
 * preferences, the daemon, the service, the admin prompt, the browser and the desktop. The program wires the real ones
 * (live); tests put their own in. Completions arrive on the main queue. The referenced objects outlive the
 * frame.
 */
struct AppServices {
    using VersionAnswer = std::function<void(std::optional<std::string> text)>;
    using ProfileAnswer = std::function<void(std::optional<RESTShellUser> user, std::optional<Error> error)>;

    const SecureStorage& storage;
    ShellUserDefaults& preferences;
    DaemonLink& daemon;
    /** Fetches the release site's latest version text; nothing on a transport error or an undecodable body. */
    std::function<void(VersionAnswer)> fetchLatestVersion;
    /** Fetches the signed-in user's profile (a successful answer is also stored in the preferences). */
    std::function<void(ProfileAnswer)> fetchProfile;
    /** The sign-out procedure: its steps after the local data is gone. */
    std::function<void(SignOut::Step signedOutLocally, SignOut::Step completion)> signOut;
    /** Whether the user is an admin. Slow (runs a program): called off the GUI thread. */
    std::function<bool()> isAdmin;
    /** Asks for admin rights, with a prompt; Granted, or why not. Blocks: called off the GUI thread. */
    std::function<platform::AuthorizationStatus()> authorizeAdmin;
    std::function<void(const std::string& url)> openInBrowser;
    /** Starts a program of the desktop (a terminal) on its own, without waiting for it; false when it could not. */
    std::function<bool(const QString& program, const QStringList& arguments)> startProgram;
    /** How the application lives on this desktop (tray, web ports), as the user chose. */
    DesktopPreferences& desktop;
    /** A new handler of the saved sign-ins (the password store and the owner's confirmation), made per use. */
    std::function<std::shared_ptr<BiometricHandler>()> savedAccounts;

    /** The real services of the program, over the process-wide instances. */
    static AppServices live(DaemonLink& daemon, const SignOut& signOut, DesktopPreferences& desktop);
};

} // namespace vantrel::app
