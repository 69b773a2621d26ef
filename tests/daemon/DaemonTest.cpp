// VantrelDaemon as a user runs it: the real program on a private bus, against the sandbox service, with this test
// playing the application.

#include "core/forwards/ForwardsChangeRules.h"
#include "core/messaging/IPCCommand.h"
#include "core/messaging/VantrelDaemonUtils.h"
#include "core/store/SecureStorage.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Digest.h"
#include "tests/support/FakeAuthority.h"
#include "tests/support/FakePolkit.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/MainQueueFixture.h"
#include "tests/support/PortSquatter.h"
#include "tests/support/SandboxEnvironment.h"

#include <gtest/gtest.h>
#include <sdbus-c++/sdbus-c++.h>

#include <pwd.h>
#include <sys/resource.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::LoopbackClient;
using testing::PortSquatter;
using testing::sha256Of;
using testing::SandboxEnvironment;

// Registers the sandbox environment for the whole test binary. Google Test takes ownership of the
// pointer and sets the environment up before any test runs. Tests reach it through
// SandboxEnvironment::sandbox(); the variable exists only so that the registration happens during
// static initialisation.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment());

// The same address names the stored user in signIn and the account whose port grants the sandbox
// is told about, so the two must stay equal.
constexpr const char* kDemoEmail = "demo@corvane.test";
// Stored as the sign-in token by signIn. Later tests check that it survives other changes and that
// it never shows up in the daemon's log.
constexpr const char* kDemoToken = "demo-token-7f3a9c2e41b8";
// Serial of the one device that every forward record built by forwardRecord points at.
constexpr const char* kGateway = "CRV-SANDBOX-0001"; // 22: echo, 80: banner

/** What the application side has heard from the daemon. Observers live as long as the process: state is shared. */
struct Heard {
    // Count of settings-changed notices from the daemon. Tests take a snapshot of it and then wait
    // for it to grow, which is how a finished review is confirmed.
    int settingsChanged = 0;
    // Count of answers to pings. daemonAnswersPings uses one round trip as a barrier: the daemon
    // has handled everything sent before the ping.
    int pongs = 0;
    // Every Command signal heard, decoded and kept in arrival order. This includes answers to the
    // provide commands and refusals of set commands; tests index into it from a size they recorded
    // before sending.
    std::vector<IPCCommand> commands;
};

// Fixture shared by every daemon test. runUntil, from MainQueueFixture, is what the tests use to
// poll a condition until a deadline, and it reports whether the condition came true.
class DaemonTest : public ::testing::Test, protected testing::MainQueueFixture {
protected:
    // The observers are registered before any daemon starts, so no answer can be missed. Each one
    // captures its own copy of the shared_ptr rather than this, because the observers outlive the
    // fixture object and a captured this would dangle in later tests.
    DaemonTest()
        : m_heard(std::make_shared<Heard>())
    {
        auto heard = m_heard;
        VantrelDaemonUtils::addObserverForSettingsChangedAsDaemon([heard] { ++heard->settingsChanged; }, false);
        VantrelDaemonUtils::addObserverForPingAsDaemon([heard] { ++heard->pongs; }, false);
        VantrelDaemonUtils::addObserverForCommandAsDaemon(
            [heard](const std::optional<std::string>& text, const platform::SignalSender&) {
                heard->commands.push_back(IPCCommand::fromString(text.value_or("")));
            },
            false);
        // Resets the shared sandbox for this test: faults left by an earlier test are removed, and
        // the demo account gets the grant list [-1], which the grant cases below treat as "every
        // port".
        SandboxEnvironment::sandbox().clearFaults();
        SandboxEnvironment::sandbox().setForwardingPorts(kDemoEmail, Json::array({-1}));
        // Creates the finalizer tool as a tiny shell script. The installation test checks that the
        // daemon deletes this file; m_storage is given the same path.
        std::ofstream(finalizerTool()) << "#!/bin/sh\n";
    }

    // Stops the daemon at the end of every test, so its listeners do not carry over into the next
    // test.
    ~DaemonTest() override
    {
        if (m_daemon) {
            m_daemon->terminate();
        }
    }

    // The one path handed to the daemon through its environment and to m_storage as its second
    // argument. The two must agree.
    std::filesystem::path finalizerTool() const { return m_folder / "Tessmark"; }

    // Points the daemon's cache, config and finalizer paths into this test's temporary folder, so
    // the daemon and m_storage read and write the same files. The config folder holds the daemon's
    // own record of the forwards it accepted.
    std::vector<std::string> programEnvironment() const
    {
        return {"VANTREL_CACHE_DIR=" + (m_folder / "cache").string(),
                "VANTREL_CONFIG_DIR=" + (m_folder / "config").string(),
                "VANTREL_FINALIZER_PATH=" + finalizerTool().string()};
    }

    /** Stores a signed-in user (with a port list, or none) as the application would have. */
    void signIn(const Json& forwardingPorts = Json::array({-1}))
    {
        // Builds the settings object the application would store: a token plus the user fields
        // returned by the profile service.
        SettingsMessage settings;
        settings.stnAuthToken = kDemoToken;
        Json user = {{"email", kDemoEmail}, {"name", "Demo User"}};
        // A null Json, as in the "no list" grant case, leaves the port_forwarding_ports key out
        // entirely. That is different from an empty array, which grants no port.
        if (isPresent(forwardingPorts)) {
            user["port_forwarding_ports"] = forwardingPorts;
        }
        settings.stnUser = RESTShellUser::createFromDict(user);
        // A failing ASSERT here returns only from signIn; Google Test still marks the test as
        // failed, and the caller goes on.
        ASSERT_TRUE(m_storage.setConfig(settings));
    }

    /** The record of a forward from localPort to a port of the gateway. */
    static Json forwardRecord(const std::string& id, std::uint16_t localPort, const std::string& remotePort)
    {
        // The device URL is taken from the sandbox, so the daemon asks the sandbox for the
        // device's ports. local_port is stored as text; for example, port 40123 becomes "40123".
        const std::string serial = kGateway;
        const std::string deviceUrl = SandboxEnvironment::sandbox().serviceUrl() + "devices/" + serial + "/";
        return {{"id", id},
                {"local_port", std::to_string(localPort)},
                {"remote_port", remotePort},
                {"is_unrestricted", false},
                {"device", {{"serial", serial}, {"name", "Gateway"}, {"ports_url", deviceUrl + "ports/"}}}};
    }

    /** Stores a forward of a fresh local port to a port of the gateway; returns the local port. */
    std::uint16_t addForward(const std::string& remotePort, const std::string& id)
    {
        // A loopback port that is free at this moment. Reading and rewriting the whole forwards
        // object makes successive calls add up, and calling it again with the same id replaces
        // that record.
        const std::uint16_t localPort = testing::freeLoopbackPort();
        Json forwards = m_storage.getData();
        forwards[id] = forwardRecord(id, localPort, remotePort);
        // EXPECT rather than ASSERT, because Google Test's ASSERT can only be used in functions
        // that return void.
        EXPECT_TRUE(m_storage.setData(forwards));
        return localPort;
    }

    void startDaemon()
    {
        // Starts the daemon with no arguments and only the test folder's paths.
        m_daemon = std::make_unique<ChildProcess>(VANTREL_DAEMON_PROGRAM, std::vector<std::string>{}, programEnvironment());
        // The log line that marks the first settings review. Until it appears, the stored forwards
        // have not been read.
        ASSERT_TRUE(m_daemon->waitForError("Daemon reviews settings", 20s)) << m_daemon->standardError();
        // A ping round trip shows that the daemon's bus observers are live before the test sends
        // it any command.
        ASSERT_TRUE(daemonAnswersPings());
    }

