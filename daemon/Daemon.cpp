/*
 * Runs the user's forwards. start registers the bus observers, loads the accepted forwards table
 * and reviews. A review closes every listener and starts one RoutingServer per accepted forward
 * that the port grant, the port numbers and the device serial permit; listening begins on a later
 * main-queue turn and is retried while the address is in use. Commands and settings notices count
 * only from allowed senders, and forwards changes pass the ForwardsGate before they are stored and
 * accepted. A periodic profile refresh re-reads the grants and stops or restarts only the forwards
 * they affect. m_status holds each forward's state for the status command.
 */
#include "daemon/Daemon.h"

#include "core/forwards/ForwardsChangeRules.h"
#include "core/forwards/PortGrant.h"

#include "core/analytics/FinalizerTracker.h"
#include "core/analytics/ShellKeenTracker.h"
#include "core/base/Deployment.h"
#include "core/base/ProcessRole.h"
#include "core/dispatch/MainQueue.h"
#include "core/messaging/VantrelDaemonUtils.h"
#include "core/records/PortNumber.h"
#include "core/records/SettingsForLog.h"
#include "core/service/ShellRESTAPI.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/LogExcerpt.h"
#include "platform/MemoryRelease.h"
#include "platform/ProcessLimits.h"

#include <algorithm>
#include <cassert>
#include <exception>
#include <set>
#include <system_error>

