#pragma once

#include "core/messaging/IPCCommand.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::app {

/**
 * The application's side of the channel to the daemon: pings, the commands that hand it new settings or ask for
 * the forwards' live state, the settings-changed notice addressed to it, and what it sends back (pongs,
 * settings-changed notices, status answers, refusals). Notices reach the listeners on the main queue. A stored
 * change is not acknowledged: it counts as stored once a settings-changed notice finds it in the file
 * (sendAndConfirm); a refused one is answered, to this program alone.
 */
class DaemonLink {
public:
    using Listener = std::function<void()>;
    /** Receives the text of a status answer: a JSON object of live states keyed by forward key. */
    using StatusListener = std::function<void(const std::string& statusText)>;
    /** How a change ended: stored in time, refused by the daemon (with its reason), or neither in time. */
    struct StoreOutcome {
        bool stored = false;
        std::optional<std::string> refusal;
    };
    using StoreAnswer = std::function<void(const StoreOutcome& outcome)>;

    /** How long the daemon may take to store a change. */
    static constexpr std::chrono::seconds kStoreTimeout{5};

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

    /**
     * Sends command, then answers done at the first settings-changed notice after which isStored holds (another
     * program's change may be announced in between), at the daemon's refusal, or once kStoreTimeout passed
     * without either. Main queue only; done runs there, once.
     */
    void sendAndConfirm(const IPCCommand& command, std::function<bool()> isStored, StoreAnswer done);

    /** The link over the message bus; one per process, kept until the process ends. */
    static std::unique_ptr<DaemonLink> overMessageBus();

protected:
    /** Every link calls this at each settings-changed notice it hears, on the main queue. */
    void settingsChangedHeard();
    /** And this when the daemon refused a command of this program: the oldest such change waiting is answered. */
    void refusalHeard(std::int64_t refusedCode, const std::string& reason);

private:
    struct PendingStore {
        std::int64_t code; // of the command sent
        std::function<bool()> isStored;
        StoreAnswer done; // empty once answered
    };

    std::vector<std::shared_ptr<PendingStore>> m_pendingStores; // main queue only; the timeouts hold weak ones
};

} // namespace vantrel::app
