// vantrelctl as a user runs it: the real program and the real daemon on a private bus, against the sandbox.

#include "ctl/Colour.h"

#include "core/store/SecureStorage.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/Digest.h"
#include "tests/support/FakeAuthority.h"
#include "tests/support/LoopbackClient.h"
#include "tests/support/PortSquatter.h"
#include "tests/support/SandboxEnvironment.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::ChildProcess;
using testing::LoopbackClient;
using testing::PortSquatter;
using testing::sha256Of;
using testing::SandboxEnvironment;

// Registers the sandbox environment at static initialisation; the test framework takes ownership
// of the object.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment());

constexpr const char* kDemoEmail = "demo@corvane.test";
// The token signIn stores, checked again after a refused sign-in.
constexpr const char* kDemoToken = "demo-token-7f3a9c2e41b8";
constexpr const char* kGateway = "CRV-SANDBOX-0001"; // 22: echo, 80: banner

// The outcome of one run of the tool; exitStatus stays -1 when the program does not exit within
// the wait.
struct CtlRun {
    int exitStatus = -1;
    std::string out;
    std::string err;
};

// Each test gets its own temporary folder, which holds both the tool's and the daemon's storage
// and also backs m_storage, so the test reads what the programs wrote.
class CtlTest : public ::testing::Test {
protected:
    CtlTest()
    {
        // Clears faults and resets the demo account's forwarding ports to [-1], so nothing an
        // earlier test set carries over.
        SandboxEnvironment::sandbox().clearFaults();
        SandboxEnvironment::sandbox().setForwardingPorts(kDemoEmail, Json::array({-1}));
    }

    std::vector<std::string> programEnvironment() const
    {
        // Every child process gets these four variables, pointing its cache, config and finalizer
        // paths into the test's folder.
        return {"VANTREL_CACHE_DIR=" + (m_folder / "cache").string(),
                "VANTREL_CONFIG_DIR=" + (m_folder / "config").string(),
                "VANTREL_FINALIZER_PATH=" + (m_folder / "Tessmark").string(),
                "XDG_CACHE_HOME=" + (m_folder / "user-cache").string()};
    }

    void startDaemon()
    {
        // The daemon gets the same environment as the tool, so both use the files that m_storage
        // reads.
        m_daemon = std::make_unique<ChildProcess>(VANTREL_DAEMON_PROGRAM, std::vector<std::string>{},
                                                  programEnvironment());
        // Waits up to 20 s for that line on the daemon's standard error and shows its stderr on
        // failure.
        ASSERT_TRUE(m_daemon->waitForError("Daemon reviews settings", 20s)) << m_daemon->standardError();
        // The daemon observes the bus once it reviewed; a status answer shows it listens.
        ASSERT_EQ(ctl({"status"}).exitStatus, 0);
    }

    /** Runs vantrelctl with the arguments, standard input fed from input, until it exits. */
    CtlRun ctl(const std::vector<std::string>& arguments, const std::string& input = "")
    {
        // sh -c SCRIPT PROGRAM INPUT ARGUMENTS...: the script pipes INPUT into PROGRAM ARGUMENTS...
        std::vector<std::string> shellArguments = {"-c", "input=$1; shift; printf '%s' \"$input\" | \"$0\" \"$@\"",
                                                   VANTRELCTL_PROGRAM, input};
        // For example, ctl({"status"}) runs sh -c SCRIPT PROGRAM "" status; the script takes "" as
        // input, shifts, and runs printf '' | PROGRAM status.
        shellArguments.insert(shellArguments.end(), arguments.begin(), arguments.end());
        ChildProcess program("/bin/sh", shellArguments, programEnvironment());
        CtlRun run;
        // Waits up to 60 s; a run that does not exit in time reports -1.
        run.exitStatus = program.waitForExit(60s).value_or(-1);
        run.out = program.standardOutput();
        run.err = program.standardError();
        return run;
    }

