#pragma once

#include "app/shell/AppServices.h"
#include "app/shell/DaemonLink.h"
#include "app/shell/DesktopPreferences.h"

#include "core/dispatch/MainQueue.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

/**
 * A daemon that answers pings when told to, keeps the commands it gets, stores forwards and settings and announces
 * them as the real one does unless it is stopped or refuses, and sends notices on request.
 */
class FakeDaemon final : public app::DaemonLink {
public:
    void ping() override
    {
        ++pings;
        if (answersPings) {
            MainQueue::shared().post([this] { pong(); });
        }
    }

    void sendCommand(const IPCCommand& command) override
    {
        commands.push_back(command);
        if (refusal && integerValueOf(command.code) == IPCCommand::kSetData) {
            MainQueue::shared().post([this, reason = *refusal] { refusalHeard(IPCCommand::kSetData, reason); });
            return;
        }
        if (stopped) {
            return;
        }
        const std::string data = textOf(command.data).value_or("");
        if (integerValueOf(command.code) == IPCCommand::kSetData) {
            (void)SecureStorage::sharedStorage().setDataString(data);
            MainQueue::shared().post([this] { announceSettingsChanged(); });
        } else if (storesSettings && integerValueOf(command.code) == IPCCommand::kSetSettings) {
            (void)SecureStorage::sharedStorage().setConfigString(data);
            MainQueue::shared().post([this] { announceSettingsChanged(); });
        }
    }

    void listen(Listener onPong, Listener onSettingsChanged) override
    {
        m_onPong = std::move(onPong);
        m_onSettingsChanged = std::move(onSettingsChanged);
    }

    void sendSettingsChanged() override { ++settingsChangedNotices; }
    void requestStatus() override { ++statusRequests; }

    void listenForForwards(Listener onSettingsChanged, StatusListener onStatus) override
    {
        m_forwardsOnSettingsChanged = std::move(onSettingsChanged);
        m_onStatus = std::move(onStatus);
    }

    void pong() { m_onPong(); }
    void announceSettingsChanged()
    {
        settingsChangedHeard();
        if (m_onSettingsChanged) {
            m_onSettingsChanged();
        }
        if (m_forwardsOnSettingsChanged) {
            m_forwardsOnSettingsChanged();
        }
    }
    void answerStatus(const std::string& statusText) { m_onStatus(statusText); }

    bool answersPings = false;
    bool stopped = false; ///< hears nothing: stores nothing
    std::optional<std::string> refusal; ///< refuses every forwards change with this reason
    /** Stores the settings of command 199 as the daemon does; off for tests that write the settings themselves. */
    bool storesSettings = false;
    int pings = 0;
    std::vector<IPCCommand> commands;
    int settingsChangedNotices = 0; ///< addressed to the daemon
    int statusRequests = 0;

private:
    Listener m_onPong;
    Listener m_onSettingsChanged;
    Listener m_forwardsOnSettingsChanged;
    StatusListener m_onStatus;
};

/**
 * The world outside the application for the frame's tests: the shared files and preferences of the process
 * (pointed at temporary folders by the test's main), a fake daemon, and service calls, sign-outs, admin prompts
 * and browser requests that wait for the test to answer them.
 */
class FakeWorld {
public:
    FakeWorld()
    {
        SecureStorage::sharedStorage().setConfig(SettingsMessage());
        ShellUserDefaults::sharedInstance().clearUserData();
        app::DesktopPreferences::standardStore().removeAll();
    }

    app::AppServices services()
    {
        return app::AppServices{
            .storage = SecureStorage::sharedStorage(),
            .preferences = ShellUserDefaults::sharedInstance(),
            .daemon = daemon,
            .fetchLatestVersion = [this](app::AppServices::VersionAnswer answer) {
                versionRequests.push_back(std::move(answer));
            },
            .fetchProfile = [this](app::AppServices::ProfileAnswer answer) {
                profileRequests.push_back(std::move(answer));
                profileRequestTokens.push_back(preferences().getAuthToken());
            },
            .signOut = [this](SignOut::Step signedOutLocally, SignOut::Step completion) {
                signOuts.push_back({std::move(signedOutLocally), std::move(completion)});
            },
            .isAdmin = [this] { return admin; },
            .authorizeAdmin = [this] {
                ++adminPrompts;
                return grantsAdmin ? platform::AuthorizationStatus::Granted : adminRefusal;
            },
            .openInBrowser = [this](const std::string& url) { openedUrls.push_back(url); },
            .startProgram = [this](const QString& program,
                                   const QStringList& arguments) {
                startedPrograms.push_back(QStringList{program} + arguments);
                return startsPrograms;
            },
            .desktop = desktop,
            .savedAccounts = {}, // no password store: tests that need one put theirs in
        };
    }

    /**
     * Completes the oldest pending sign-out as the procedure would: the preferences cleared, signed out locally,
     * then done.
     */
    void finishSignOut()
    {
        auto [signedOutLocally, completion] = std::move(signOuts.front());
        signOuts.erase(signOuts.begin());
        ++finishedSignOuts;
        preferences().clearUserData();
        if (signedOutLocally) {
            signedOutLocally();
        }
        if (completion) {
            completion();
        }
    }

    /** Answers the oldest pending version request. */
    void answerVersion(std::optional<std::string> text)
    {
        auto answer = std::move(versionRequests.front());
        versionRequests.erase(versionRequests.begin());
        answer(std::move(text));
    }

    void answerProfile(std::optional<RESTShellUser> user)
    {
        auto answer = std::move(profileRequests.front());
        profileRequests.erase(profileRequests.begin());
        std::optional<Error> error;
        if (!user) {
            error = Error{"test", 1, "no profile", {}};
        }
        answer(std::move(user), std::move(error));
    }

    static ShellUserDefaults& preferences() { return ShellUserDefaults::sharedInstance(); }
    /** Stores a sign-in token and a user in the preferences, as a sign-in does. */
    static void signIn(const std::string& name = "Demo User")
    {
        preferences().setAuthToken(JsonField("token"), false);
        RESTShellUser user;
        user.msgName = name;
        preferences().setRESTShellUser(user);
    }
    static void storeSettings(const SettingsMessage& settings) { SecureStorage::sharedStorage().setConfig(settings); }
    static SettingsMessage storedSettings() { return SecureStorage::sharedStorage().getConfig(); }

    FakeDaemon daemon;
    std::vector<app::AppServices::VersionAnswer> versionRequests;
    std::vector<app::AppServices::ProfileAnswer> profileRequests;
    std::vector<std::optional<std::string>> profileRequestTokens; ///< the stored token at each profile request
    std::vector<std::pair<SignOut::Step, SignOut::Step>> signOuts;
    int finishedSignOuts = 0;
    bool admin = true;
    bool grantsAdmin = false;
    platform::AuthorizationStatus adminRefusal = platform::AuthorizationStatus::Dismissed; ///< unless granted
    int adminPrompts = 0;
    std::vector<std::string> openedUrls;
    std::vector<QStringList> startedPrograms; ///< each a program and its arguments
    bool startsPrograms = true;               ///< false: every program fails to start
    app::DesktopPreferences desktop{app::DesktopPreferences::standardStore()};
};

} // namespace vantrel::testing
