// The real Vantrel against the sandbox service and the real VantrelDaemon, on a private message bus. The test
// plays the part of a second copy of the application where one is needed.

#include "core/account/SignOut.h"
#include "core/messaging/VantrelDaemonUtils.h"
#include "core/store/SecureStorage.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/FakeAuthority.h"
#include "tests/support/SandboxEnvironment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

using namespace std::chrono_literals;

namespace vantrel {
namespace {

using testing::ChildProcess;
using testing::SandboxEnvironment;

// Registering at namespace scope makes gtest set up the sandbox before any test in this binary
// runs.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment());

constexpr const char* kDemoToken = "demo-token-7f3a9c2e41b8";

/** Waits, polling, until condition holds or the deadline passes; returns whether it held. */
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    // The deadline is fixed once; the condition is checked before the clock, so one already true
    // returns true even with a zero deadline, and otherwise it is polled every 20 ms.
    const auto stopAt = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= stopAt) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Counts non-overlapping matches, since each search resumes past the last match: "aaaa" with "aa"
// gives 2.
std::size_t countOf(const std::string& text, const std::string& part)
{
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class AppEndToEndTest : public ::testing::Test {
protected:
    // Each test starts with empty stored settings and no sandbox faults.
    AppEndToEndTest()
    {
        m_storage.setConfig(SettingsMessage());
        SandboxEnvironment::sandbox().clearFaults();
    }

    ~AppEndToEndTest() override
    {
        // The application first: it must not see the daemon go.
        for (auto* process : {m_app.get(), m_daemon.get()}) {
            // Only started processes are terminated, the application before the daemon.
            if (process) {
                process->terminate();
            }
        }
    }

    // The offscreen platform needs no display, and analytics are off so no events are sent.
    std::unique_ptr<ChildProcess> startApp()
    {
        return std::make_unique<ChildProcess>(VANTREL_APP_PROGRAM, std::vector<std::string>{},
                                              std::vector<std::string>{"QT_QPA_PLATFORM=offscreen",
                                                                       "VANTREL_ANALYTICS=off"});
    }

    void startDaemon()
    {
        m_daemon = std::make_unique<ChildProcess>(VANTREL_DAEMON_PROGRAM, std::vector<std::string>{},
                                                  std::vector<std::string>{"VANTREL_ANALYTICS=off"});
        // The daemon writes this line on standard error once it reviews settings; waiting for it
        // ensures the daemon is up before the test goes on.
        ASSERT_TRUE(m_daemon->waitForError("Daemon reviews settings", 20s)) << m_daemon->standardError();
    }

    // Writes a signed-in record directly to the stored settings, which the daemon and the
    // application then find.
    void signIn()
    {
        SettingsMessage settings;
        settings.stnAuthToken = kDemoToken;
        settings.stnUser = RESTShellUser::createFromDict({{"email", "demo@corvane.test"}, {"name", "Demo User"}});
        ASSERT_TRUE(m_storage.setConfig(settings));
    }

    static std::size_t logoutRequests()
    {
        const auto requests = SandboxEnvironment::sandbox().requests();
        return static_cast<std::size_t>(std::count_if(requests.begin(), requests.end(), [](const auto& request) {
            // Counts DELETE requests to a path ending in /auth/, the sign-out call to the service.
            return request.method == "DELETE" && request.target.ends_with("/auth/");
        }));
    }

    // The test opens the settings in the sandbox folder with FakeAuthority, so it reads and writes
    // the record the daemon and the application use here.
    SecureStorage m_storage{SandboxEnvironment::folder() / "cache", SandboxEnvironment::folder() / "Tessmark",
                            std::make_unique<testing::FakeAuthority>()};
    std::unique_ptr<ChildProcess> m_app;
    std::unique_ptr<ChildProcess> m_daemon;
};

TEST_F(AppEndToEndTest, TheDaemonLineFollowsTheDaemon)
{
    m_app = startApp();
    // With no daemon running, the first status the application logs is Stopped.
    ASSERT_TRUE(m_app->waitForError("daemon status: Stopped", 20s)) << m_app->standardError();

    startDaemon();
    EXPECT_TRUE(m_app->waitForError("daemon status: Running", 10s)) << m_app->standardError();

    m_daemon->terminate();
    EXPECT_TRUE(m_app->waitForError("daemon status: Stopped", 10s)) << m_app->standardError();
}

TEST_F(AppEndToEndTest, ANewerVersionOnTheReleaseSiteIsOffered)
{
    // The sandbox publishes 1.7; the application is 1.6.
    m_app = startApp();
    ASSERT_TRUE(m_app->waitForError("update offered: 1.7", 20s)) << m_app->standardError();
    EXPECT_EQ(textOf(m_storage.getConfig().stnVersionToUpgrade), std::optional<std::string>("1.7"));
}

TEST_F(AppEndToEndTest, ASignOutOfAnotherCopySignsThisOneOutOnce)
{
    signIn();
    startDaemon();
    m_app = startApp();
    ASSERT_TRUE(m_app->waitForError("screen: DevicesViewController", 20s)) << m_app->standardError();
    ASSERT_TRUE(m_app->waitForError("daemon status: Running", 10s)) << m_app->standardError();
    // The sandbox's request log spans earlier tests, so only requests after this count are looked
    // at.
    const std::size_t logoutsBefore = logoutRequests();

    // What another copy sends when its user logs out.
    VantrelDaemonUtils::sendCommandAsDaemon(false, SignOut::settingsCommandAfterSignOut(m_storage.getConfig()));

    ASSERT_TRUE(m_app->waitForError("screen: LoginEmailViewController", 20s)) << m_app->standardError();
    // The copy answers 0 once it is done; its own announcement (2) comes back meanwhile and is not followed.
    ASSERT_TRUE(waitUntil([&] { return integerValueOf(m_storage.getConfig().stnVantrelAppChanged) == 0; }, 20s));
    EXPECT_FALSE(isPresent(m_storage.getConfig().stnAuthToken));
    // Waiting 2 s gives a second logout time to show up; exactly one more is expected.
    EXPECT_FALSE(waitUntil([&] { return logoutRequests() > logoutsBefore + 1; }, 2s));
    EXPECT_EQ(logoutRequests(), logoutsBefore + 1);
    EXPECT_EQ(countOf(m_app->standardError(), "screen: LoginEmailViewController"), 1u) << m_app->standardError();
}

/** Where the named program is on PATH; empty when it is not. */
std::string onPath(const std::string& program)
{
    // PATH is split on ':'; the loop also runs when start equals the size, so a trailing ':' tries
    // the program in the current directory, e.g. "/usr/bin:/bin" checks /usr/bin/program, then
    // /bin/program.
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    for (std::size_t start = 0; start <= path.size();) {
        const std::size_t end = std::min(path.find(':', start), path.size());
        const auto candidate = std::filesystem::path(path.substr(start, end - start)) / program;
        if (std::filesystem::exists(candidate)) {
            return candidate.string();
        }
        start = end + 1;
    }
    return {};
}

/** A private X display, and a keyboard that types into the window with the focus. */
class TypingDisplay {
public:
    // With -displayfd 1, Xvfb picks a free display and writes its number, then a newline, on
    // standard output; the constructor waits up to 10 s for that line and turns it into ":N".
    TypingDisplay()
        : m_server(onPath("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"})
    {
        waitUntil([this] { return !m_server.standardOutput().empty() && m_server.standardOutput().back() == '\n'; },
                  10s);
        std::string number = m_server.standardOutput();
        number.erase(number.find_last_not_of('\n') + 1);
        name = ":" + number;
    }

    /** Gives the visible window of that title the focus, then runs xdotool with the arguments. */
    bool xdotool(std::vector<std::string> arguments, const std::string& windowTitle = "Vantrel")
    {
        // The search waits until a visible window with that title exists, then focuses it; each
        // step is a separate xdotool run, and any exit result other than 0 fails the whole call.
        std::vector<std::string> focused{"search", "--sync", "--onlyvisible", "--name", windowTitle, "windowfocus",
                                         "--sync"};
        for (auto* step : {&focused, &arguments}) {
            ChildProcess tool(onPath("xdotool"), *step, {"DISPLAY=" + name});
            if (tool.waitForExit(10s) != 0) {
                return false;
            }
        }
        return true;
    }

    // A 40 ms delay between keys, then Return to submit the field.
    bool typeLine(const std::string& text) { return xdotool({"type", "--delay", "40", text}) && xdotool({"key", "Return"}); }

    std::string name;

private:
    ChildProcess m_server;
};

TEST_F(AppEndToEndTest, ASecondFactorSignInReachesTheDaemonAndAnotherCopyFollowsIt)
{
    if (onPath("Xvfb").empty() || onPath("xdotool").empty()) {
        GTEST_SKIP() << "needs Xvfb and xdotool to type into the application";
    }
    startDaemon();
    // This copy runs without a display and plays the second copy that must follow the sign-in and
    // sign-out.
    const std::unique_ptr<ChildProcess> other = startApp();
    ASSERT_TRUE(other->waitForError("screen: LoginEmailViewController", 20s)) << other->standardError();
    TypingDisplay display;
    m_app = std::make_unique<ChildProcess>(VANTREL_APP_PROGRAM, std::vector<std::string>{},
                                           std::vector<std::string>{"QT_QPA_PLATFORM=xcb", "DISPLAY=" + display.name,
                                                                    "VANTREL_ANALYTICS=off"});
    ASSERT_TRUE(m_app->waitForError("screen: LoginEmailViewController", 20s)) << m_app->standardError();

    // The account typed here leads through three screens: email, password, then the second-factor
    // code.
    ASSERT_TRUE(display.typeLine("twofactor@corvane.test"));
    ASSERT_TRUE(m_app->waitForError("screen: LoginPasswordViewController", 20s)) << m_app->standardError();
    ASSERT_TRUE(display.typeLine("twofactor-password"));
    ASSERT_TRUE(m_app->waitForError("screen: LoginAuthyViewController", 20s)) << m_app->standardError();
    ASSERT_TRUE(display.typeLine("246810"));
    ASSERT_TRUE(m_app->waitForError("screen: DevicesViewController", 20s))
        << m_app->standardError() << "\nthe daemon:\n" << m_daemon->standardError();

    // The daemon stored what the command 199 carried: the user, the account's token and the sign-in flag.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Polls until the daemon has stored the signed-in user.
            const SettingsMessage stored = m_storage.getConfig();
            return stored.stnUser && textOf(stored.stnUser->msgEmail) == std::optional<std::string>("twofactor@corvane.test");
        },
        20s));
    EXPECT_EQ(textOf(m_storage.getConfig().stnAuthToken), std::optional<std::string>("twofactor-token-52d0e6a7c913"));
    ASSERT_TRUE(other->waitForError("screen: DevicesViewController", 20s)) << other->standardError();

    // Signs out from outside; the other copy must come back to the email screen exactly once, its
    // second time in all, and stay there.
    VantrelDaemonUtils::sendCommandAsDaemon(false, SignOut::settingsCommandAfterSignOut(m_storage.getConfig()));
    const auto emailScreens = [&] { return countOf(other->standardError(), "screen: LoginEmailViewController"); };
    ASSERT_TRUE(waitUntil([&] { return emailScreens() == 2; }, 20s)) << other->standardError();
    EXPECT_FALSE(waitUntil([&] { return emailScreens() > 2; }, 3s)) << other->standardError();
    EXPECT_EQ(countOf(other->standardError(), "screen: DevicesViewController"), 1u) << other->standardError();
    // The typed password and code must never appear in the application's log.
    EXPECT_EQ(countOf(m_app->standardError(), "twofactor-password"), 0u);
    EXPECT_EQ(countOf(m_app->standardError(), "246810"), 0u);
}

} // namespace
} // namespace vantrel