    /** Stores a signed-in demo user, as a sign-in would have, with the port grants of its profile. */
    void signIn(const Json& forwardingPorts)
    {
        // The sandbox grants the same ports that the stored profile lists, so the tool and the
        // service agree.
        SandboxEnvironment::sandbox().setForwardingPorts(kDemoEmail, forwardingPorts);
        SettingsMessage settings;
        settings.stnAuthToken = kDemoToken;
        settings.stnUser = RESTShellUser::createFromDict(
            {{"email", kDemoEmail}, {"name", "Demo User"}, {"port_forwarding_ports", forwardingPorts}});
        // Writes the settings straight into storage, with no login round trip to the sandbox.
        ASSERT_TRUE(m_storage.setConfig(settings));
    }

    // True when something accepts a connection on the port within 100 ms.
    static bool listens(std::uint16_t port) { return LoopbackClient::connect(port, 100ms).has_value(); }

    // Members are built in declaration order, so the folder exists before m_storage uses it. They
    // are destroyed in reverse, so the daemon stops before the storage and the folder go.
    testing::TempDirectory m_temp;
    std::filesystem::path m_folder = m_temp.path();
    SecureStorage m_storage{m_folder / "cache", m_folder / "Tessmark", std::make_unique<testing::FakeAuthority>()};
    std::unique_ptr<ChildProcess> m_daemon;
};

