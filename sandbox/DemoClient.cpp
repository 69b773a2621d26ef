// corvane-demo-client: does what the application does to create a forward, without a window, for the demo and
// for trying the daemon by hand. It signs in (e-mail, then password), stores the profile, picks the device and
// sends the daemon the new forwards, then waits for the daemon to confirm.
//   corvane-demo-client --email E --password P --device SERIAL --remote-port N --local-port N
// It talks to the service and the daemon that the VANTREL_* variables name (see the sandbox's env file).

#include "core/dispatch/AsioMainQueue.h"
#include "core/messaging/IPCCommand.h"
#include "core/messaging/VantrelDaemonUtils.h"
#include "core/service/ShellRESTAPI.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/ProgramInfo.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <openssl/rand.h>

#include <cstdio>
#include <iostream>
#include <map>

using namespace vantrel;

namespace {

// How long addForward waits for the daemon's settings-changed signal before failing.
constexpr auto kDaemonTimeout = std::chrono::seconds(20);

// Returns 16 random bytes as an uppercase UUID with the version 4 and variant bits set, in
// 8-4-4-4-12 hex groups.
std::string newForwardId()
{
    unsigned char bytes[16];
    RAND_bytes(bytes, sizeof bytes);
    // The high nibble of byte 6 becomes 4, the UUID version.
    bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become 10, the UUID variant.
    bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);
    std::string text;
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int i = 0; i < 16; ++i) {
        // A dash goes before bytes 4, 6, 8 and 10, giving groups of 8, 4, 4, 4 and 12 hex digits.
        if (i == 4 || i == 6 || i == 8 || i == 10) {
            text += '-';
        }
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 15];
    }
    return text;
}

// Runs its steps one after another through callbacks on the io_context: check the e-mail, sign in,
// load the profile and pass it to the daemon, find the device, send the forward, then wait. Any
// failure, or the daemon's confirmation, stops the context, and that ends main.
class DemoClient {
public:
    DemoClient(std::map<std::string, std::string> options, boost::asio::io_context& context)
        : m_options(std::move(options))
        , m_context(context)
    {
    }

    void start()
    {
        // Registered before anything is sent; onDaemonConfirmed ignores signals until the forward
        // has gone out.
        VantrelDaemonUtils::addObserverForSettingsChangedAsDaemon([this] { onDaemonConfirmed(); }, false);
        ShellRESTAPI::sharedAPI().connect(m_options["--email"], std::nullopt, [this](auto checked) {
            // The first call sends no password. Only an error with errorCount above 1 stops here;
            // anything else goes on to sign in.
            if (checked.error && checked.errorCount > 1) {
                fail("the service does not know " + m_options["--email"]);
                return;
            }
            signIn();
        });
    }

private:
    void signIn()
    {
        ShellRESTAPI::sharedAPI().connect(m_options["--email"], m_options["--password"], [this](auto signedIn) {
            if (signedIn.error) {
                fail("sign-in failed: " + signedIn.error->description);
            } else if (signedIn.result->msgAuthyToken) {
                fail("this account needs a second factor; use the application");
            } else {
                loadProfile();
            }
        });
    }

    void loadProfile()
    {
        ShellRESTAPI::sharedAPI().getProfileWithToken(std::nullopt, [this](GenericRESTResponse<RESTShellUser> profile) {
            if (profile.error) {
                fail("could not read the profile: " + profile.error->description);
                return;
            }
            // The stored settings are updated with the profile and the saved token, marked as
            // changed, and sent whole to the daemon.
            SettingsMessage settings = SecureStorage::sharedStorage().getConfig();
            settings.stnUser = profile.result;
            settings.stnAuthToken = ShellUserDefaults::sharedInstance().getAuthToken().value_or("");
            settings.stnVantrelAppChanged = 1;
            send(IPCCommand::kSetSettings, settings.toDictionary());
            loadDevices();
        });
    }

