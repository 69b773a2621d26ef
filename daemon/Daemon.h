#pragma once

#include "daemon/ForwardStatusBoard.h"
#include "daemon/ForwardsGate.h"

#include "ShellCore/RoutingServer.h"

#include "core/base/Result.h"
#include "core/forwards/PortGrant.h"
#include "core/messaging/IPCCommand.h"
#include "core/records/DevicePortAssociation.h"
#include "core/records/SettingsMessage.h"

#include "platform/AllowedSenders.h"
#include "platform/SignalBus.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

/**
 * The background process that runs the forwards: on start and on every settings change it re-reads the shared
 * files and starts one listener per forward the signed-in user is granted; it writes the shared files on behalf
 * of the application and the finalizer (commands), answers pings, refreshes the user's port grants every 5 seconds
 * and reports a fresh installation once. Runs on the main queue (a strand of the process's io_context).
 */
class Daemon {
public:
    /** Commands longer than this are refused: no settings or forwards file is anywhere near this size. */
    static constexpr std::size_t kMaxCommandSize = 1024 * 1024;
    static constexpr std::chrono::seconds kProfileRefreshInterval{5};
    /** A local port that another program holds is tried again after this, the wait doubling up to the longest. */
    static constexpr std::chrono::seconds kListenRetryFirst{1};
    static constexpr std::chrono::seconds kListenRetryLongest{30};
    /**
     * After a network change, an open connection's relay has this long to show life, or the connection ends: long
     * enough for a Wi-Fi link to come back with the same address (the connection then lives on).
     */
    static constexpr std::chrono::seconds kConnectionCheckAfterChange{10};

    /**
     * A daemon whose forwarded connections run on pool and whose own logic runs on mainExecutor; it acts on the
     * commands of allowedSenders only, and lets a change of the forwards pass forwardsGate.
     */
    Daemon(IoContextPool& pool, boost::asio::any_io_executor mainExecutor,
           std::unique_ptr<platform::AllowedSenders> allowedSenders, ForwardsGate forwardsGate);
    ~Daemon();
    Daemon(const Daemon&) = delete;
    Daemon& operator=(const Daemon&) = delete;

    /** The start sequence: observers, the stored token, the first review and the profile refresh loop. Once. */
    void start();
    void stop();
    /** Closes every listener (and so every forwarded connection); for the end of the process. */
    void closeListeners();

    /**
     * The machine's network changed (or it woke from sleep): the relay connections kept ready and the kept
     * connections to the service may be dead without a word, so they are replaced, and the grants are re-read at
     * once. Open forwarded connections are checked: a live one goes on, a dead one ends within
     * kConnectionCheckAfterChange.
     */
    void networkChanged(const std::string& what);

    void reviewSettings();
    /** Starts the forward stored under key, when the user is granted its remote port and it names a device. */
    void startServer(const std::string& key, const DevicePortAssociation& association);
    void updateProfile();
    /** Re-reads the profile now; one already under way is followed at once by another. */
    void refreshProfileNow();

    void commandSetSettings(const std::string& settingsText);
    /** Stores and runs the forwards once the sender passes the gate; else tells the sender why not. */
    void commandSetData(const std::string& forwardsText, const platform::SignalSender& sender);
    /** Answers the asker alone: the settings carry the sign-in token. */
    void commandProvideSettings(const std::string& asker);
    void commandProvideData(const std::string& asker);
    /** Answers with the live state of every forward (command 102, README "Live status"). */
    void commandProvideStatus();

    /** "1.6 (1.16)". */
    static std::string getAppVersion();

    const std::vector<std::shared_ptr<RoutingServer>>& servers() const { return runningServers; }

private:
    void CallbackPing();
    /** Whether the sender of a bus message is root, the daemon's account or one of its group. */
    bool mayCommand(const platform::SignalSender& sender) const;
    void CallbackSettings(const platform::SignalSender& sender);
    void CallbackCommand(const std::optional<std::string>& text, const platform::SignalSender& sender);
    void dispatch(const IPCCommand& command, const platform::SignalSender& sender);
    /** After a notice: runs the forwards file as edited when its sender passes the gate, else writes it back. */
    void reviewEditedForwards(const platform::SignalSender& sender);
    /** Logs a refused change with the sender's uid and tells the sender why (command 103). */
    void refuse(const platform::SignalSender& sender, std::int64_t code, const std::string& reason);
    /** Writes the accepted forwards over a file that holds others, so that the file shows what runs. */
    void restoreAcceptedForwards(const Json& stored);
    /** After a store: reviews and announces the change, or logs that nothing was stored and announces nothing. */
    void reviewAndAnnounce(const Result<void>& stored, std::string_view what);
    void reportInstallationIfMarked(SettingsMessage settings);
    /** Stops the forwards whose remote port the account may no longer forward; starts those it may again. */
    void applyGrants(const JsonField& forwardingPorts);
    void stopForwardsNoLongerGranted(const PortGrant& grant);
    void startForwardsGrantedAgain(const PortGrant& grant);
    /** Closes and drops the servers of the forward stored under key. */
    void forgetServersOf(const std::string& key);
    void listenLater(const std::string& key, const std::shared_ptr<RoutingServer>& server);
    /** Listens, or notes why not; a port in use is tried again after nextTry, so the forward serves once it frees. */
    void tryListening(const std::string& key, const std::shared_ptr<RoutingServer>& server,
                      std::chrono::seconds nextTry);
    /** Samples the byte counts for the rates, then again after ForwardStatusBoard::kSampleInterval. */
    void sampleRates();

    IoContextPool& m_pool;
    boost::asio::any_io_executor m_mainExecutor;
    const std::unique_ptr<platform::AllowedSenders> m_allowedSenders;
    ForwardsGate m_forwardsGate; ///< the forwards table that runs, and who may change it
    std::shared_ptr<OpenChannelCount> m_openChannels; ///< across every listener; shared with them
    const bool m_traceSetup; ///< VANTREL_TRACE_SETUP: each connection logs the steps of its set-up
    /** Places for relay connections opened ahead, across every listener; none when VANTREL_RELAY_POOL is off. */
    std::shared_ptr<WarmRelayBudget> m_warmRelayBudget;
    bool started = false;
    std::vector<std::shared_ptr<RoutingServer>> runningServers;
    std::map<const RoutingServer*, std::string> m_keyOfServer; ///< the forward key of each running server
    ForwardStatusBoard m_status;
    bool m_profileCallUnderWay = false;
    bool m_profileWanted = false;        ///< a refresh was asked for while a call was under way
    std::uint64_t m_profileSchedule = 0; ///< the refresh timer's generation: older timers do nothing
};

} // namespace vantrel
