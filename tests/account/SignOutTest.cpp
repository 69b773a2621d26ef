// The sign-out procedure against the sandbox service: the local data goes and the daemon is told, whether or not
// the service could be reached.

#include "core/CoreData/CoreDataManager.h"
#include "core/analytics/AnalyticsClient.h"
#include "core/analytics/ShellKeenTracker.h"
#include "core/account/SignOut.h"
#include "core/service/ShellRESTAPI.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "tests/support/MainQueueFixture.h"
#include "tests/support/SandboxEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace std::chrono_literals;

namespace vantrel {
namespace {

using testing::SandboxEnvironment;

// Registering at namespace scope makes gtest set up the sandbox before any test in this binary
// runs; the returned pointer is not used further.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment());

constexpr const char* kDemoToken = "demo-token-7f3a9c2e41b8";

// The boolean parameter says whether the service can be reached during sign-out; MainQueueFixture
// supplies runUntil, which the test uses to wait for the asynchronous steps.
class SignOutTest : public ::testing::TestWithParam<bool>, protected testing::MainQueueFixture {
protected:
    // Each test starts from a signed-in user: stored settings with a token, a user and two values
    // sign-out must carry over, matching preferences, and a store file on disk. Faults from a
    // previous test are cleared first, so the reachable case really reaches the service.
    SignOutTest()
    {
        SandboxEnvironment::sandbox().clearFaults();
        SettingsMessage settings;
        settings.stnAuthToken = kDemoToken;
        settings.stnUser = RESTShellUser::createFromDict({{"email", "demo@corvane.test"}, {"name", "Demo User"}});
        // These two values are set only so the test can check that the settings sent to the daemon
        // keep them.
        settings.stnForwardsCreated = 3;
        settings.stnVersionToUpgrade = "1.7";
        EXPECT_TRUE(SecureStorage::sharedStorage().setConfig(settings));
        m_preferences.setAuthToken(kDemoToken, false);
        m_preferences.setRESTShellUser(settings.stnUser);
        // Debug mode is on before sign-out so the test can check that sign-out gives it back.
        m_preferences.setDebugMode(true);
        CoreDataManager::instance().persistentStoreCoordinator(); // makes the store file
    }

    // Sums, over every collection in the queue, the events whose "username" equals email; an event
    // without that field reads as "" and never matches a non-empty email.
    static std::size_t eventsOf(const std::string& email)
    {
        std::size_t count = 0;
        const Json queued = AnalyticsClient::sharedClient().queuedEvents();
        for (const auto& [collection, events] : queued.items()) {
            count += static_cast<std::size_t>(std::count_if(events.begin(), events.end(), [&](const Json& event) {
                return event.value("username", "") == email;
            }));
        }
        return count;
    }

    ShellUserDefaults& m_preferences = ShellUserDefaults::sharedInstance();
    std::vector<std::string> m_steps;
    std::vector<IPCCommand> m_commands;
    // The last argument receives each command meant for the daemon; here it logs a step and keeps
    // the command, so the test can assert where "daemon told" falls between the run callbacks.
    SignOut m_signOut{ShellRESTAPI::sharedAPI(), ShellKeenTracker::sharedTracker(), m_preferences,
                      CoreDataManager::instance(), SecureStorage::sharedStorage(), [this](const IPCCommand& command) {
                          m_steps.push_back("daemon told");
                          m_commands.push_back(command);
                      }};
};

TEST_P(SignOutTest, ClearsTheLocalDataAndTellsTheDaemon)
{
    const bool serviceReachable = GetParam();
    // For the unreachable case, a closing fault on auth/ makes the service call of sign-out fail.
    if (!serviceReachable) {
        SandboxEnvironment::sandbox().addFault(sandbox::Fault::closing("auth/", std::nullopt));
    }
    ASSERT_TRUE(std::filesystem::exists(CoreDataManager::instance().storeFile()));
    // The 503 makes the page view's upload fail, so the event stays queued and sign-out has a
    // queued event of this user to drop.
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::answer("events", 503, Json(), {})); // the event waits
    ShellKeenTracker::sharedTracker().trackPageViewForPage("ForwardsPage");
    // Exactly one queued event of the user shows up only after the failed upload has put it back.
    ASSERT_TRUE(runUntil([] { return eventsOf("demo@corvane.test") == 1; }, 10s)); // back after the failed upload

    // The first callback runs once the local data is gone, the second at the very end; each
    // appends to the same step log as the daemon callback.
    m_signOut.run([this] { m_steps.push_back("signed out locally"); }, [this] { m_steps.push_back("done"); });
    ASSERT_TRUE(runUntil([&] { return !m_steps.empty() && m_steps.back() == "done"; }, 20s));

    // The same order is required in both parameter cases: local cleanup, then the daemon command,
    // then completion.
    EXPECT_EQ(m_steps, (std::vector<std::string>{"signed out locally", "daemon told", "done"}));
    EXPECT_FALSE(m_preferences.getAuthToken());
    EXPECT_FALSE(m_preferences.getRESTShellUser());
    EXPECT_TRUE(m_preferences.getDebugMode()); // given back the value it had
    EXPECT_EQ(eventsOf("demo@corvane.test"), 0u) << "no usage event of the user is uploaded after the user left";
    EXPECT_FALSE(std::filesystem::exists(CoreDataManager::instance().storeFile()));

    ASSERT_EQ(m_commands.size(), 1u);
    EXPECT_EQ(integerValueOf(m_commands[0].code), IPCCommand::kSetSettings);
    // The command's data is settings as JSON; parsing it back shows what the daemon is asked to
    // store.
    const SettingsMessage sent = SettingsMessage::createFromDict(Json::parse(*textOf(m_commands[0].data)));
    EXPECT_EQ(integerValueOf(sent.stnVantrelAppChanged), SignOut::kSignedOutAnnouncement);
    EXPECT_FALSE(isPresent(sent.stnAuthToken));
    EXPECT_FALSE(sent.stnUser);
    EXPECT_EQ(sent.stnForwardsCreated, 3);
    EXPECT_EQ(textOf(sent.stnVersionToUpgrade), std::optional<std::string>("1.7"));
    // The application never writes the settings itself: the stored record is the daemon's to change.
    EXPECT_EQ(textOf(SecureStorage::sharedStorage().getConfig().stnAuthToken), std::optional<std::string>(kDemoToken));
}

// Runs every test twice, named Reachable and Unreachable after the boolean.
INSTANTIATE_TEST_SUITE_P(Service, SignOutTest, ::testing::Values(true, false),
                         [](const auto& parameter) { return parameter.param ? "Reachable" : "Unreachable"; });

} // namespace
} // namespace vantrel
