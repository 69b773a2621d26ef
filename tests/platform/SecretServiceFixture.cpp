/*
 * Gives each test a private session bus and, when asked, a real gnome-keyring-daemon on it, plus
 * direct Secret Service calls through sdbus-c++ to inspect or change the keyring.
 * sessionBusAddress makes the bus once per process and exports it in the environment before any
 * connection is opened. The constructor starts the keyring daemon with an unlocked login keyring
 * and waits until it owns the service name and has a default alias. It then starts dbus-monitor,
 * whose output secretReadsSeen counts. The probe methods open fresh proxies on the session's own
 * connection for each call.
 */
#include "tests/platform/SecretServiceFixture.h"

#include "tests/platform/PrivateBus.h"

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

constexpr const char* kSecretsName = "org.freedesktop.secrets";
constexpr const char* kServicePath = "/org/freedesktop/secrets";
constexpr const char* kServiceInterface = "org.freedesktop.Secret.Service";
constexpr const char* kCollectionInterface = "org.freedesktop.Secret.Collection";
// This bounds every waitFor loop; checks are 20 ms apart, plus whatever time the condition itself
// takes.
constexpr auto kStartDeadline = 10s;

/** The same Secret struct the service hands over: session, parameters, value, content type. */
using Secret = sdbus::Struct<sdbus::ObjectPath, std::vector<std::uint8_t>, std::vector<std::uint8_t>, std::string>;

// Checks the condition first, so a condition that already holds returns at once without sleeping.
// It returns false only after the deadline has passed with the condition still false.
bool waitFor(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + kStartDeadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// Asks the bus itself, through NameHasOwner, whether any connection holds the name. This is how
// the fixture tells that the keyring daemon has taken the Secret Service name.
bool hasOwner(sdbus::IConnection& connection, const std::string& name)
{
    auto bus = sdbus::createProxy(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    bool owned = false;
    bus->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withArguments(name).storeResultsTo(owned);
    return owned;
}

/** The process's session bus: started on first use, named in DBUS_SESSION_BUS_ADDRESS, stopped at exit. */
const std::string& sessionBusAddress()
{
    // Function-local statics give one folder and one bus per process. They are built on the first
    // call and destroyed at exit in reverse order, so the bus goes before its folder.
    static TempDirectory folder;
    static PrivateBus bus(folder / "bus");
    // setenv returns 0 on success. The result is cached in a static, so a failure makes this call
    // and every later call throw.
    static const bool named = ::setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1) == 0;
    if (!named) {
        throw std::runtime_error("could not name the test bus in the environment");
    }
    return bus.address();
}

} // namespace

SecretServiceSession::SecretServiceSession(Keyring keyring)
    : m_connection(sdbus::createSessionBusConnectionWithAddress(sessionBusAddress()))
{
    // Without a keyring, only the connection exists. m_keyring and m_monitor stay null, so
    // secretReadsSeen answers 0.
    if (keyring == Keyring::none) {
        return;
    }
    for (const char* folder : {"data", "config", "cache", "runtime"}) {
        std::filesystem::create_directories(m_home / folder);
    }
    std::filesystem::permissions(m_home / "runtime", std::filesystem::perms::owner_all);
    // The shell command below feeds this file to the daemon's standard input.
    std::ofstream(m_home / "login-password") << "throwaway login password";
    // With --unlock the daemon reads the login password from its input and creates the login keyring with it.
    m_keyring = std::make_unique<ChildProcess>(
        "/bin/sh",
        std::vector<std::string>{"-c", "exec \"$0\" --unlock --foreground --components=secrets < \"$1\"",
                                 "/usr/bin/gnome-keyring-daemon", (m_home / "login-password").string()},
        std::vector<std::string>{"HOME=" + m_home.path().string(), "XDG_DATA_HOME=" + (m_home / "data").string(),
                                 "XDG_CONFIG_HOME=" + (m_home / "config").string(),
                                 "XDG_CACHE_HOME=" + (m_home / "cache").string(),
                                 "XDG_RUNTIME_DIR=" + (m_home / "runtime").string(),
                                 "DBUS_SESSION_BUS_ADDRESS=" + sessionBusAddress()});
    // Ready means the name is owned and ReadAlias("default") gives a path other than "/", the
    // Secret Service's answer for an alias that does not exist.
    if (!waitFor([this] { return hasOwner(*m_connection, kSecretsName) && defaultKeyring() != "/"; })) {
        throw std::runtime_error("gnome-keyring-daemon did not start: " + m_keyring->standardError());
    }

    // The match rules limit the monitor's output to method calls named GetSecret or GetSecrets.
    m_monitor = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-monitor",
        std::vector<std::string>{"--address", sessionBusAddress(), "type='method_call',member='GetSecret'",
                                 "type='method_call',member='GetSecrets'"});
    // Once monitoring, it reports the bus taking its name away ("NameLost"); calls after that are seen.
    if (!waitFor([this] { return m_monitor->standardOutput().find("NameLost") != std::string::npos; })) {
        throw std::runtime_error("dbus-monitor did not start: " + m_monitor->standardError());
    }
}