    bool daemonAnswersPings()
    {
        // Snapshot first, so a pong left over from an earlier ping cannot count as the answer.
        const int before = m_heard->pongs;
        VantrelDaemonUtils::sendPingAsDaemon(false);
        return runUntil([&] { return m_heard->pongs > before; }, 10s);
    }

    // With data as nullopt the command carries no data at all. That is not the same as an empty
    // string, and the bad-command test relies on the difference.
    void send(std::int64_t code, std::optional<std::string> data)
    {
        IPCCommand command;
        command.code = code;
        if (data) {
            command.data = *data;
        }
        // Goes out on the same bus the fixture's observers listen on.
        VantrelDaemonUtils::sendCommandAsDaemon(false, command);
    }

    /** Sends a command that makes the daemon review, and waits for its confirmation. */
    bool sendAndWaitForReview(std::int64_t code, const std::string& data)
    {
        // A review ends in a settings-changed notice, so growth of this count confirms that the
        // command was taken and acted on.
        const int before = m_heard->settingsChanged;
        send(code, data);
        return runUntil([&] { return m_heard->settingsChanged > before; }, 20s);
    }

    // Any program accepting on the port counts, not only the daemon. The 100 ms timeout keeps
    // polling loops fast.
    static bool listens(std::uint16_t port) { return LoopbackClient::connect(port, 100ms).has_value(); }

    /** The daemon's answer to "provide status": the live state of each forward, by key. */
    Json askStatus()
    {
        // Only answers that arrive after this index count, so an earlier status answer cannot be
        // taken for this one.
        const std::size_t before = m_heard->commands.size();
        send(IPCCommand::kProvideStatus, std::nullopt);
        // The status answer is a Command signal with the same code. Its data is parsed as JSON;
        // missing or unparsable data gives a null Json rather than no answer.
        const auto answered = [&] {
            for (std::size_t i = before; i < m_heard->commands.size(); ++i) {
                if (m_heard->commands[i].code == IPCCommand::kProvideStatus) {
                    return std::optional(parseJson(textOf(m_heard->commands[i].data).value_or("")).value_or(Json()));
                }
            }
            return std::optional<Json>();
        };
        // On timeout the failure is recorded and the function goes on with a null Json, so
        // callers' checks fail visibly instead of throwing.
        EXPECT_TRUE(runUntil([&] { return answered().has_value(); }, 10s));
        // The scan runs again after the wait, because runUntil reports only whether the condition
        // held.
        return answered().value_or(Json());
    }

    /** Asks for the status until the forward's entry satisfies done, or the deadline passes; the last entry. */
    Json statusOnceReady(const std::string& key, const std::function<bool(const Json&)>& done)
    {
        // Kept outside the lambda, so the last entry seen is returned even when the deadline
        // passes; the callers' EXPECTs then print it.
        Json entry;
        runUntil(
            [&] {
                // A fresh status is asked for on every poll, since each answer is a snapshot. A
                // missing key gives null, so the done predicate must handle null.
                entry = askStatus().value(key, Json());
                return done(entry);
            },
            10s);
        return entry;
    }

    static bool echoes(std::uint16_t port)
    {
        // The long timeout covers the daemon setting up its relay connection for the first client.
        auto client = LoopbackClient::connect(port, 5s);
        // The gateway's port 22 echoes, so exactly the 5 bytes of "ping?" must come back.
        return client && client->send("ping?") && client->receive(5) == "ping?";
    }

    // The order of these members matters: they are initialised in declaration order, m_folder is
    // read from m_temp, and m_storage uses m_folder.
    testing::TempDirectory m_temp;
    std::filesystem::path m_folder = m_temp.path();
    // Storage over the very cache folder and finalizer path the daemon is given, so the test sees
    // what the daemon stores.
    SecureStorage m_storage{m_folder / "cache", m_folder / "Tessmark", std::make_unique<testing::FakeAuthority>()};
    // Shared with the observers registered in the constructor.
    std::shared_ptr<Heard> m_heard;
    // Empty until startDaemon or a test sets it. Tests that restart the daemon reset it first.
    std::unique_ptr<ChildProcess> m_daemon;
};

// Two clients on one forward must each get their own channel to the device.
TEST_F(DaemonTest, AStoredForwardCarriesBytesAndEachClientGetsItsOwnChannel)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-ECHO");
    startDaemon();
    auto first = LoopbackClient::connect(port);
    auto second = LoopbackClient::connect(port);
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(first->send("first client"));
    ASSERT_TRUE(second->send("second client"));
    // The second client is read first. If both clients shared one channel, the echoes would cross
    // and this order would show it. 13 and 12 are the lengths of the two texts.
    EXPECT_EQ(second->receive(13), "second client");
    EXPECT_EQ(first->receive(12), "first client");
}

TEST_F(DaemonTest, TheStatusTellsWhyAForwardDoesNotListen)
{
    // The sandbox and the stored user both grant only port 22, so the record to port 80 is not
    // allowed.
    SandboxEnvironment::sandbox().setForwardingPorts(kDemoEmail, Json::array({22}));
    signIn(Json::array({22}));
    const std::uint16_t running = addForward("22", "F-RUNS");
    const std::uint16_t busy = addForward("22", "F-BUSY");
    addForward("80", "F-NOT-GRANTED");
    Json forwards = m_storage.getData();
    // A fourth record whose device object is emptied below, giving the "no device" state.
    forwards["F-NO-DEVICE"] = forwardRecord("F-NO-DEVICE", testing::freeLoopbackPort(), "22");
    forwards["F-NO-DEVICE"]["device"] = Json::object();
    ASSERT_TRUE(m_storage.setData(forwards));
    // Holds the busy forward's port before the daemon starts, so the daemon's listen fails with
    // the system's address-in-use error.
    const PortSquatter squatter(busy);
    ASSERT_TRUE(squatter.listening());
    startDaemon();

    const Json runs = statusOnceReady("F-RUNS", [](const Json& e) { return e.value("state", "") == "listening"; });
    // A running forward listens on both the IPv4 and the IPv6 loopback address.
    EXPECT_EQ(runs["addresses"], Json::array({"127.0.0.1:" + std::to_string(running), "[::1]:" + std::to_string(running)}));
    const Json failed = statusOnceReady("F-BUSY", [](const Json& e) { return e.value("state", "") == "failed"; });
    EXPECT_EQ(failed.value("reason", ""), "Address already in use") << failed;
    EXPECT_EQ(failed["last_error"].value("text", ""),
              "could not listen on port " + std::to_string(busy) + ": Address already in use");
    // The time of the error is not known, so only its width is compared, against a sample UTC
    // timestamp with seconds.
    EXPECT_EQ(failed["last_error"].value("at", "").size(), std::string("2026-01-01T00:00:00Z").size()) << failed;
    const Json all = askStatus();
    EXPECT_EQ(all["F-NOT-GRANTED"].value("state", ""), "not allowed") << all;
    EXPECT_EQ(all["F-NOT-GRANTED"].value("reason", ""), "the account may not forward remote port 80");
    EXPECT_EQ(all["F-NO-DEVICE"].value("state", ""), "no device") << all;
    // Exactly the four stored forwards, and no other keys.
    EXPECT_EQ(all.size(), 4u);
}

