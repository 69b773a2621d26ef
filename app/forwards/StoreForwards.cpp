/*
 * Sends the full forwards text to the daemon as a set-data command.
 */
#include "app/forwards/StoreForwards.h"

#include "app/shell/AppServices.h"

#include "core/store/SecureStorage.h"

namespace vantrel::app {

void storeForwards(AppServices& services, const std::string& forwardsText, DaemonLink::StoreAnswer done)
{
    IPCCommand command;
    command.code = IPCCommand::kSetData;
    command.data = forwardsText;
    const SecureStorage& storage = services.storage;
    // Success means storage reads back exactly the sent text; storage is held by reference through
    // the wait.
    services.daemon.sendAndConfirm(
        command, [&storage, forwardsText] { return storage.getDataString() == forwardsText; }, std::move(done));
}

} // namespace vantrel::app