SecretServiceSession::~SecretServiceSession()
{
    // Explicit resets stop the monitor first, then the keyring daemon. The connection and the home
    // folder are destroyed afterwards, in reverse declaration order.
    m_monitor.reset();
    m_keyring.reset();
}

int SecretServiceSession::secretReadsSeen() const
{
    if (!m_monitor) {
        return 0;
    }
    const std::string seen = m_monitor->standardOutput();
    int count = 0;
    // "member=GetSecret" is also a prefix of "member=GetSecrets", so one search string counts
    // calls of both methods, each once. Resuming at at + 1 moves past the current hit.
    for (auto at = seen.find("member=GetSecret"); at != std::string::npos; at = seen.find("member=GetSecret", at + 1)) {
        ++count;
    }
    return count;
}

bool SecretServiceSession::waitForSecretReads(int count)
{
    return waitFor([this, count] { return secretReadsSeen() >= count; });
}

sdbus::ObjectPath SecretServiceSession::defaultKeyring()
{
    auto service = sdbus::createProxy(*m_connection, kSecretsName, kServicePath);
    sdbus::ObjectPath path;
    service->callMethod("ReadAlias").onInterface(kServiceInterface).withArguments("default").storeResultsTo(path);
    return path;
}

std::vector<std::map<std::string, std::string>> SecretServiceSession::itemsOfService(const std::string& service)
{
    // Searches only the default keyring, with the service attribute as the single match. Items
    // carrying more attributes still match, and each item's full Attributes property is returned.
    auto keyring = sdbus::createProxy(*m_connection, kSecretsName, defaultKeyring());
    std::vector<sdbus::ObjectPath> paths;
    keyring->callMethod("SearchItems")
        .onInterface(kCollectionInterface)
        .withArguments(std::map<std::string, std::string>{{"service", service}})
        .storeResultsTo(paths);
    std::vector<std::map<std::string, std::string>> items;
    for (const sdbus::ObjectPath& path : paths) {
        auto item = sdbus::createProxy(*m_connection, kSecretsName, path);
        items.push_back(item->getProperty("Attributes").onInterface("org.freedesktop.Secret.Item"));
    }
    return items;
}

void SecretServiceSession::createItem(const std::map<std::string, std::string>& attributes,
                                      const std::vector<std::uint8_t>& secret)
{
    auto service = sdbus::createProxy(*m_connection, kSecretsName, kServicePath);
    sdbus::Variant output;
    sdbus::ObjectPath session;
    // A "plain" session passes the secret unencrypted, so the Secret struct below carries the raw
    // bytes with empty parameters.
    service->callMethod("OpenSession")
        .onInterface(kServiceInterface)
        .withArguments("plain", sdbus::Variant(std::string()))
        .storeResultsTo(output, session);
    const std::map<std::string, sdbus::Variant> properties{
        {"org.freedesktop.Secret.Item.Attributes", sdbus::Variant(attributes)},
        {"org.freedesktop.Secret.Item.Label", sdbus::Variant(std::string("made by the test"))},
    };
    auto keyring = sdbus::createProxy(*m_connection, kSecretsName, defaultKeyring());
    sdbus::ObjectPath item;
    sdbus::ObjectPath prompt;
    // The trailing false is the replace flag, so an item with equal attributes is added alongside
    // instead of replacing. The returned item and prompt paths are not used.
    keyring->callMethod("CreateItem")
        .onInterface(kCollectionInterface)
        .withArguments(properties, Secret(session, {}, secret, "text/plain"), false)
        .storeResultsTo(item, prompt);
}

void SecretServiceSession::lockDefaultKeyring()
{
    auto service = sdbus::createProxy(*m_connection, kSecretsName, kServicePath);
    std::vector<sdbus::ObjectPath> locked;
    sdbus::ObjectPath prompt;
    service->callMethod("Lock")
        .onInterface(kServiceInterface)
        .withArguments(std::vector<sdbus::ObjectPath>{defaultKeyring()})
        .storeResultsTo(locked, prompt);
    // Lock returns the objects it locked at once. An empty list means nothing was locked without a
    // prompt.
    if (locked.empty()) {
        throw std::runtime_error("the keyring was not locked");
    }
}

} // namespace vantrel::testing