TEST_F(DaemonTest, AForwardWhosePortAnotherProgramHeldServesOnceItIsFree)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-TAKEN");
    // Held in an optional so it can be released halfway through the test.
    auto squatter = std::make_optional<PortSquatter>(port);
    ASSERT_TRUE(squatter->listening());
    startDaemon();
    const Json failed = statusOnceReady("F-TAKEN", [](const Json& e) { return e.value("state", "") == "failed"; });
    ASSERT_EQ(failed.value("reason", ""), "Address already in use") << failed;

    // Closes the squatter's socket. No command follows, so the daemon must notice that the port is
    // free and retry on its own.
    squatter.reset();
    const Json listening =
        statusOnceReady("F-TAKEN", [](const Json& e) { return e.value("state", "") == "listening"; });
    EXPECT_EQ(listening.value("state", ""), "listening") << listening;
    EXPECT_TRUE(echoes(port));
}

TEST_F(DaemonTest, TheStatusCountsTheConnectionsAndBytesOfATransfer)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-ECHO");
    startDaemon();
    // 3 MiB plus 17 bytes: 48 full pieces of 64 KiB followed by a last piece of 17 bytes, so a
    // short final piece is exercised too.
    std::string sent(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) {
        // The values change from byte to byte and include zero (at i = 0), so a dropped, repeated
        // or reordered piece changes the digest.
        sent[i] = static_cast<char>((i * 7919) % 251);
    }
    {
        auto client = LoopbackClient::connect(port);
        ASSERT_TRUE(client);
        std::string received;
        // Each piece is sent and its echo read before the next one is sent, so the buffers on
        // either side never fill up.
        for (std::size_t at = 0; at < sent.size(); at += 64 * 1024) {
            const std::string_view piece = std::string_view(sent).substr(at, 64 * 1024);
            ASSERT_TRUE(client->send(piece));
            const auto echoed = client->receive(piece.size());
            ASSERT_TRUE(echoed);
            received += *echoed;
        }
        ASSERT_EQ(sha256Of(received), sha256Of(sent));
        // Read while the client is still open, so the entry must show one open connection.
        const Json open = statusOnceReady("F-ECHO", [](const Json& e) { return e.value("open_connections", 0) == 1; });
        EXPECT_EQ(open.value("connections", 0), 1);
        // The device echoes every byte, so both counters must equal the full size.
        EXPECT_EQ(open.value("bytes_to_device", std::uint64_t{0}), sent.size()) << open;
        EXPECT_EQ(open.value("bytes_from_device", std::uint64_t{0}), sent.size()) << open;
        EXPECT_GT(open.value("rate_from_device", 0), 0) << open;
    }
    // Once the client has gone out of scope and closed, the counters stay cumulative: one
    // connection in all, and the same byte total.
    const Json closed = statusOnceReady("F-ECHO", [](const Json& e) { return e.value("open_connections", 1) == 0; });
    EXPECT_EQ(closed.value("open_connections", 1), 0) << closed;
    EXPECT_EQ(closed.value("connections", 0), 1);
    EXPECT_EQ(closed.value("bytes_to_device", std::uint64_t{0}), sent.size());
    // An ordinary close by the client must not be recorded as an error.
    EXPECT_FALSE(closed.contains("last_error")) << "a client that closes is no failure: " << closed;
}