TEST_F(CtlTest, SignInAddAForwardCarryBytesSeeThemInTheStatusAndRemoveIt)
{
    startDaemon();
    // Standard input carries the password and then the second-factor code, one per line.
    const CtlRun login = ctl({"login", "twofactor@corvane.test"}, "twofactor-password\n246810\n");
    ASSERT_EQ(login.exitStatus, 0) << login.err;
    EXPECT_EQ(login.out, "Signed in as twofactor@corvane.test.\n");
    const SettingsMessage settings = m_storage.getConfig();
    ASSERT_TRUE(settings.stnUser);
    EXPECT_EQ(settings.stnUser->msgEmail, "twofactor@corvane.test");
    // The value goes from 1 here to 2 after the sign-out below.
    EXPECT_EQ(settings.stnVantrelAppChanged, 1);
    EXPECT_TRUE(textOf(settings.stnAuthToken).has_value());

    const std::uint16_t port = testing::freeLoopbackPort();
    // Forwards to remote port 22 on the gateway, which echoes.
    const CtlRun added = ctl({"forward", "add", "--device", kGateway, "--remote", "22", "--local", std::to_string(port)});
    ASSERT_EQ(added.exitStatus, 0) << added.err;
    const Json forwards = m_storage.getData();
    ASSERT_EQ(forwards.size(), 1u);
    // The only key in the stored forwards is the new forward's ID.
    const std::string key = forwards.begin().key();
    EXPECT_EQ(forwards[key]["local_port"], std::to_string(port));
    EXPECT_EQ(forwards[key]["is_unrestricted"], false);

    // 512 KiB of (i * 31) % 253; for example, i = 9 gives 26. A lost or reordered stretch changes
    // the digest.
    std::string sent(512 * 1024, '\0');
    for (std::size_t i = 0; i < sent.size(); ++i) {
        sent[i] = static_cast<char>((i * 31) % 253);
    }
    auto client = LoopbackClient::connect(port);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->send(sent));
    // Reads exactly as many bytes as were sent, then compares digests rather than half-megabyte
    // strings.
    const auto echoed = client->receive(sent.size());
    ASSERT_TRUE(echoed);
    EXPECT_EQ(sha256Of(*echoed), sha256Of(sent));

    const CtlRun status = ctl({"status", "--json"});
    ASSERT_EQ(status.exitStatus, 0) << status.err;
    const auto document = parseJson(status.out);
    ASSERT_TRUE(document) << status.out;
    EXPECT_EQ((*document)["daemon_running"], true);
    EXPECT_EQ((*document)["user"]["email"], "twofactor@corvane.test");
    const Json& forward = (*document)["forwards"][0];
    EXPECT_EQ(forward["id"], key);
    EXPECT_EQ(forward["state"], "listening");
    // The client is still connected, so there is one open connection and one in total.
    EXPECT_EQ(forward["open_connections"], 1);
    EXPECT_EQ(forward["connections"], 1);
    // Both byte counters must equal the full payload.
    EXPECT_EQ(forward["bytes_to_device"], sent.size());
    EXPECT_EQ(forward["bytes_from_device"], sent.size());

    // In colour the columns still line up: without its escapes, the coloured status is the plain one.
    const CtlRun coloured = ctl({"status", "--color=always"});
    ASSERT_EQ(coloured.exitStatus, 0) << coloured.err;
    // The daemon state and the forward state are each wrapped in colour escapes.
    EXPECT_NE(coloured.out.find("VantrelDaemon: \x1b[32mrunning\x1b[0m"), std::string::npos) << coloured.out;
    EXPECT_NE(coloured.out.find("\x1b[32mlistening\x1b[0m"), std::string::npos) << coloured.out;
    const std::string plain = ctl({"status", "--color=never"}).out;
    // Removing every SGR escape from the coloured output must leave exactly the plain output.
    EXPECT_EQ(std::regex_replace(coloured.out, std::regex("\x1b\\[[0-9;]*m"), ""), plain);
    EXPECT_EQ(plain.find('\x1b'), std::string::npos);

    // rm accepts the local port as well as the ID.
    const CtlRun removed = ctl({"forward", "rm", std::to_string(port)});
    ASSERT_EQ(removed.exitStatus, 0) << removed.err;
    EXPECT_EQ(removed.out, "Removed forward " + key + ".\n");
    EXPECT_EQ(m_storage.getData(), Json::object());
    // Removing the forward closes the open client connection and stops the listener.
    EXPECT_TRUE(client->waitForClose());
    EXPECT_FALSE(listens(port));

    // Only requests made after this point count as the logout's.
    const auto requestsBefore = SandboxEnvironment::sandbox().requests().size();
    const CtlRun logout = ctl({"logout"});
    ASSERT_EQ(logout.exitStatus, 0) << logout.err;
    EXPECT_EQ(logout.out, "Signed out.\n");
    const SettingsMessage signedOut = m_storage.getConfig();
    EXPECT_FALSE(textOf(signedOut.stnAuthToken).has_value());
    EXPECT_FALSE(signedOut.stnUser);
    EXPECT_EQ(signedOut.stnVantrelAppChanged, 2);
    const auto requests = SandboxEnvironment::sandbox().requests();
    EXPECT_TRUE(std::any_of(requests.begin() + static_cast<std::ptrdiff_t>(requestsBefore), requests.end(),
                            [](const auto& request) {
                                return request.method == "DELETE" && request.target.find("/auth/") != std::string::npos;
                            }))
        << "the session ends at the service too";
    // A second logout has no session to end and says so.
    EXPECT_EQ(ctl({"logout"}).out, "Not signed in.\n");
}

