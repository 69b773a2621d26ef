// Sends the daemon one command, as any program on the bus may: command-sender CODE DATA, or the settings-changed
// notice: command-sender settings-changed. Prints "sent" and stays connected until SIGTERM, so that the daemon can
// still ask the bus who sent it; prints "refused: REASON" for each refusal the daemon sends it.

#include "core/dispatch/AsioMainQueue.h"
#include "core/messaging/IPCCommand.h"
#include "core/messaging/VantrelDaemonUtils.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>

#include <cstdio>
#include <iostream>
#include <string>

using namespace vantrel;

int main(int argc, char** argv)
{
    const bool settingsChanged = argc == 2 && std::string(argv[1]) == "settings-changed";
    if (argc != 3 && !settingsChanged) {
        std::fputs("usage: command-sender CODE DATA | command-sender settings-changed\n", stderr);
        return 2;
    }
    boost::asio::io_context context;
    AsioMainQueue queue(context.get_executor());
    ScopedMainQueue installation(queue);

    VantrelDaemonUtils::addObserverForCommandAsDaemon(
        [](const std::optional<std::string>& text, const platform::SignalSender&) {
            if (const auto reason = IPCCommand::fromString(text.value_or("")).refusalReasonFor(IPCCommand::kSetData)) {
                std::cout << "refused: " << *reason << std::endl;
            }
        },
        false);
    if (settingsChanged) {
        VantrelDaemonUtils::sendSettingsChangedAsDaemon(false);
    } else {
        IPCCommand command;
        command.code = std::stoll(argv[1]);
        command.data = std::string(argv[2]);
        VantrelDaemonUtils::sendCommandAsDaemon(false, command);
    }
    std::puts("sent");
    std::fflush(stdout);

    boost::asio::signal_set stop(context, SIGTERM, SIGINT);
    stop.async_wait([&context](const boost::system::error_code&, int) { context.stop(); });
    context.run();
    return 0;
}
