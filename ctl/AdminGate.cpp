#include "ctl/AdminGate.h"

#include "core/store/SecureStorage.h"

#include "platform/PolkitTerminalAgent.h"

namespace vantrel::ctl {

Result<void> passAdminGate(const SecureStorage& storage)
{
    if (storage.isAdmin()) {
        return {};
    }
    // A desktop agent answers where one runs; the terminal agent steps in only where none does.
    const platform::PolkitTerminalAgent terminalAgent;
    AuthorizationRef authorization;
    if (storage.PreauthorizePrivilegedProcess(authorization) == 0) {
        return {};
    }
    return Error{"vantrel.ctl.admin", 1, "Not authorized to change the forwards: an admin has to confirm it.", nullptr};
}

} // namespace vantrel::ctl
