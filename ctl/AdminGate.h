#pragma once

#include "core/base/Result.h"

namespace vantrel {
class SecureStorage;
}

namespace vantrel::ctl {

/**
 * The admin gate in front of every change of the forwards: root and members of an admin group pass at once; any
 * other user is asked by the system's authorization service (polkit) to authenticate as an admin. Where no
 * desktop agent runs, the prompt comes in this terminal. An error when the user is refused or cancels.
 */
Result<void> passAdminGate(const SecureStorage& storage);

} // namespace vantrel::ctl