TEST_F(DaemonTest, PortGrantsDecideWhichForwardsRun)
{
    // One grant list and what it should lead to: whether each forward listens, and the refusal
    // lines expected in the log.
    struct Case {
        const char* name;
        Json ports;
        bool port22;
        bool port80;
        std::vector<std::string> refusals;
    };
    const std::vector<Case> cases = {
        {"no list", Json(), true, true, {}},
        {"every port", Json::array({-1}), true, true, {}},
        {"port 22 only", Json::array({22}), true, false, {"You're not allowed to assign remote port 80.\n"}},
        {"no port", Json::array(), false, false,
         {"You're not allowed to assign any remote port.\n", "You're not allowed to assign any remote port.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the previous case's daemon before files are removed and a new one starts.
        m_daemon.reset();
        // A new installation each time: the daemon's state would keep the forwards it accepted before.
        std::filesystem::remove_all(m_folder / "config");
        // Empties the stored forwards, so that only the two records below exist.
        m_storage.clearData();
        SandboxEnvironment::sandbox().setForwardingPorts(kDemoEmail, c.ports);
        signIn(c.ports);
        const std::uint16_t ssh = addForward("22", "F-22");
        const std::uint16_t web = addForward("80", "F-80");
        startDaemon();
        EXPECT_EQ(listens(ssh), c.port22);
        EXPECT_EQ(listens(web), c.port80);
        const std::string log = m_daemon->standardError();
        std::size_t found = 0;
        // ++at moves the search past each match, so every refusal line is counted once.
        for (std::size_t at = 0; (at = log.find("You're not allowed", at)) != std::string::npos; ++at) {
            ++found;
        }
        // The count catches extra refusals; the loop below checks each expected text.
        EXPECT_EQ(found, c.refusals.size()) << log;
        for (const std::string& refusal : c.refusals) {
            EXPECT_NE(log.find(refusal), std::string::npos) << refusal;
        }
    }
}

TEST_F(DaemonTest, ARevokedPortClosesItsListenerWithinOneRefreshAndServesAgainOnceGranted)
{
    struct Case {
        const char* name;
        Json ports;
        bool port22Stays;
    };
    const Case cases[] = {{"down to port 22", Json::array({22}), true}, {"every port revoked", Json::array(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_daemon.reset();
        // A new installation each time: the daemon's state would keep the forwards it accepted before.
        std::filesystem::remove_all(m_folder / "config");
        m_storage.clearData();
        // Every case starts with every port granted, so both forwards run first.
        SandboxEnvironment::sandbox().setForwardingPorts(kDemoEmail, Json::array({-1}));
        signIn();
        const std::uint16_t ssh = addForward("22", "F-22");
        const std::uint16_t web = addForward("80", "F-80");
        startDaemon();
        ASSERT_TRUE(echoes(ssh));
        ASSERT_TRUE(listens(web));
        // Only the sandbox's grants change; the stored user is not touched. The daemon must find
        // out on its own periodic refresh, which the 12 s deadlines allow for.
        SandboxEnvironment::sandbox().setForwardingPorts(kDemoEmail, c.ports);
        EXPECT_TRUE(runUntil([&] { return !listens(web); }, 12s));
        // A revoked forward is reported as "not allowed" in the status.
        EXPECT_EQ(askStatus()["F-80"].value("state", ""), "not allowed");
        if (c.port22Stays) {
            EXPECT_TRUE(echoes(ssh));
        } else {
            EXPECT_TRUE(runUntil([&] { return !listens(ssh); }, 12s));
        }

        // Granted again: the stopped forwards serve without a review, which would end the running connections.
        auto held = LoopbackClient::connect(ssh, 100ms);
        SandboxEnvironment::sandbox().setForwardingPorts(kDemoEmail, Json::array({-1}));
        EXPECT_TRUE(runUntil([&] { return listens(web); }, 12s));
        EXPECT_TRUE(echoes(ssh));
        EXPECT_EQ(askStatus()["F-80"].value("state", ""), "listening");
        // The connection survives the new grant, which shows that no review happened.
        if (held) {
            EXPECT_TRUE(held->send("still here"));
            EXPECT_EQ(held->receive(10), "still here");
        }
    }
}

TEST_F(DaemonTest, ASetForwardsCommandStartsTheForwardsItCarries)
{
    signIn();
    startDaemon();
    const std::uint16_t port = testing::freeLoopbackPort();
    const Json forwards = {{"F-NEW", forwardRecord("F-NEW", port, "22")}};
    // The daemon stores the forwards it receives and then reviews; the notice confirms it.
    ASSERT_TRUE(sendAndWaitForReview(IPCCommand::kSetData, toCompactJson(forwards)));
    // Stored exactly as sent.
    EXPECT_EQ(m_storage.getData(), forwards);
    EXPECT_TRUE(echoes(port));
}

TEST_F(DaemonTest, AChangeThatCouldNotBeStoredIsLoggedAndNotAnnounced)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-22");
    startDaemon();
    ASSERT_TRUE(echoes(port));
    // Saved before the cache folder is broken, to compare with afterwards.
    const std::string settings = *m_storage.getConfigString();
    const std::string forwards = *m_storage.getDataString();
    // The cache folder replaced by a file: nothing can be written into it.
    const std::filesystem::path cache = m_folder / "cache";
    // Moved aside and not deleted, so the original files can be put back at the end.
    std::filesystem::rename(cache, m_folder / "cache-aside");
    std::ofstream(cache) << "not a folder";
    const std::int64_t codes[] = {IPCCommand::kSetSettings, IPCCommand::kSetData};
    for (const std::int64_t code : codes) {
        SCOPED_TRACE(code);
        const int announced = m_heard->settingsChanged;
        // The content itself is valid: an empty forwards object, or the settings already stored.
        // Any failure therefore comes from writing.
        send(code, code == IPCCommand::kSetData ? "{}" : settings);
        // The pong comes after anything the daemon would have announced for the command sent before it.
        ASSERT_TRUE(daemonAnswersPings());
        // A change that was not stored must not be announced.
        EXPECT_EQ(m_heard->settingsChanged, announced);
        EXPECT_TRUE(m_daemon->waitForError(code == IPCCommand::kSetData ? "the forwards were not stored"
                                                                           : "the settings were not stored",
                                           5s));
    }
    EXPECT_TRUE(echoes(port)) << "the running forward was not touched";
    // Restores the folder and checks that the stored forwards were never replaced.
    std::filesystem::remove(cache);
    std::filesystem::rename(m_folder / "cache-aside", cache);
    EXPECT_EQ(m_storage.getDataString(), forwards);
}

TEST_F(DaemonTest, ASettingsCommandIsStoredExactlyAndAnswered)
{
    // No signIn: the daemon starts signed out.
    startDaemon();
    // Extra spaces and a non-ASCII character: if the text were parsed and written again, the
    // stored copy would differ.
    const std::string text = R"({"auth_token": "demo-token-7f3a9c2e41b8",   "forwards_created": 3, "x": "ü"})";
    ASSERT_TRUE(sendAndWaitForReview(IPCCommand::kSetSettings, text));
    EXPECT_EQ(m_storage.getConfigString(), text);
    // The log shows the command without the token.
    EXPECT_EQ(m_daemon->standardError().find("demo-token-7f3a9c2e41b8"), std::string::npos);
    // Each logged command names the sender's uid.
    EXPECT_NE(m_daemon->standardError().find("(from uid "), std::string::npos);
}

/** The account nobody's user id, outside root's group; nothing when the test cannot act as it. */
std::optional<std::string> nobodyAccount()
{
    // Switching to another account through setpriv needs root, so nothing is returned unless the
    // effective uid is 0.
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) {
        return std::nullopt;
    }
    return std::to_string(nobody->pw_uid);
}

/** A program of the account uid that has sent the daemon a command on the bus at address and stays connected. */
std::unique_ptr<ChildProcess> sendAsAccount(const std::string& uid, const std::string& address,
                                            const std::vector<std::string>& senderArguments)
{
    // setpriv switches the real and effective uid and gid and drops all supplementary groups
    // before it runs the command sender.
    std::vector<std::string> arguments{"--reuid=" + uid, "--regid=" + uid, "--clear-groups", COMMAND_SENDER};
    arguments.insert(arguments.end(), senderArguments.begin(), senderArguments.end());
    auto sender = std::make_unique<ChildProcess>("/usr/bin/setpriv", arguments,
                                                 std::vector<std::string>{"VANTREL_BUS_ADDRESS=" + address});
    // The sender prints "sent" once its command is out. It stays connected afterwards, so the
    // daemon can still ask the bus who sent it.
    EXPECT_TRUE(sender->waitForLine("sent", 10s)) << sender->standardError();
    return sender;
}

// The private bus lets every account talk: the daemon's own check is all that stands between another local
// account and the token or the forwards.
TEST_F(DaemonTest, CommandsOfAnAccountOutsideTheGroupAreRefusedAndChangeNothing)
{
    const auto nobody = nobodyAccount();
    if (!nobody) {
        GTEST_SKIP() << "needs root to send as the account nobody";
    }
    signIn();
    const std::uint16_t port = addForward("22", "F-22");
    startDaemon();
    const std::string settingsBefore = *m_storage.getConfigString();
    const std::string forwardsBefore = *m_storage.getDataString();
    // The private bus address comes from the environment set by the wrapper the tests run under.
    const char* privateBus = std::getenv("VANTREL_BUS_ADDRESS");
    ASSERT_NE(privateBus, nullptr) << "run under tests/support/with-private-bus";
    const std::string bus = privateBus;
    const auto settingsSender = sendAsAccount(*nobody, bus, {std::to_string(IPCCommand::kSetSettings), R"({"auth_token":"stolen"})"});
    // Each refused command is logged together with the sender's uid.
    EXPECT_TRUE(m_daemon->waitForError("command refused: uid " + *nobody + " is not allowed", 10s));
    const auto forwardsSender = sendAsAccount(*nobody, bus, {std::to_string(IPCCommand::kSetData), "{}"});
    EXPECT_TRUE(m_daemon->waitForError("command refused: uid " + *nobody + " is not allowed", 10s));
    // A review would end every forwarded connection: another account's notice must not cause one.
    auto open = LoopbackClient::connect(port);
    ASSERT_TRUE(open && open->send("before"));
    ASSERT_EQ(open->receive(6), "before");
    const auto noticeSender = sendAsAccount(*nobody, bus, {"settings-changed"});
    EXPECT_TRUE(m_daemon->waitForError("settings notice ignored: uid " + *nobody + " is not allowed", 10s));
    // The ping barrier: by now the daemon has handled the notice.
    ASSERT_TRUE(daemonAnswersPings());
    EXPECT_TRUE(open->send("after") && open->receive(5) == "after") << "the open connection was ended";
    EXPECT_EQ(m_storage.getConfigString(), settingsBefore);
    EXPECT_EQ(m_storage.getDataString(), forwardsBefore);
    EXPECT_TRUE(echoes(port)) << "the refused commands did not touch the running forward";
    // The application's own account is still heard.
    EXPECT_TRUE(sendAndWaitForReview(IPCCommand::kSetData, "{}"));
    EXPECT_EQ(m_storage.getDataString(), "{}");
}

// On a bus that runs the installed policy, another account's commands never reach the daemon; root's do.
TEST_F(DaemonTest, TheInstalledBusPolicyKeepsOtherAccountsAwayFromTheDaemon)
{
    const auto nobody = nobodyAccount();
    if (!nobody) {
        GTEST_SKIP() << "needs root to send as the account nobody";
    }
    // A separate bus that runs the installed policy; --print-address=1 writes its address on
    // standard output.
    ChildProcess bus("/usr/bin/dbus-daemon",
                     {"--config-file=" INSTALLED_POLICY_BUS_CONFIG, "--nofork", "--print-address=1"});
    ASSERT_TRUE(runUntil([&] { return bus.standardOutput().find('\n') != std::string::npos; }, 10s))
        << bus.standardError();
    // The first line of output is the address.
    const std::string address = bus.standardOutput().substr(0, bus.standardOutput().find('\n'));
    signIn();
    addForward("22", "F-22");
    std::vector<std::string> onPolicyBus = programEnvironment();
    onPolicyBus.push_back("VANTREL_BUS_ADDRESS=" + address);
    // Started directly rather than through startDaemon, because the fixture's observers and pings
    // are on the other bus.
    m_daemon = std::make_unique<ChildProcess>(VANTREL_DAEMON_PROGRAM, std::vector<std::string>{}, onPolicyBus);
    ASSERT_TRUE(m_daemon->waitForError("Daemon reviews settings", 20s)) << m_daemon->standardError();
    const std::string settingsBefore = *m_storage.getConfigString();

    const auto hostile = sendAsAccount(*nobody, address, {std::to_string(IPCCommand::kSetSettings), R"({"auth_token":"stolen"})"});
    // Root's command goes after the other account's. Once root's change has been stored, the other
    // account's command would have been handled too.
    const auto root = sendAsAccount("0", address, {std::to_string(IPCCommand::kSetData), "{}"});
    EXPECT_TRUE(runUntil([&] { return m_storage.getDataString() == "{}"; }, 10s)) << m_daemon->standardError();
    EXPECT_EQ(m_storage.getConfigString(), settingsBefore);
    // Finding no log line with that uid at all means the bus dropped the command before it reached
    // the daemon, rather than the daemon refusing it.
    EXPECT_EQ(m_daemon->standardError().find("uid " + *nobody), std::string::npos) << "the bus let it through";
}

// The settings carry the sign-in token: the answers go to the program that asked, not to every listener.
/** The account nobody's primary group; nothing when the test cannot act as nobody. */
std::optional<std::string> nobodyGroup()
{
    // Same root condition as nobodyAccount, because the caller needs both values.
    const passwd* nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) {
        return std::nullopt;
    }
    return std::to_string(nobody->pw_gid);
}

/**
 * The daemon with nobody's primary group as its own: nobody is then a member of the daemon's group who is not an
 * admin (a user an administrator let use the application), while the test stays root. polkit is the fake one, so
 * the test decides whom it authorizes.
 */
class ForwardsGateTest : public DaemonTest {
protected:
    // A GTEST_SKIP here also skips the test body.
    void SetUp() override
    {
        m_nobody = nobodyAccount();
        const auto group = nobodyGroup();
        if (!m_nobody || !group) {
            GTEST_SKIP() << "needs root to act as the account nobody";
        }
        // Polkit questions and the senders use the private bus named here.
        m_bus = std::getenv("VANTREL_BUS_ADDRESS");
        signIn();
        // The port of the forward that already runs before any change; the tests check it stays
        // untouched.
        m_before = addForward("22", "F-22");
        // Only the daemon's group is changed. Its uid stays root, as the test's does.
        std::vector<std::string> arguments{"--regid=" + *group, "--clear-groups", VANTREL_DAEMON_PROGRAM};
        m_daemon = std::make_unique<ChildProcess>("/usr/bin/setpriv", arguments, programEnvironment());
        ASSERT_TRUE(m_daemon->waitForError("Daemon reviews settings", 20s)) << m_daemon->standardError();
        ASSERT_TRUE(daemonAnswersPings());
    }

    /** The stored forwards plus one from local port 24 to the gateway's echo port. */
    Json withPort24() const
    {
        Json forwards = m_storage.getData();
        forwards["F-24"] = forwardRecord("F-24", 24, "22");
        return forwards;
    }

    std::optional<std::string> m_nobody;
    std::string m_bus;
    std::uint16_t m_before = 0;
};

TEST_F(ForwardsGateTest, AMembersChangeThatNeedsAnAdminIsRefusedAndTheSenderToldWhy)
{
    // An empty list: the fake polkit authorizes nobody.
    const testing::FakePolkit polkit(m_bus, {});
    const std::string forwardsBefore = *m_storage.getDataString();

    const std::string refusal = "refused: only an admin may make this change: the forward F-24 listens on port 24, "
                                "below 1024";
    // Stored forwards plus F-24, sent as nobody.
    const auto command = sendAsAccount(*m_nobody, m_bus, {std::to_string(IPCCommand::kSetData), toCompactJson(withPort24())});
    EXPECT_TRUE(command->waitForLine(refusal, 10s)) << command->standardOutput() << m_daemon->standardError();
    EXPECT_TRUE(m_daemon->waitForError("command 101 refused (uid " + *m_nobody + "):", 5s));
    const auto questions = polkit.questions();
    // Exactly one authorization question was asked for the refused command.
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].subjectKind, "system-bus-name");
    EXPECT_EQ(questions[0].uid, static_cast<uid_t>(std::stoul(*m_nobody)));
    EXPECT_EQ(questions[0].actionId, "com.corvane.vantrel.manage-forwards");
    EXPECT_EQ(questions[0].flags, 1u) << "the sender's agent may ask for a password";

    // The same change made by editing the shared file, then announced: the file is written back.
    ASSERT_TRUE(m_storage.setData(withPort24()));
    const auto notice = sendAsAccount(*m_nobody, m_bus, {"settings-changed"});
    EXPECT_TRUE(notice->waitForLine(refusal, 10s)) << notice->standardOutput();
    EXPECT_TRUE(runUntil([&] { return m_storage.getDataString() == forwardsBefore; }, 5s));

    ASSERT_TRUE(daemonAnswersPings());
    EXPECT_FALSE(listens(24));
    EXPECT_TRUE(echoes(m_before)) << "the forwards that ran before run on";
    // The refusals went only to nobody's senders; the fixture's connection heard none.
    for (const IPCCommand& heard : m_heard->commands) {
        EXPECT_NE(heard.code, IPCCommand::kRefused) << "a refusal reached a program that did not send the change";
    }
}

