#pragma once

#include "ctl/CtlContext.h"
#include "ctl/DaemonLink.h"

#include <optional>
#include <string>

namespace vantrel::ctl {

/**
 * `login [EMAIL]`: asks for what is missing (the e-mail, the password without echo, the second-factor code when
 * the account has one; from standard input line by line when it is not a terminal), signs in, and has the daemon
 * store the token and the profile.
 */
int runLogin(CtlContext& context, DaemonLink& daemon, std::optional<std::string> email);

/**
 * `logout`: ends the session at the service (an unreachable service does not keep the user signed in), clears the
 * tool's preferences and device cache, and has the daemon store the settings without token and user, announcing
 * the sign-out to every running application.
 */
int runLogout(CtlContext& context, DaemonLink& daemon);

} // namespace vantrel::ctl