TEST_F(CtlTest, EveryRefusalSaysWhyOnOneLineAndChangesNothing)
{
    // The account may forward only remote port 22, which the "not granted" case relies on.
    signIn(Json::array({22}));
    const std::uint16_t taken = testing::freeLoopbackPort();
    // A stored forward already holds the port `taken`.
    Json forwards = {{"TAKEN",
                      {{"id", "TAKEN"},
                       {"local_port", std::to_string(taken)},
                       {"remote_port", "22"},
                       {"device", {{"serial", kGateway}}}}}};
    // Stored before the daemon starts, so the daemon loads it.
    ASSERT_TRUE(m_storage.setData(forwards));
    startDaemon();
    const std::uint16_t busy = testing::freeLoopbackPort();
    // Something else listens on `busy`, so it is taken on the machine but not by a forward.
    const PortSquatter squatter(busy);
    ASSERT_TRUE(squatter.listening());
    // A port no forward or listener holds, for cases that must fail for another reason.
    const std::string freePort = std::to_string(testing::freeLoopbackPort());
    const std::filesystem::path arrayFile = m_folder / "array.json";
    // A JSON array where the settings expect an object.
    std::ofstream(arrayFile) << R"([{"local_port": "8022"}])";

    // Builds the argument list of a forward add from its three values.
    const auto add = [](std::string device, std::string remote, std::string local) {
        return std::vector<std::string>{"forward", "add", "--device", device, "--remote", remote, "--local", local};
    };
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        int exitStatus;
        std::string message; // the whole of standard error, or its first line for bad usage
        std::string input = "";
    };
    // Refusals exit with 1 and usage errors with 2.
    const Case cases[] = {
        {"remote port with words", add(kGateway, "abc 22", freePort), 1, "Please provide valid remote port number."},
        {"local port out of range", add(kGateway, "22", "99999"), 1, "Please provide valid local port number."},
        {"local port of another forward", add(kGateway, "22", std::to_string(taken)), 1,
         "This local port is already assigned."},
        {"local port busy on this machine", add(kGateway, "22", std::to_string(busy)), 1,
         "This local port is in use or restricted."},
        {"remote port not granted", add(kGateway, "80", freePort), 1,
         "Your account may not forward remote port 80; it may forward 22."},
        {"unknown device", add("CRV-NOWHERE", "22", freePort), 1, "No device with serial CRV-NOWHERE on this account."},
        {"unknown forward", {"forward", "rm", "NO-SUCH-FORWARD"}, 1, "No forward with ID or local port NO-SUCH-FORWARD."},
        {"import of an array", {"import", arrayFile.string()}, 1, "Invalid settings format."},
        {"wrong password", {"login", kDemoEmail}, 1, "Invalid email or password", "not-the-password\n"},
        {"missing --local", {"forward", "add", "--device", kGateway, "--remote", "22"}, 2,
         "vantrelctl: forward add needs --device, --remote and --local"},
        {"unknown option", {"status", "--colour"}, 2, "vantrelctl: unrecognized option '--colour'"},
        {"unknown colour choice", {"status", "--color=sometimes"}, 2,
         "vantrelctl: --color takes auto, always or never, not 'sometimes'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CtlRun run = ctl(c.arguments, c.input);
        EXPECT_EQ(run.exitStatus, c.exitStatus);
        // A refusal prints exactly one line; a usage error may print more, so only its first line
        // is compared.
        if (c.exitStatus == 1) {
            EXPECT_EQ(run.err, c.message + "\n");
        } else {
            EXPECT_EQ(run.err.substr(0, run.err.find('\n')), c.message);
        }
        // No case may change the stored forwards.
        EXPECT_EQ(m_storage.getData(), forwards);
    }
    EXPECT_EQ(m_storage.getConfig().stnAuthToken, kDemoToken) << "the refused sign-in left the session alone";
}