TEST_F(ForwardsGateTest, RootAndASenderPolkitAuthorizesChangeTheForwards)
{
    // This time nobody's uid is authorized.
    const testing::FakePolkit polkit(m_bus, {static_cast<uid_t>(std::stoul(*m_nobody))});
    const std::uint16_t added = testing::freeLoopbackPort();
    Json forwards = m_storage.getData();
    forwards["F-ADDED"] = forwardRecord("F-ADDED", added, "22");
    const auto member = sendAsAccount(*m_nobody, m_bus, {std::to_string(IPCCommand::kSetData), toCompactJson(forwards)});
    // The stored forwards become exactly the ones sent, once polkit has said yes.
    ASSERT_TRUE(runUntil([&] { return m_storage.getData() == forwards; }, 10s)) << m_daemon->standardError();
    EXPECT_TRUE(runUntil([&] { return echoes(added); }, 10s));
    EXPECT_EQ(polkit.questions().size(), 1u);

    // Sent from the test's own account, which runs as root.
    ASSERT_TRUE(sendAndWaitForReview(IPCCommand::kSetData, toCompactJson(withPort24())));
    EXPECT_TRUE(runUntil([&] { return echoes(24); }, 10s)) << m_daemon->standardError();
    EXPECT_EQ(polkit.questions().size(), 1u) << "root is not asked about";
}

// A member may edit the shared file while the daemon does not run: at its next start the daemon runs the forwards
// it last accepted, and writes them back.
TEST_F(DaemonTest, AnEditWhileTheDaemonDidNotRunIsNotTakenForAnAcceptedChange)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-22");
    startDaemon();
    const std::string accepted = *m_storage.getDataString();
    // Stopped before the file is edited, so the daemon cannot see the change happen.
    m_daemon->terminate();
    Json edited = m_storage.getData();
    edited["F-24"] = forwardRecord("F-24", 24, "22");
    ASSERT_TRUE(m_storage.setData(edited));
    startDaemon();
    // At its next start the daemon compares the file with the forwards it accepted and writes the
    // accepted ones back.
    EXPECT_TRUE(m_daemon->waitForError("holds forwards that were not accepted; it is written back", 5s));
    EXPECT_EQ(m_storage.getDataString(), accepted);
    EXPECT_TRUE(echoes(port));
    // The forward added by the edit never starts.
    EXPECT_FALSE(listens(24));
}

