#pragma once

#include "core/messaging/IPCCommand.h"

#include <functional>
#include <memory>

namespace vantrel::app {

/**
 * The application's side of the channel to the daemon: pings, the command that hands it new settings, and the
 * two notices it sends back. Notices reach the listeners on the main queue. Nothing is acknowledged.
 */
class DaemonLink {
public:
    using Listener = std::function<void()>;

    virtual ~DaemonLink() = default;

    virtual void ping() = 0;
    virtual void sendCommand(const IPCCommand& command) = 0;
    /** Sets who hears the daemon's pongs and its settings-changed notices (replacing earlier listeners). */
    virtual void listen(Listener onPong, Listener onSettingsChanged) = 0;

    /** The link over the message bus; one per process, kept until the process ends. */
    static std::unique_ptr<DaemonLink> overMessageBus();
};

} // namespace vantrel::app