TEST_F(CtlTest, ListingsAreJsonForScriptsAndAnExportImportsBack)
{
    // With these grants, an unrestricted forward to remote port 80 is accepted.
    signIn(Json::array({-1}));
    startDaemon();
    const std::string port = std::to_string(testing::freeLoopbackPort());
    ASSERT_EQ(ctl({"forward", "add", "--device", kGateway, "--remote", "80", "--local", port, "--unrestricted"})
                  .exitStatus,
              0);

    const CtlRun list = ctl({"forward", "list", "--json"});
    ASSERT_EQ(list.exitStatus, 0) << list.err;
    const auto rows = parseJson(list.out);
    // Exactly one row, the forward just added.
    ASSERT_TRUE(rows && rows->is_array() && rows->size() == 1) << list.out;
    EXPECT_EQ((*rows)[0]["serial"], kGateway);
    EXPECT_EQ((*rows)[0]["remote_port"], "80");
    EXPECT_EQ((*rows)[0]["unrestricted"], true);

    const CtlRun devices = ctl({"devices", "--json"});
    ASSERT_EQ(devices.exitStatus, 0) << devices.err;
    const auto listed = parseJson(devices.out);
    ASSERT_TRUE(listed && listed->is_array()) << devices.out;
    // Maps each serial to its listed status.
    std::map<std::string, std::string> statusBySerial;
    for (const Json& device : *listed) {
        statusBySerial[device["serial"]] = device["status"];
    }
    EXPECT_EQ(statusBySerial["CRV-SANDBOX-0001"], "Online");
    EXPECT_EQ(statusBySerial["CRV-SANDBOX-0003"], "Offline");
    const CtlRun searched = ctl({"devices", "0002", "--json"});
    // The search term 0002 matches a single device.
    EXPECT_EQ(parseJson(searched.out).value_or(Json()).size(), 1u) << searched.out;

    // watch --json: one status document a second, until told to stop.
    ChildProcess watch(VANTRELCTL_PROGRAM, {"watch", "--json"}, programEnvironment());
    // Polls every 50 ms until two lines have arrived or 10 s have passed.
    std::size_t lines = 0;
    for (const auto giveUpAt = std::chrono::steady_clock::now() + 10s;
         lines < 2 && std::chrono::steady_clock::now() < giveUpAt; std::this_thread::sleep_for(50ms)) {
        const std::string out = watch.standardOutput();
        lines = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
    }
    // A stopped watch still exits with status 0.
    EXPECT_EQ(watch.terminate(), 0);
    // Each output line must parse as a whole status document.
    std::istringstream documents(watch.standardOutput());
    for (std::string line; std::getline(documents, line);) {
        const auto document = parseJson(line);
        ASSERT_TRUE(document) << line;
        EXPECT_EQ((*document)["daemon_running"], true);
        EXPECT_EQ((*document)["forwards"][0]["state"], "listening") << line;
    }
    EXPECT_GE(lines, 2u);

    const std::filesystem::path exported = m_folder / "CorvaneSettings.json";
    ASSERT_EQ(ctl({"export", exported.string()}).exitStatus, 0);
    std::string text;
    // With '\0' as the delimiter, getline reads the whole file into text.
    std::getline(std::ifstream(exported), text, '\0');
    // The export holds exactly the stored forward data.
    EXPECT_EQ(text, m_storage.getDataString());
    // Fails with 1 because empty.json does not exist yet.
    ASSERT_EQ(ctl({"import", (m_folder / "empty.json").string()}).exitStatus, 1) << "no such file";
    std::ofstream(m_folder / "empty.json") << "{}";
    // Importing an empty object leaves no forwards.
    ASSERT_EQ(ctl({"import", (m_folder / "empty.json").string()}).exitStatus, 0);
    EXPECT_EQ(m_storage.getData(), Json::object());
    const CtlRun imported = ctl({"import", exported.string()});
    ASSERT_EQ(imported.exitStatus, 0) << imported.err;
    EXPECT_EQ(m_storage.getDataString(), text);
    // Re-importing the export brings the forward's listener back within 5 s.
    EXPECT_TRUE(LoopbackClient::connect(static_cast<std::uint16_t>(std::stoi(port)), 5s)) << "the forward runs again";
}

TEST(CtlColour, AutoColoursATerminalThatWantsItAndAnExplicitChoiceWins)
{
    using ctl::ColourChoice;
    struct Case {
        ColourChoice choice;
        bool terminal;
        bool noColour;
        bool dumb;
        bool coloured;
    };
    // Auto colours only a terminal with neither the no-colour flag nor the dumb flag set; Always
    // and Never ignore every other input.
    const Case cases[] = {
        {ColourChoice::Auto, true, false, false, true},   {ColourChoice::Auto, false, false, false, false},
        {ColourChoice::Auto, true, true, false, false},   {ColourChoice::Auto, true, false, true, false},
        {ColourChoice::Always, false, true, true, true},  {ColourChoice::Never, true, false, false, false},
    };
    for (const Case& c : cases) {
        // The trace lists the choice and the three flags, so a failing row can be identified.
        SCOPED_TRACE(::testing::Message() << int(c.choice) << c.terminal << c.noColour << c.dumb);
        EXPECT_EQ(ctl::wantsColour({c.choice, c.terminal, c.noColour, c.dumb}), c.coloured);
    }
}