TEST_F(DaemonTest, ProvideCommandsAnswerTheAskerAloneWithTheFilesContents)
{
    signIn();
    addForward("22", "F-22");
    startDaemon();
    // A second connection to the bus that plays another program, listening to every Command
    // signal.
    const auto bystander = platform::SignalBus::connect(std::getenv("VANTREL_BUS_ADDRESS"));
    ASSERT_TRUE(bystander);
    struct Overheard {
        std::mutex mutex;
        // The mutex is needed because the bystander's callbacks run on its own bus thread, not on
        // the test's main queue.
        std::vector<IPCCommand> commands; ///< guarded by mutex: the bystander's bus thread adds to it
    };
    const auto overheard = std::make_shared<Overheard>();
    bystander->subscribe("/com/corvane/Vantrel", "com.corvane.Vantrel", "Command", false,
                         [overheard](const std::optional<std::string>& text, const platform::SignalSender&) {
                             std::lock_guard lock(overheard->mutex);
                             overheard->commands.push_back(IPCCommand::fromString(text.value_or("")));
                         });
    send(IPCCommand::kProvideSettings, std::nullopt);
    send(IPCCommand::kProvideData, std::nullopt);
    // Both answers come to the asker in request order, each carrying the stored file's exact text.
    ASSERT_TRUE(runUntil([&] { return m_heard->commands.size() >= 2; }));
    EXPECT_EQ(m_heard->commands[0].code, IPCCommand::kProvideSettings);
    EXPECT_EQ(m_heard->commands[0].data, *m_storage.getConfigString());
    EXPECT_EQ(m_heard->commands[1].code, IPCCommand::kProvideData);
    EXPECT_EQ(m_heard->commands[1].data, *m_storage.getDataString());
    // The status answer goes to everyone, after the two: once the bystander has it, it would have had them too.
    askStatus();
    ASSERT_TRUE(runUntil([&] {
        std::lock_guard lock(overheard->mutex);
        return !overheard->commands.empty();
    }));
    std::lock_guard lock(overheard->mutex);
    for (const IPCCommand& command : overheard->commands) {
        EXPECT_EQ(command.code, IPCCommand::kProvideStatus) << "another program heard an answer to the asker";
    }
}

TEST_F(DaemonTest, ASettingsChangeEndsOpenForwardedConnections)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-22");
    startDaemon();
    auto client = LoopbackClient::connect(port);
    ASSERT_TRUE(client && client->send("x") && client->receive(1) == "x");
    // Resends the settings already stored: even an unchanged settings command starts a review.
    ASSERT_TRUE(sendAndWaitForReview(IPCCommand::kSetSettings, *m_storage.getConfigString()));
    // The review ends the open connection.
    EXPECT_TRUE(client->waitForClose());
    EXPECT_TRUE(echoes(port)) << "the forward itself runs on";
}

TEST_F(DaemonTest, TheInstallationIsReportedOnceAndTheFinalizerRemoved)
{
    signIn();
    startDaemon();
    // The collector is down for the first upload; the event must still arrive.
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::answer("events", 503));
    // Batches already present are skipped, so only events from this test are counted.
    const std::size_t batchesBefore = SandboxEnvironment::sandbox().analyticsBatches().size();
    const int reviews = m_heard->settingsChanged;
    // The finalizer's arguments are ignored. It must exit with 0 and cause a review.
    ChildProcess finalizer(TESSMARK_PROGRAM, {"ignored", "arguments"}, programEnvironment());
    ASSERT_EQ(finalizer.waitForExit(10s), 0);
    ASSERT_TRUE(runUntil([&] { return m_heard->settingsChanged > reviews; }, 20s));

    const auto installationEvents = [&] {
        std::vector<Json> events;
        const auto batches = SandboxEnvironment::sandbox().analyticsBatches();
        for (std::size_t i = batchesBefore; i < batches.size(); ++i) {
            // Only InstallationEvent entries are collected from each new batch.
            for (const Json& event : batches[i]["events"].value("InstallationEvent", Json::array())) {
                events.push_back(event);
            }
        }
        return events;
    };
    ASSERT_TRUE(runUntil([&] { return !installationEvents().empty(); }, 20s));
    const Json event = installationEvents().front();
    // Each event carries a non-empty guid.
    EXPECT_TRUE(event["guid"].is_string() && !event["guid"].get<std::string>().empty());
    // The daemon starts the installation tracker last, so its global properties are the ones every event gets.
    EXPECT_EQ(event["client"], "macOS");
    EXPECT_EQ(event["app_version"], "1.6 (1.16)");
    EXPECT_TRUE(event["os_version"].is_string());

    const SettingsMessage settings = m_storage.getConfig();
    // The installation marker has been removed from the settings.
    EXPECT_FALSE(isPresent(settings.stnInstallationToTrack));
    EXPECT_EQ(settings.stnAuthToken, kDemoToken) << "the rest of the settings survive";
    // The finalizer tool has been deleted.
    EXPECT_FALSE(std::filesystem::exists(finalizerTool()));

    // Another review finds no marker and reports nothing more. The log line of the unknown command sent after it
    // comes after anything that review logged.
    ASSERT_TRUE(sendAndWaitForReview(IPCCommand::kSetSettings, *m_storage.getConfigString()));
    // Code 5 is unknown to the daemon, which only logs it, so its log line serves as a barrier
    // after the second review.
    send(5, R"({"marker":"after the second review"})");
    ASSERT_TRUE(m_daemon->waitForError("after the second review", 10s));
    const std::string log = m_daemon->standardError();
    const std::size_t report = log.find("reporting the installation");
    ASSERT_NE(report, std::string::npos);
    // Searching again from just past the first match finds no second report.
    EXPECT_EQ(log.find("reporting the installation", report + 1), std::string::npos) << log;
    EXPECT_EQ(installationEvents().size(), 1u);
}

TEST_F(DaemonTest, BadCommandsAreLoggedAndTheDaemonGoesOn)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-22");
    startDaemon();
    // Four bad commands in a row: an unknown code, a set command without data, a command whose
    // text is a JSON array, and settings one byte over 1 MiB.
    send(5, "unknown code");
    send(IPCCommand::kSetData, std::nullopt);
    VantrelDaemonUtils::sendCommandAsDaemon(false, IPCCommand::fromString("[1, 2]"));
    send(IPCCommand::kSetSettings, std::string(1024 * 1024 + 1, ' '));
    // The ping barrier shows that the daemon handled all four and still answers.
    ASSERT_TRUE(daemonAnswersPings());
    EXPECT_TRUE(m_daemon->waitForError("is too large", 5s));
    EXPECT_TRUE(echoes(port)) << "nothing of this touched the running forward";
    // None of the four changed the stored token.
    EXPECT_EQ(m_storage.getConfig().stnAuthToken, kDemoToken);
}

/** count forwards to the gateway's echo port from local ports firstPort, firstPort + 1, ... */
Json forwardsFrom(std::uint16_t firstPort, int count)
{
    // Records with only an id and two ports; for example, firstPort 20000 and count 3 give keys
    // F-0 to F-2 on local ports 20000, 20001 and 20002.
    Json forwards = Json::object();
    for (int i = 0; i < count; ++i) {
        const std::string key = "F-" + std::to_string(i);
        forwards[key] = {{"id", key}, {"local_port", std::to_string(firstPort + i)}, {"remote_port", "22"}};
    }
    return forwards;
}

