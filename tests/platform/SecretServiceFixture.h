#pragma once

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDirectory.h"

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vantrel::testing {

/**
 * The user's session as the Secret Service sees it, private to the test. The session message bus is started once
 * per process and named in DBUS_SESSION_BUS_ADDRESS (GLib keeps its first session bus for the life of the
 * process). With a keyring, a real gnome-keyring-daemon with a throwaway home serves the Secret Service on it, its
 * login keyring created and unlocked at start, so nothing ever prompts; it stops with this object.
 * The test also reaches the Secret Service directly (the probe calls below) to check what the code left there.
 */
class SecretServiceSession {
public:
    enum class Keyring { running, none };

    explicit SecretServiceSession(Keyring keyring);
    ~SecretServiceSession();

    /** Attributes of every item of the default keyring that has this service attribute. */
    std::vector<std::map<std::string, std::string>> itemsOfService(const std::string& service);
    /** Adds an item straight through the Secret Service, with exactly these attributes and secret bytes. */
    void createItem(const std::map<std::string, std::string>& attributes, const std::vector<std::uint8_t>& secret);
    /** Locks the default keyring (locking needs no prompt). */
    void lockDefaultKeyring();
    /** The calls that handed out secrets (GetSecret, GetSecrets) seen on the bus so far. */
    int secretReadsSeen() const;
    /** Waits (bounded) until the bus has carried count such calls. */
    bool waitForSecretReads(int count);

private:
    sdbus::ObjectPath defaultKeyring();

    TempDirectory m_home;
    std::unique_ptr<sdbus::IConnection> m_connection; // the probe's own connection to the bus
    std::unique_ptr<ChildProcess> m_keyring;
    std::unique_ptr<ChildProcess> m_monitor; // dbus-monitor, printing every call that reads a secret
};

} // namespace vantrel::testing