// Tab completes the commands and options, and offers the stored forwards and the devices of the last listing
// without asking the service or the daemon; nobody signed in, no serials.
TEST_F(CtlTest, ShellCompletionOffersCommandsForwardsAndTheLastListedSerials)
{
    signIn(Json::array({22}));
    // F-7 is stored on local port 8022, so completing rm offers both its ID and its port.
    ASSERT_TRUE(m_storage.setData({{"F-7", {{"id", "F-7"}, {"local_port", "8022"}, {"remote_port", "22"},
                                            {"device", {{"serial", kGateway}, {"name", "Gateway"}}}}}}));
    startDaemon();
    // The listing keeps the serials that device completion offers later.
    ASSERT_EQ(ctl({"devices"}).exitStatus, 0) << "the listing keeps the serials";

    const auto complete = [&](const std::string& line) {
        // The line up to the cursor, as bash hands it to the completion function.
        const std::string script = "source /usr/share/bash-completion/bash_completion 2>/dev/null; source \"$0\"; "
                                   "COMP_LINE=$1; COMP_POINT=${#1}; read -ra COMP_WORDS <<<\"$1\"; "
                                   "[[ $1 == *' ' ]] && COMP_WORDS+=(''); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
                                   "_vantrelctl; printf '%s\\n' \"${COMPREPLY[@]}\" | sort | paste -sd' '";
        const std::filesystem::path programFolder = std::filesystem::path(VANTRELCTL_PROGRAM).parent_path();
        auto bashEnvironment = programEnvironment();
        // Puts the program's folder first on PATH, so the completion script can run the tool.
        bashEnvironment.push_back("PATH=" + programFolder.string() + ":/usr/bin:/bin");
        ChildProcess bash("/bin/bash", {"-c", script, VANTRELCTL_BASH_COMPLETION, line}, bashEnvironment);
        EXPECT_EQ(bash.waitForExit(30s), 0) << bash.standardError();
        std::string out = bash.standardOutput();
        return out.substr(0, out.find('\n'));
    };
    struct Case {
        const char* line;
        std::string offered;
    };
    // Each line is the text up to the cursor; offered is the sorted replies, joined by spaces.
    const Case cases[] = {
        {"vantrelctl ", "devices export forward import login logout status watch"},
        {"vantrelctl --verbose forward ", "add list rm"},
        {"vantrelctl forward rm ", "8022 F-7"},
        {"vantrelctl forward add --remote 22 --de", "--device"},
        {"vantrelctl forward add --device CRV-SANDBOX-000", "CRV-SANDBOX-0001 CRV-SANDBOX-0002 CRV-SANDBOX-0003"},
        {"vantrelctl status --js", "--json"},
        {"vantrelctl --color=al", "always"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(complete(c.line), c.offered) << c.line;
    }

    ASSERT_EQ(ctl({"logout"}).exitStatus, 0);
    // Signed out, completion offers no serials at all.
    EXPECT_EQ(complete("vantrelctl forward add --device CRV"), "") << "nobody is signed in";
    signIn(Json::array({22}));
    EXPECT_EQ(complete("vantrelctl forward add --device CRV"), kGateway)
        << "the stored forward's device only: the last listing was the previous session's";
    // Runs only where zsh is installed; -n checks the syntax without running the script.
    if (std::filesystem::exists("/usr/bin/zsh")) {
        ChildProcess zsh("/usr/bin/zsh", {"-n", VANTRELCTL_ZSH_COMPLETION});
        EXPECT_EQ(zsh.waitForExit(30s), 0) << zsh.standardError();
    }
}

// The daemon decides what it keeps; the tool shows its reason. An import beyond the daemon's limit is refused whole.
TEST_F(CtlTest, AChangeTheDaemonRefusesFailsWithTheDaemonsReason)
{
    signIn(Json::array({-1}));
    startDaemon();
    Json forwards = Json::object();
    // 300 forwards on local ports 30000 to 30299, more than the limit named in the expected
    // message.
    for (int i = 0; i < 300; ++i) {
        const std::string key = "F-" + std::to_string(i);
        forwards[key] = {{"id", key}, {"local_port", std::to_string(30000 + i)}, {"remote_port", "22"},
                         {"device", {{"serial", kGateway}}}};
    }
    const std::filesystem::path file = m_folder / "many.json";
    std::ofstream(file) << toCompactJson(forwards);
    // Snapshot of the stored data before the import.
    const std::string before = m_storage.getDataString().value_or("");
    const CtlRun imported = ctl({"import", file.string()});
    EXPECT_EQ(imported.exitStatus, 1);
    // The tool prints the daemon's own reason after a fixed prefix.
    EXPECT_EQ(imported.err, "VantrelDaemon refused the change: 300 forwards are more than the 256 the daemon keeps\n");
    // The refused import changes nothing.
    EXPECT_EQ(m_storage.getDataString().value_or(""), before);
}

// An export is a new file made as the user makes files: nothing of what was at its name carries over. Root's tool
// reads what members of the group may have replaced, so a link in place of a shared file stops it.
TEST_F(CtlTest, AnExportIsANewFileOfTheUsersModeAndRootRefusesALinkInPlaceOfASharedFile)
{
    ASSERT_TRUE(m_storage.setData(Json{{"F-1", Json::object()}}));
    const std::filesystem::path exported = m_folder / "export.json";
    // A file of another content, made writable by everyone, already sits at the export's name.
    std::ofstream(exported) << "left by another account";
    ASSERT_EQ(::chmod(exported.c_str(), 0666), 0);
    // exec keeps umask 077 for the tool, so a new file comes out 0600 whatever mode the old file
    // had.
    ChildProcess withUmask("/bin/sh", {"-c", "umask 077; exec \"$0\" \"$@\"", VANTRELCTL_PROGRAM, "export", exported.string()},
                           programEnvironment());
    ASSERT_EQ(withUmask.waitForExit(60s), 0) << withUmask.standardError();
    struct stat info {};
    ASSERT_EQ(::stat(exported.c_str(), &info), 0);
    // The mask 07777 also covers the setuid, setgid and sticky bits, so none of them may be set.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::string text;
    std::getline(std::ifstream(exported), text, '\0');
    EXPECT_EQ(text, m_storage.getDataString());

    // The rest of the test only applies to a tool running as root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the link check is root's";
    }
    const std::filesystem::path rootOnly = m_folder / "root-only.json";
    std::ofstream(rootOnly) << R"({"SECRET":{}})";
    ASSERT_EQ(::chmod(rootOnly.c_str(), 0600), 0);
    // Replaces the stored forwards file with a link to a file only root may read.
    const std::filesystem::path forwardsFile = *m_storage.getDataUrl();
    std::filesystem::remove(forwardsFile);
    std::filesystem::create_symlink(rootOnly, forwardsFile);
    const std::filesystem::path leaked = m_folder / "leaked.json";
    const CtlRun refused = ctl({"export", leaked.string()});
    EXPECT_EQ(refused.exitStatus, 1);
    // The message names the forwards file and the system's text for ELOOP.
    EXPECT_EQ(refused.err, forwardsFile.string() + " is not used: Too many levels of symbolic links\n");
    // Nothing was exported, so no content from the linked file appeared at the export path.
    EXPECT_FALSE(std::filesystem::exists(leaked));
    // Listing also refuses to read through the link.
    EXPECT_EQ(ctl({"forward", "list"}).exitStatus, 1);
    EXPECT_TRUE(std::filesystem::is_symlink(forwardsFile)) << "nothing was written through or over the link";
}

} // namespace
} // namespace vantrel
