#pragma once

#include "core/messaging/IPCCommand.h"

#include <functional>
#include <memory>
#include <string>

namespace vantrel::app {

/**
 * The application's side of the channel to the daemon: pings, the commands that hand it new settings or ask for
 * the forwards' live state, the settings-changed notice addressed to it, and what it sends back (pongs,
 * settings-changed notices, status answers). Notices reach the listeners on the main queue. Nothing is
 * acknowledged.
 */
class DaemonLink {
public:
    using Listener = std::function<void()>;
    /** Receives the text of a status answer: a JSON object of live states keyed by forward key. */
    using StatusListener = std::function<void(const std::string& statusText)>;

    virtual ~DaemonLink() = default;

    virtual void ping() = 0;
    virtual void sendCommand(const IPCCommand& command) = 0;
    /** Sets who hears the daemon's pongs and its settings-changed notices (replacing earlier listeners). */
    virtual void listen(Listener onPong, Listener onSettingsChanged) = 0;

    /** Tells the daemon to review its settings and forwards. */
    virtual void sendSettingsChanged() = 0;
    /** Asks the daemon for the live state of its forwards; the answer goes to the forwards listener. */
    virtual void requestStatus() = 0;
    /**
     * Sets who hears, beside the listeners above, the settings-changed notices and the status answers: the
     * forwards list (replacing earlier ones).
     */
    virtual void listenForForwards(Listener onSettingsChanged, StatusListener onStatus) = 0;

    /** The link over the message bus; one per process, kept until the process ends. */
    static std::unique_ptr<DaemonLink> overMessageBus();
};

} // namespace vantrel::app
