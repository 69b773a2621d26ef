#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace vantrel::platform {

/** The value of an environment variable, or nothing when it is unset or empty. Thread-safe for reading. */
std::optional<std::string> environmentValue(const char* name);

/** The home directory of the current user ($HOME, else the password database). */
std::string homeDirectory();

/** The mode a file this process creates gets: read and write for all, less the bits of its umask. */
mode_t newFileModeOfProcess();

/** Whether the process runs with root's effective user id. */
bool runsAsRoot();

/**
 * Whether the process holds the group, as its effective or one of its supplementary groups (those of the login, so
 * a user added to the group holds it from their next login on). Nothing when no such group exists.
 */
std::optional<bool> holdsGroup(const std::string& group);

} // namespace vantrel::platform