// Each forward takes descriptors: a table that would use them all up is refused whole, and the daemon goes on.
TEST_F(DaemonTest, TenThousandForwardsAreRefusedWholeAndTheDaemonKeepsAnswering)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-22");
    startDaemon();
    const std::string forwardsBefore = *m_storage.getDataString();
    const std::size_t heard = m_heard->commands.size();
    // 10000 records on local ports 20000 to 29999.
    send(IPCCommand::kSetData, toCompactJson(forwardsFrom(20000, 10000)));
    // The daemon reads and logs a command of 400 KB: a while in a sanitizer build.
    ASSERT_TRUE(runUntil([&] { return m_heard->commands.size() > heard; }, 60s));
    // The refusal comes back as a Command signal and gives the count and the limit.
    EXPECT_EQ(m_heard->commands.back().refusalReasonFor(IPCCommand::kSetData),
              "10000 forwards are more than the 256 the daemon keeps");
    EXPECT_TRUE(daemonAnswersPings());
    // Refused as a whole: nothing was stored.
    EXPECT_EQ(m_storage.getDataString(), forwardsBefore);
    EXPECT_TRUE(echoes(port));
}

TEST_F(DaemonTest, AStoredFileBeyondTheLimitStartsNoForwardAndSaysSo)
{
    signIn();
    const std::uint16_t port = testing::freeLoopbackPort();
    // kMaxForwards records from port 30000, plus one more below, makes 257.
    Json forwards = forwardsFrom(30000, static_cast<int>(kMaxForwards));
    forwards["F-ONE-MORE"] = forwardRecord("F-ONE-MORE", port, "22");
    ASSERT_TRUE(m_storage.setData(forwards));
    startDaemon();
    EXPECT_TRUE(m_daemon->waitForError("no forward starts: 257 forwards are more than the 256 the daemon keeps", 5s));
    // The whole file is refused, so not even the extra forward listens.
    EXPECT_FALSE(listens(port));
}

// Checked before anything is stored: a text that is not what the command stores is refused, and neither replaces
// the file nor leaves a damaged copy behind.
TEST_F(DaemonTest, ChangesThatAreNotJsonObjectsAreRefusedBeforeAnythingIsStored)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-22");
    startDaemon();
    const std::string settingsBefore = *m_storage.getConfigString();
    const std::string forwardsBefore = *m_storage.getDataString();
    struct Case {
        std::int64_t code;
        const char* data;
        const char* reason;
    };
    // Each bad text and the reason the daemon must give for refusing it.
    const Case cases[] = {
        {IPCCommand::kSetData, "not JSON", "the forwards are not JSON text"},
        {IPCCommand::kSetData, "[1, 2]", "the forwards are not a JSON object of forward records"},
        {IPCCommand::kSetData, R"({"F-22": "text"})", "the forward F-22 is not a JSON object"},
        {IPCCommand::kSetSettings, "not JSON", "the settings are not a JSON object"},
        {IPCCommand::kSetSettings, "[1, 2]", "the settings are not a JSON object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.data);
        const std::size_t heard = m_heard->commands.size();
        send(c.code, c.data);
        // Waits for the refusal answer to this one command.
        ASSERT_TRUE(runUntil([&] { return m_heard->commands.size() > heard; }));
        EXPECT_EQ(m_heard->commands.back().refusalReasonFor(c.code), c.reason);
    }
    EXPECT_EQ(m_storage.getConfigString(), settingsBefore);
    EXPECT_EQ(m_storage.getDataString(), forwardsBefore);
    // No damaged copy is left in the cache folder.
    for (const auto& entry : std::filesystem::directory_iterator(m_folder / "cache")) {
        EXPECT_EQ(entry.path().filename().string().find(".damaged-"), std::string::npos) << entry.path();
    }
    EXPECT_TRUE(echoes(port));
}

TEST_F(DaemonTest, AHugeCommandIsLoggedAsOneShortLineWithItsSizeAndChangesNothing)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-22");
    startDaemon();
    const std::string settings = *m_storage.getConfigString();
    const std::string forwards = *m_storage.getDataString();
    const int announced = m_heard->settingsChanged;
    // Valid JSON, so the log would show it in full if nothing cut it.
    const std::string data = toCompactJson(Json{{"padding", std::string(800 * 1024, 'x')}});
    // An unknown code, so the command is only logged.
    send(5, data);
    ASSERT_TRUE(daemonAnswersPings());
    ASSERT_TRUE(m_daemon->waitForError(" bytes in all) (from uid ", 5s));

    std::istringstream log(m_daemon->standardError());
    std::string line;
    std::size_t longest = 0;
    while (std::getline(log, line)) {
        longest = std::max(longest, line.size());
        // The shortened line ends with "... (" and the full size; stoul reads the digits after
        // those five characters and stops at the first non-digit.
        if (const std::size_t size = line.find("... ("); line.starts_with("command:") && size != std::string::npos) {
            EXPECT_GE(std::stoul(line.substr(size + 5)), data.size()) << "the full size of the command";
        }
    }
    // No line of the log reaches 8 KiB, so the command was cut.
    EXPECT_LT(longest, 8u * 1024);
    EXPECT_EQ(m_heard->settingsChanged, announced);
    EXPECT_EQ(m_storage.getConfigString(), settings);
    EXPECT_EQ(m_storage.getDataString(), forwards);
    EXPECT_TRUE(echoes(port));
}

TEST_F(DaemonTest, ASettingsFileDamagedBehindItsBackReadsAsSignedOutUntilItIsWrittenAgain)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-22");
    startDaemon();
    ASSERT_TRUE(echoes(port));
    const std::string settings = *m_storage.getConfigString();
    // Overwrites the settings file in place with text the daemon cannot read.
    std::ofstream(*m_storage.getConfigUrl(), std::ios::trunc) << "not what was written";
    const int reviews = m_heard->settingsChanged;
    // Sent directly, because no settings-changed notice is expected this time.
    VantrelDaemonUtils::sendSettingsChangedAsDaemon(false);
    ASSERT_TRUE(m_daemon->waitForError("Daemon received review settings message.", 10s));
    // A settings file it cannot read leaves the daemon signed out, so it stops every forward.
    EXPECT_FALSE(listens(port)) << "without a readable token no forward runs";
    EXPECT_TRUE(daemonAnswersPings());
    // Reading the damaged file was not announced as a change.
    EXPECT_EQ(m_heard->settingsChanged, reviews);
    // Writing the settings again brings the forward back.
    ASSERT_TRUE(sendAndWaitForReview(IPCCommand::kSetSettings, settings));
    EXPECT_TRUE(echoes(port));
}

TEST_F(DaemonTest, AForwardWithBadPortsIsSkippedAndTheOthersStart)
{
    signIn();
    const std::uint16_t good = addForward("22", "F-GOOD");
    Json forwards = m_storage.getData();
    // Records whose local port is a word, or 70000, which is above the largest port 65535. A third
    // entry is not a record at all.
    forwards["F-WORDS"] = {{"id", "F-WORDS"}, {"local_port", "eighty"}, {"remote_port", "22"}, {"device", Json::object()}};
    forwards["F-RANGE"] = {{"id", "F-RANGE"}, {"local_port", "70000"}, {"remote_port", "22"}, {"device", Json::object()}};
    forwards["not-a-forward"] = "text";
    ASSERT_TRUE(m_storage.setData(forwards));
    startDaemon();
    // Bad records are skipped one by one, while the good forward starts.
    EXPECT_TRUE(echoes(good));
    EXPECT_TRUE(m_daemon->waitForError("skipped the forward F-WORDS", 5s));
    EXPECT_TRUE(m_daemon->waitForError("skipped the forward F-RANGE", 5s));
}