namespace vantrel {
namespace {

constexpr const char* kShortVersion = "1.6";
constexpr const char* kBuild = "1.16";

std::string textForLog(const JsonField& field)
{
    // Text members are logged as they are, other present values as compact JSON, and absent ones
    // as "(null)".
    return textOf(field).value_or(isPresent(field) ? toCompactJson(field) : "(null)");
}

// The command as it may appear in the log: the record it carries shows no secret and no e-mail, and a huge command
// shows only its beginning and its size.
std::string commandForLog(const IPCCommand& command)
{
    // Only the data member is passed through settingsTextForLog. The whole command is then cut
    // down by excerptForLog.
    Json shown = command.toDictionary();
    if (const auto data = textOf(command.data)) {
        shown["data"] = settingsTextForLog(*data);
    }
    return excerptForLog(toCompactJson(shown));
}

std::string senderForLog(const platform::SignalSender& sender)
{
    // Falls back to the bus unique name when the sender's uid is not known.
    return sender.uid ? "uid " + std::to_string(*sender.uid) : "unknown uid (" + sender.uniqueName + ")";
}

} // namespace

Daemon::Daemon(IoContextPool& pool, boost::asio::any_io_executor mainExecutor,
               std::unique_ptr<platform::AllowedSenders> allowedSenders, ForwardsGate forwardsGate)
    : m_pool(pool)
    , m_mainExecutor(std::move(mainExecutor))
    , m_allowedSenders(std::move(allowedSenders))
    , m_forwardsGate(std::move(forwardsGate))
    , m_openChannels(OpenChannelCount::create(m_mainExecutor, platform::releaseFreeMemory))
    , m_traceSetup(platform::environmentValue("VANTREL_TRACE_SETUP").has_value())
    , m_warmRelayBudget(platform::environmentValue("VANTREL_RELAY_POOL") == "off"
                            ? nullptr
                            : std::make_shared<WarmRelayBudget>())
{
    // The channel budget follows the process's open-file limit, so open channels stay within the
    // descriptors the daemon may use.
    m_openChannels->setBudget(OpenChannelCount::budgetForOpenFiles(platform::openFileLimit()));
}

Daemon::~Daemon()
{
    closeListeners();
}

std::string Daemon::getAppVersion()
{
    return fmt::format("{} ({})", kShortVersion, kBuild);
}

void Daemon::start()
{
    // start must run once, before stop. The asserts check this order in debug builds.
    assert(!started && "_started == NO");
    runningServers.clear();
    started = true;
    ShellUserDefaults& preferences = ShellUserDefaults::sharedInstance();
    preferences.setDebugMode(false);

    ShellKeenTracker::sharedTracker().setVersionString(getAppVersion());
    FinalizerTracker::sharedTracker().setVersionString(getAppVersion());
    ShellKeenTracker::sharedTracker().setCustomClient("macOS daemon");
    ShellKeenTracker::sharedTracker().initializeWithProjectId(deployment::kAnalyticsProjectId,
                                                              deployment::kAnalyticsWriteKey,
                                                              deployment::kAnalyticsReadKey);
    FinalizerTracker::sharedTracker().initializeWithProjectId(deployment::kAnalyticsProjectId,
                                                              deployment::kAnalyticsWriteKey,
                                                              deployment::kAnalyticsReadKey);

    VantrelDaemonUtils::addObserverForPingAsDaemon([this] { CallbackPing(); }, true);
    VantrelDaemonUtils::addObserverForSettingsChangedWithSender(
        [this](const platform::SignalSender& sender) { CallbackSettings(sender); }, true);
    VantrelDaemonUtils::addObserverForCommandAsDaemon(
        [this](const std::optional<std::string>& text, const platform::SignalSender& sender) {
            CallbackCommand(text, sender);
        },
        true);

    IS_DAEMON = true;
    // The token reaches the preferences before updateProfile below issues its request.
    preferences.setAuthToken(SecureStorage::sharedStorage().getConfig().stnAuthToken, false);
    const Json storedForwards = SecureStorage::sharedStorage().getData();
    m_forwardsGate.load(storedForwards);
    // The gate loads the stored table first. The file is then rewritten if it holds anything the
    // gate did not accept.
    restoreAcceptedForwards(storedForwards);
    reviewSettings();
    updateProfile();
    // Starts a sampling cycle that reschedules itself and never ends.
    sampleRates();
}

void Daemon::stop()
{
    assert(started && "_started == YES");
    started = false;
}

void Daemon::closeListeners()
{
    for (const auto& server : runningServers) {
        server->close();
    }
    runningServers.clear();
    // The key map is cleared with the servers, so no entry keeps pointing at a closed server.
    m_keyOfServer.clear();
}

// ---- Review ----

void Daemon::reviewSettings()
{
    logFormat("[v:{}] Daemon reviews settings", getAppVersion());
    ShellUserDefaults& preferences = ShellUserDefaults::sharedInstance();
    const SettingsMessage settings = SecureStorage::sharedStorage().getConfig();
    preferences.setAuthToken(settings.stnAuthToken, false);
    preferences.setRESTShellUser(settings.stnUser);
    reportInstallationIfMarked(settings);
    const Json& forwards = m_forwardsGate.accepted();
    // Closing every listener ends all forwarded connections, which is why the grant paths below
    // avoid a full review.
    closeListeners();
    // Without a token, every forward's state is cleared, not only the running ones.
    if (!isPresent(settings.stnAuthToken)) {
        m_status.clear();
        return; // nobody is signed in: no forward runs
    }
    if (const auto excess = excessOfForwardsTable(forwards)) {
        // Only a table stored before the limit existed: it would use up the daemon's descriptors.
        logFormat("[v:{}] no forward starts: {}", getAppVersion(), *excess);
        m_status.clear();
        return;
    }
    std::set<std::string> keys;
    for (const auto& [key, forward] : forwards.items()) {
        keys.insert(key);
        startServer(key, DevicePortAssociation::fromDict(forward));
    }
    // States set just above stay; states of keys that left the table are dropped.
    m_status.retainOnly(keys);
}

void Daemon::reportInstallationIfMarked(SettingsMessage settings)
{
    const auto marker = textOf(settings.stnInstallationToTrack);
    if (!marker || marker->empty()) {
        return;
    }
    logFormat("[v:{}] reporting the installation", getAppVersion());
    FinalizerTracker::sharedTracker().sendInstallation(*marker);
    // The marker is cleared once sent, so later reviews do not report the installation again.
    settings.stnInstallationToTrack = Json();
    (void)SecureStorage::sharedStorage().setConfig(settings);
    SecureStorage::sharedStorage().removeFinalizer();
}

void Daemon::startServer(const std::string& key, const DevicePortAssociation& association)
{
    const auto user = ShellUserDefaults::sharedInstance().getRESTShellUser();
    // Without a stored user, the grant is built from an empty value.
    const PortGrant grant(user ? user->msgForwardingPorts : Json());
    if (grant.allowsNothing()) {
        logFormat("{}", "You're not allowed to assign any remote port.\n");
        m_status.setNotAllowed(key, "the account may not forward any remote port");
        return;
    }
    if (!grant.allows(association.remotePort)) {
        logFormat("{}", fmt::format("You're not allowed to assign remote port {}.\n", textForLog(association.remotePort)));
        m_status.setNotAllowed(key, "the account may not forward remote port " + textForLog(association.remotePort));
        return;
    }
    // Both ports must parse as port numbers. The reason names both ports, because it does not say
    // which one failed.
    if (!portNumberOf(association.localPort) || !portNumberOf(association.remotePort)) {
        const std::string reason = fmt::format("local port {} or remote port {} is not a port number",
                                               textForLog(association.localPort), textForLog(association.remotePort));
        logFormat("[v:{}] skipped the forward {}: {}", getAppVersion(), textForLog(association.ID), reason);
        m_status.setFailed(key, reason);
        return;
    }
    if (!textOf(association.device.msgSerial)) {
        // Every connection would fail at once: nothing listens, and the status says why.
        logFormat("[v:{}] skipped the forward {}: it names no device", getAppVersion(), textForLog(association.ID));
        m_status.setNoDevice(key);
        return;
    }
    auto server = RoutingServer::createWithAssociation(std::make_shared<const DevicePortAssociation>(association),
                                                       m_pool, m_mainExecutor);
    server->setAppVersion(getAppVersion());
    server->setOpenChannelCount(m_openChannels);
    server->setTraceSetup(m_traceSetup);
    server->setWarmRelayBudget(m_warmRelayBudget);
    // The server reports its traffic into the board's activity record for this key.
    server->setActivity(m_status.activityOf(key));
    m_status.setStarting(key);
    listenLater(key, server);
    // Grant changes and forgetServersOf find a forward's key through this map from server pointer
    // to key.
    m_keyOfServer[server.get()] = key;
    runningServers.push_back(std::move(server));
}

void Daemon::listenLater(const std::string& key, const std::shared_ptr<RoutingServer>& server)
{
    // Listening starts on a later turn, after this review has closed every old listener.
    MainQueue::shared().post([this, key, server] { tryListening(key, server, kListenRetryFirst); });
}

void Daemon::tryListening(const std::string& key, const std::shared_ptr<RoutingServer>& server,
                          std::chrono::seconds nextTry)
{
    const Result<void> listening = server->listen();
    // Closedness is checked before the result, so a server closed meanwhile leaves the status
    // alone even if listen succeeded.
    if (server->isClosed()) {
        return; // a later review or a revoked grant owns the forward's state by now
    }
    if (listening) {
        m_status.setListening(key, server->listeningAddresses());
        return;
    }
    m_status.setFailed(key, listening.error().description);
    // Only an address in use is retried. Each wait doubles the previous one, capped at
    // kListenRetryLongest, and a closed server ends the retries at the check above.
    if (listening.error().code != static_cast<int>(std::errc::address_in_use)) {
        return; // nothing that waiting would change
    }
    MainQueue::shared().postAfter(nextTry, [this, key, server, nextTry] {
        tryListening(key, server, std::min(nextTry * 2, kListenRetryLongest));
    });
}

void Daemon::sampleRates()
{
    m_status.sample(ForwardStatusBoard::Clock::now());
    MainQueue::shared().postAfter(ForwardStatusBoard::kSampleInterval, [this] { sampleRates(); });
}

// ---- Profile refresh ----

void Daemon::updateProfile()
{
    m_profileCallUnderWay = true;
    ShellRESTAPI::sharedAPI().getProfileWithToken(std::nullopt, [this](GenericRESTResponse<RESTShellUser> response) {
        m_profileCallUnderWay = false;
        // Reachability is recorded whether or not the call returned an error.
        m_status.noteService(!response.serviceUnreachable());
        if (response.error) {
            logFormat("error getting user: {}", excerptForLog(response.error->description));
        } else if (response.result) {
            ShellUserDefaults::sharedInstance().setRESTShellUser(*response.result);
            // Grants are applied only when a profile arrived. After an error, the forwards keep
            // running under the old grant.
            applyGrants(response.result->msgForwardingPorts);
        }
        // A refresh asked for during this call runs right away instead of waiting a full interval.
        if (m_profileWanted) {
            m_profileWanted = false;
            updateProfile();
            return;
        }
        // Each planned refresh carries the schedule number it was planned with. For example, a
        // timer planned with 5 finds 6 after refreshProfileNow and does nothing; the new call then
        // plans with 7.
        MainQueue::shared().postAfter(kProfileRefreshInterval, [this, schedule = ++m_profileSchedule] {
            if (schedule == m_profileSchedule) {
                updateProfile();
            }
        });
    });
}

void Daemon::refreshProfileNow()
{
    if (m_profileCallUnderWay) {
        m_profileWanted = true;
        return;
    }
    ++m_profileSchedule; // the refresh already planned is this one
    updateProfile();
}

void Daemon::networkChanged(const std::string& what)
{
    logFormat("[v:{}] {}: connections kept ready are replaced, open ones checked and the grants re-read",
              getAppVersion(), what);
    // Idle kept connections are dropped. Open ones are checked after kConnectionCheckAfterChange,
    // and the grants are re-read through a profile refresh.
    ShellRESTAPI::sharedAPI().forgetKeptConnections();
    for (const auto& server : runningServers) {
        server->replaceWarmRelays();
        server->checkConnections(kConnectionCheckAfterChange);
    }
    refreshProfileNow();
}

void Daemon::applyGrants(const JsonField& forwardingPorts)
{
    const PortGrant grant(forwardingPorts);
    // When the profile does not make the grant known, the forwards are left as they run.
    if (!grant.isKnown()) {
        return;
    }
    stopForwardsNoLongerGranted(grant);
    startForwardsGrantedAgain(grant);
}

void Daemon::stopForwardsNoLongerGranted(const PortGrant& grant)
{
    for (const auto& server : runningServers) {
        // Servers that are already closed are skipped, so their recorded state is not overwritten.
        if (!server->isClosed() && !grant.allows(server->forward().remotePort)) {
            m_status.setNotAllowed(m_keyOfServer[server.get()], "the account may no longer forward remote port "
                                                                    + textForLog(server->forward().remotePort));
            // A closed server stays in runningServers under its key until forgetServersOf or the
            // next review removes it.
            server->close();
        }
    }
}

void Daemon::startForwardsGrantedAgain(const PortGrant& grant)
{
    const std::set<std::string> stopped = m_status.keysNotAllowed();
    if (stopped.empty() || grant.allowsNothing()) {
        return;
    }
    // Only these start: a review would also end the connections of the forwards that run on.
    const Json& forwards = m_forwardsGate.accepted();
    for (const auto& [key, forward] : forwards.items()) {
        const auto association = DevicePortAssociation::fromDict(forward);
        // The old, closed server of the key is removed first, so each key keeps at most one
        // server.
        if (stopped.contains(key) && grant.allows(association.remotePort)) {
            forgetServersOf(key);
            startServer(key, association);
        }
    }
}

void Daemon::forgetServersOf(const std::string& key)
{
    std::erase_if(runningServers, [&](const std::shared_ptr<RoutingServer>& server) {
        const auto found = m_keyOfServer.find(server.get());
        if (found == m_keyOfServer.end() || found->second != key) {
            return false;
        }
        server->close();
        m_keyOfServer.erase(found);
        return true;
    });
}

// ---- Notifications ----

void Daemon::CallbackPing()
{
    VantrelDaemonUtils::sendPingAsDaemon(true);
}

bool Daemon::mayCommand(const platform::SignalSender& sender) const
{
    // A sender whose uid the bus did not supply is never allowed.
    return sender.uid && m_allowedSenders->allows(*sender.uid);
}

void Daemon::CallbackSettings(const platform::SignalSender& sender)
{
    // A review ends every forwarded connection, so another account's notice must not cause one.
    if (!mayCommand(sender)) {
        logFormat("settings notice ignored: {} is not allowed to command the daemon", senderForLog(sender));
        return;
    }
    reviewEditedForwards(sender);
}

void Daemon::reviewEditedForwards(const platform::SignalSender& sender)
{
    const Json stored = SecureStorage::sharedStorage().getData();
    // An unchanged table means the notice is about settings, so a plain review runs. A different
    // table was edited outside the commands and must pass the same checks as commandSetData.
    if (stored == m_forwardsGate.accepted()) {
        reviewSettings();
        logFormat("Daemon received review settings message.");
        return;
    }
    if (const auto problem = problemOfForwardsTable(stored)) {
        refuse(sender, IPCCommand::kSetData, *problem);
        // The accepted table is written back over the refused edit.
        restoreAcceptedForwards(stored);
        return;
    }
    // decide answers through a callback. stored and sender are captured by value for it.
    m_forwardsGate.decide(stored, sender, [this, stored, sender](const std::optional<std::string>& refusal) {
        if (refusal) {
            refuse(sender, IPCCommand::kSetData, *refusal);
            restoreAcceptedForwards(stored);
            return;
        }
        m_forwardsGate.accept(stored);
        reviewSettings();
        logFormat("Daemon received review settings message.");
    });
}

void Daemon::restoreAcceptedForwards(const Json& stored)
{
    if (stored == m_forwardsGate.accepted()) {
        return;
    }
    logFormat("[v:{}] the forwards file holds forwards that were not accepted; it is written back", getAppVersion());
    (void)SecureStorage::sharedStorage().setData(m_forwardsGate.accepted());
}

void Daemon::refuse(const platform::SignalSender& sender, std::int64_t code, const std::string& reason)
{
    logFormat("[v:{}] command {} refused ({}): {}", getAppVersion(), code, senderForLog(sender), reason);
    // The refusal goes back to the asker by its bus unique name.
    VantrelDaemonUtils::answerCommandAsDaemon(sender.uniqueName, IPCCommand::refusal(code, reason));
}

void Daemon::CallbackCommand(const std::optional<std::string>& text, const platform::SignalSender& sender)
{
    // Checked before anything else: the bus policy may be missing or more open than the installed one.
    if (!mayCommand(sender)) {
        logFormat("command refused: {} is not allowed to command the daemon", senderForLog(sender));
        return;
    }
    try {
        if (!text) {
            logFormat("command message error:{} (from {})", "the command carries no text", senderForLog(sender));
            return;
        }
        // The size is checked before any parsing is done.
        if (text->size() > kMaxCommandSize) {
            logFormat("command message error:{} bytes is too large (from {})", text->size(), senderForLog(sender));
            return;
        }
        const auto parsed = parseJson(*text);
        // Only JSON that parses but is not an object is rejected here.
        if (parsed && !parsed->is_object()) {
            logFormat("command message error:{} (from {})", "the command is not a JSON object", senderForLog(sender));
            return;
        }
        // A throw from parsing or dispatching is caught below and only logged.
        const IPCCommand command = IPCCommand::fromString(*text);
        logFormat("command:{} (from {})", commandForLog(command), senderForLog(sender));
        dispatch(command, sender);
    } catch (const std::exception& error) {
        logFormat("command message error:{}", error.what());
    }
}

void Daemon::dispatch(const IPCCommand& command, const platform::SignalSender& sender)
{
    // A command without a code is ignored without a log line.
    if (!isPresent(command.code)) {
        return;
    }
    const std::int64_t code = integerValueOf(command.code);
    if (code == IPCCommand::kProvideSettings) {
        commandProvideSettings(sender.uniqueName);
    } else if (code == IPCCommand::kProvideData) {
        commandProvideData(sender.uniqueName);
    } else if (code == IPCCommand::kProvideStatus) {
        // Unlike the other two answers, the status is sent with sendCommandAsDaemon and is not
        // addressed to the asker.
        commandProvideStatus();
    } else if (code == IPCCommand::kSetData || code == IPCCommand::kSetSettings) {
        const auto data = textOf(command.data);
        if (!data) {
            logFormat("command message error:command {} carries no data text; ignored", code);
        } else if (code == IPCCommand::kSetData) {
            commandSetData(*data, sender);
        } else if (const std::optional<Json> settings = parseJson(*data); !settings || !settings->is_object()) {
            refuse(sender, code, "the settings are not a JSON object");
        } else {
            commandSetSettings(*data);
        }
    }
}

void Daemon::commandSetSettings(const std::string& settingsText)
{
    // Whether the store succeeded decides between a review with an announcement and only a log
    // line.
    reviewAndAnnounce(SecureStorage::sharedStorage().setConfigString(settingsText), "settings");
}

void Daemon::commandSetData(const std::string& forwardsText, const platform::SignalSender& sender)
{
    const std::optional<Json> proposed = parseJson(forwardsText);
    const std::optional<std::string> problem = proposed ? problemOfForwardsTable(*proposed)
                                                        : std::optional<std::string>("the forwards are not JSON text");
    if (problem) {
        refuse(sender, IPCCommand::kSetData, *problem);
        return;
    }
    m_forwardsGate.decide(*proposed, sender,
                          [this, forwardsText, proposed, sender](const std::optional<std::string>& refusal) {
                              if (refusal) {
                                  refuse(sender, IPCCommand::kSetData, *refusal);
                                  return;
                              }
                              const Result<void> stored = SecureStorage::sharedStorage().setDataString(forwardsText);
                              // The gate accepts the table only once the file holds it.
                              // reviewAndAnnounce then logs a failed store.
                              if (stored) {
                                  m_forwardsGate.accept(*proposed);
                              }
                              reviewAndAnnounce(stored, "forwards");
                          });
}

void Daemon::reviewAndAnnounce(const Result<void>& stored, std::string_view what)
{
    if (!stored) {
        // An announcement would tell the application the change is in place: it hears nothing, the files and the
        // running forwards stay as they were.
        logFormat("[v:{}] the {} were not stored, nothing changed: {}", getAppVersion(), what, stored.error().text());
        return;
    }
    reviewSettings();
    // The review runs before the announcement, so the forwards are restarted by the time the
    // application hears of the change.
    VantrelDaemonUtils::sendSettingsChangedAsDaemon(true);
}

void Daemon::commandProvideSettings(const std::string& asker)
{
    IPCCommand answer;
    answer.code = IPCCommand::kProvideSettings;
    if (auto text = SecureStorage::sharedStorage().getConfigString()) {
        // When there is no stored text, the answer goes out without data.
        answer.data = *text;
    }
    VantrelDaemonUtils::answerCommandAsDaemon(asker, answer);
}

void Daemon::commandProvideData(const std::string& asker)
{
    IPCCommand answer;
    answer.code = IPCCommand::kProvideData;
    if (auto text = SecureStorage::sharedStorage().getDataString()) {
        answer.data = *text;
    }
    VantrelDaemonUtils::answerCommandAsDaemon(asker, answer);
}

void Daemon::commandProvideStatus()
{
    IPCCommand answer;
    answer.code = IPCCommand::kProvideStatus;
    // The document is taken at the current time, which its rates are computed against.
    answer.data = toCompactJson(m_status.document(ForwardStatusBoard::Clock::now()));
    VantrelDaemonUtils::sendCommandAsDaemon(true, answer);
}

} // namespace vantrel
