/*
 * Completes a sign-in: saves the profile to the preferences and builds a set-settings command. The
 * command carries the stored settings, the profile, the sign-in flag and the preferences' token.
 * completeWithProfile sends it as the daemon and returns its text.
 */
#include "core/account/SignIn.h"

#include "core/messaging/VantrelDaemonUtils.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

namespace vantrel {

std::string SignIn::completeWithProfile(const RESTShellUser& profile, ShellUserDefaults& preferences,
                                        const SecureStorage& storage)
{
    const IPCCommand command = settingsCommandWithProfile(profile, preferences, storage);
    VantrelDaemonUtils::sendCommandAsDaemon(false, command);
    // Yields an empty string when textOf finds no text in the command's data.
    return textOf(command.data).value_or("");
}

IPCCommand SignIn::settingsCommandWithProfile(const RESTShellUser& profile, ShellUserDefaults& preferences,
                                              const SecureStorage& storage)
{
    preferences.setRESTShellUser(profile);
    SettingsMessage settings = storage.getConfig();
    settings.stnUser = profile;
    settings.stnVantrelAppChanged = 1;
    // Without a token in the preferences, the stored settings keep whatever token they already
    // hold.
    if (const auto token = preferences.getAuthToken()) {
        settings.stnAuthToken = *token;
    }
    return IPCCommand::setSettings(settings);
}

} // namespace vantrel