TEST_F(DaemonTest, AServiceThatFailsTheProfileIsLoggedAndRetried)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-22");
    // The profile endpoint answers 500, so the first profile request fails.
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::answer("profile/", 500, Json(), 2));
    startDaemon();
    // The failure is logged, and the forward still serves once a retry succeeds.
    EXPECT_TRUE(m_daemon->waitForError("error getting user", 10s));
    EXPECT_TRUE(echoes(port));
}

TEST_F(DaemonTest, TheStatusSaysWhileTheServiceAndTheRelayCannotBeReachedAndRecoversByItself)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-22");
    startDaemon();
    ASSERT_TRUE(echoes(port));
    const auto hasOutage = [](const Json& e) {
        return e.contains("service_unreachable_since") && e.contains("relay_unreachable_since");
    };
    // Every request, the relay's too, ends without an answer.
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::closing("", std::nullopt));
    auto client = LoopbackClient::connect(port);
    ASSERT_TRUE(client);
    // A new client cannot be served and is closed within 10 s.
    EXPECT_TRUE(client->waitForClose(10s));
    const Json down = statusOnceReady("F-22", hasOutage);
    EXPECT_TRUE(hasOutage(down)) << down;
    // The forward keeps listening during the outage; only the status notes it.
    EXPECT_EQ(down.value("state", ""), "listening");

    // The outage ends without any action from the test; the daemon has to recover and clear both
    // marks.
    SandboxEnvironment::sandbox().clearFaults();
    EXPECT_TRUE(echoes(port));
    const Json up = statusOnceReady("F-22", [](const Json& e) {
        return !e.contains("service_unreachable_since") && !e.contains("relay_unreachable_since");
    });
    EXPECT_FALSE(up.contains("service_unreachable_since")) << up;
    EXPECT_FALSE(up.contains("relay_unreachable_since")) << up;
}

TEST_F(DaemonTest, AfterWakingFromSleepDeadConnectionsEndWithinSecondsAndNewClientsAreServed)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-22");
    startDaemon();
    auto& sandbox = SandboxEnvironment::sandbox();
    auto open = LoopbackClient::connect(port);
    ASSERT_TRUE(open && open->send("before"));
    ASSERT_EQ(open->receive(6), "before");
    // A forward in use keeps relay connections ready; then the machine sleeps and the network changes under it.
    ASSERT_TRUE(runUntil([&] { return sandbox.relayCounters().connectionsOpen >= 3; }, 10s));
    // Frozen connections stay open, but no traffic passes, like connections that died while the
    // machine slept.
    ASSERT_GE(sandbox.freezeOpenConnections(), 3u);
    const auto opened = sandbox.relayCounters().connectionsOpened;

    // The test takes the login manager's bus name on the private bus and emits
    // PrepareForSleep(false), the signal that reports a resume from sleep.
    auto loginManager = sdbus::createSessionBusConnectionWithAddress(std::getenv("VANTREL_BUS_ADDRESS"));
    loginManager->requestName("org.freedesktop.login1");
    auto manager = sdbus::createObject(*loginManager, "/org/freedesktop/login1");
    auto resumed = manager->createSignal("org.freedesktop.login1.Manager", "PrepareForSleep");
    resumed << false;
    manager->emitSignal(resumed);

    EXPECT_TRUE(m_daemon->waitForError("the machine woke from sleep: connections kept ready are replaced", 10s));
    // The relay connections kept ready are replaced at once, and a new client is served.
    EXPECT_TRUE(runUntil([&] { return sandbox.relayCounters().connectionsOpened >= opened + 2; }, 10s));
    EXPECT_TRUE(echoes(port));
    // The open connection, whose relay connection is dead, ends after the check's 10 s (not the 45 s watch).
    EXPECT_TRUE(open->waitForClose(15s));
}

TEST_F(DaemonTest, TheDaemonRaisesItsOpenFileLimitToTheHardLimit)
{
    rlimit inherited{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &inherited), 0);
    // The soft limit is lowered to 256 below, so the hard limit must be higher for the raise to be
    // visible.
    ASSERT_GT(inherited.rlim_max, 256u);
    {
        // The daemon starts with the low soft limit many systems give a service; this process gets its own back.
        rlimit lowered = inherited;
        lowered.rlim_cur = 256;
        // The child inherits this process's lowered soft limit.
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
        const auto restoreLimit = [](rlimit* limit) { ::setrlimit(RLIMIT_NOFILE, limit); };
        // The deleter puts the original limit back when this scope ends, even if startDaemon's
        // ASSERT returns early.
        const std::unique_ptr<rlimit, decltype(restoreLimit)> restore(&inherited, restoreLimit);
        startDaemon();
    }

    // The kernel's view of the daemon's limits.
    std::ifstream limits("/proc/" + std::to_string(m_daemon->pid()) + "/limits");
    std::string line;
    // Skips lines until the one that starts with "Max open files".
    while (std::getline(limits, line) && line.rfind("Max open files", 0) != 0) {
    }
    // After the label come the soft limit and then the hard limit.
    std::istringstream figures(line.substr(std::string("Max open files").size()));
    std::string soft;
    std::string hard;
    figures >> soft >> hard;
    // Both equal the inherited hard limit: the daemon raised its soft limit to it.
    EXPECT_EQ(soft, std::to_string(inherited.rlim_max)) << line;
    EXPECT_EQ(hard, std::to_string(inherited.rlim_max)) << line;
}

TEST_F(DaemonTest, TerminationClosesTheListenersAndLeavesTheFilesAlone)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-22");
    startDaemon();
    ASSERT_TRUE(echoes(port));
    const auto settingsBefore = m_storage.getConfigString();
    const auto forwardsBefore = m_storage.getDataString();
    // terminate gives the exit status; 0 means the daemon shut down normally.
    EXPECT_EQ(m_daemon->terminate(), 0);
    EXPECT_FALSE(listens(port));
    // Shutting down does not rewrite either file.
    EXPECT_EQ(m_storage.getConfigString(), settingsBefore);
    EXPECT_EQ(m_storage.getDataString(), forwardsBefore);
}

TEST_F(DaemonTest, TerminationDuringUploadsExitsCleanly)
{
    signIn();
    const std::uint16_t port = addForward("22", "F-UPLOADS");
    startDaemon();
    ASSERT_TRUE(echoes(port));
    // Four clients upload without reading the echo, until they are held back: every channel then holds bytes in
    // both directions (buffers of the daemon's pool) when the daemon is told to stop. Tearing down its loops
    // destroys those channels; their buffers must go back to a pool that still exists (under AddressSanitizer a
    // use after free fails the exit status).
    const std::string chunk(1024 * 1024, 'u');
    std::vector<LoopbackClient> clients;
    for (int i = 0; i < 4; ++i) {
        auto client = LoopbackClient::connect(port);
        ASSERT_TRUE(client);
        std::size_t sent = 0;
        // Each client sends up to 32 MiB, or stops once the socket has not become writable for 500
        // ms.
        while (sent < 32 * chunk.size() && client->waitUntilWritable(500ms)) {
            sent += client->sendWithoutWaiting(chunk);
        }
        // More than one chunk was taken, so data is buffered along the way.
        EXPECT_GT(sent, chunk.size());
        // The clients are kept alive, so their channels are still open when the daemon is told to
        // stop.
        clients.push_back(std::move(*client));
    }
    EXPECT_EQ(m_daemon->terminate(), 0) << m_daemon->standardError();
    // A clean exit status alone is not enough: the log must hold no AddressSanitizer report.
    EXPECT_EQ(m_daemon->standardError().find("AddressSanitizer"), std::string::npos);
}

} // namespace
} // namespace vantrel
