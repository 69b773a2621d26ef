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

} // namespace vantrel::ctl