    void loadDevices()
    {
        ShellRESTAPI::sharedAPI().getDevices([this](GenericRESTResponse<Json> devices) {
            if (devices.error || !devices.result || !devices.result->is_array()) {
                fail("could not list the devices");
                return;
            }
            for (const Json& device : *devices.result) {
                // The first object whose serial equals --device is used; an entry without a serial
                // compares as empty.
                if (device.is_object() && device.value("serial", "") == m_options["--device"]) {
                    addForward(device);
                    return;
                }
            }
            fail("the account has no device " + m_options["--device"]);
        });
    }

    void addForward(const Json& device)
    {
        DevicePortAssociation forward;
        forward.ID = newForwardId();
        // The ports are stored as the text given on the command line; nothing checks that they are
        // numbers.
        forward.localPort = m_options["--local-port"];
        forward.remotePort = m_options["--remote-port"];
        forward.device = RESTShellDevice::createFromDict(device);
        // The new forward is added to those already stored, and the whole set goes to the daemon.
        Json forwards = SecureStorage::sharedStorage().getData();
        forwards[*textOf(forward.ID)] = forward.toDictionary();
        // Set before the commands are sent, so a confirmation that follows them is accepted.
        m_waitingForDaemon = true;
        send(IPCCommand::kSetData, forwards);
        VantrelDaemonUtils::sendSettingsChangedAsDaemon(false);
        m_deadline.expires_after(kDaemonTimeout);
        // The cancel in onDaemonConfirmed completes this wait with an error, so fail runs only
        // when the full 20 seconds pass.
        m_deadline.async_wait([this](const boost::system::error_code& error) {
            if (!error) {
                fail("the daemon did not answer; is VantrelDaemon running on the same bus?");
            }
        });
    }

    void onDaemonConfirmed()
    {
        // Signals that arrive before the forward is sent, or after the first confirmation, are
        // ignored.
        if (!m_waitingForDaemon) {
            return;
        }
        m_waitingForDaemon = false;
        m_deadline.cancel();
        std::printf("forward ready: localhost:%s -> %s port %s\n", m_options["--local-port"].c_str(),
                    m_options["--device"].c_str(), m_options["--remote-port"].c_str());
        std::fflush(stdout);
        // Stopping the context makes run return in main, which then exits with 0.
        m_context.stop();
    }

    static void send(std::int64_t code, const Json& contents)
    {
        IPCCommand command;
        command.code = code;
        command.data = toCompactJson(contents);
        VantrelDaemonUtils::sendCommandAsDaemon(false, command);
    }

    void fail(const std::string& why)
    {
        std::cerr << "corvane-demo-client: " << why << "\n";
        m_failed = true;
        m_context.stop();
    }

public:
    bool failed() const { return m_failed; }

private:
    std::map<std::string, std::string> m_options;
    boost::asio::io_context& m_context;
    boost::asio::steady_timer m_deadline{m_context};
    bool m_waitingForDaemon = false;
    bool m_failed = false;
};

} // namespace

int main(int argc, char** argv)
{
    std::map<std::string, std::string> options;
    // Arguments are read as name-value pairs. A trailing unpaired argument is ignored, and a
    // repeated name keeps its last value, so "--email a --email b" gives b.
    for (int i = 1; i + 1 < argc; i += 2) {
        options[argv[i]] = argv[i + 1];
    }
    // Any missing required option prints the usage and exits with 2 before anything connects.
    for (const char* required : {"--email", "--password", "--device", "--remote-port", "--local-port"}) {
        if (!options.count(required)) {
            std::cerr << "usage: corvane-demo-client --email E --password P --device SERIAL --remote-port N "
                         "--local-port N\n";
            return 2;
        }
    }
    platform::setCurrentProgram({"com.corvane.DemoClient", "1.6", "1.16"});
    // Static, so the context and the queue are destroyed after main returns, later than client.
    static boost::asio::io_context context;
    static AsioMainQueue queue(context.get_executor());
    MainQueue::install(&queue);
    DemoClient client(options, context);
    client.start();
    // Keeps run from returning while nothing is pending, such as while waiting for bus signals; it
    // ends only through stop.
    auto work = boost::asio::make_work_guard(context);
    context.run();
    // Exits with 1 after fail and with 0 after the daemon's confirmation.
    return client.failed() ? 1 : 0;
}
