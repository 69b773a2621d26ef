#pragma once

#include <cstdint>
#include <system_error>

namespace vantrel::platform {

/**
 * Raises this process's soft limit of open files to its hard limit: the default soft limit (often 1,024) would
 * let a few hundred forwarded connections, each a local and a relay socket, exhaust a daemon. Thread-safe.
 */
std::error_code raiseOpenFileLimit();

/** The soft limit of open files now in force. */
std::uint64_t openFileLimit();

} // namespace vantrel::platform
