#pragma once

#include "core/messaging/IPCCommand.h"
#include "core/records/RESTShellUser.h"

#include <string>

namespace vantrel {

class SecureStorage;
class ShellUserDefaults;

/** What follows a successful sign-in, once the service has given the token and the user's profile. */
class SignIn {
public:
    SignIn() = delete;

    /**
     * Keeps the profile in the preferences and sends the daemon the stored settings with this user, the sign-in
     * token of the preferences and the sign-in flag (`stnVantrelAppChanged` 1), as command 199. The token goes
     * along because the daemon may not have stored the one the service call sent it just before: the settings
     * read here could still lack it, and storing them without it would sign the user out again.
     *
     * Returns the settings text sent, which the daemon stores as it stands.
     */
    static std::string completeWithProfile(const RESTShellUser& profile, ShellUserDefaults& preferences,
                                           const SecureStorage& storage);

    /** As completeWithProfile, for a caller with a channel of its own to the daemon: the command is returned. */
    static IPCCommand settingsCommandWithProfile(const RESTShellUser& profile, ShellUserDefaults& preferences,
                                                 const SecureStorage& storage);
};

} // namespace vantrel
