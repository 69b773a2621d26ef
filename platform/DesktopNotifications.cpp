/*
 * Sends freedesktop Notify calls on the session bus through one proxy that is created when first
 * needed, with a mutex serializing the calls. The proxy is made on the first show and dropped
 * after any bus error, so the next show connects again. m_reported limits a run of failures to one
 * log line, and a success clears it.
 */
#include "platform/DesktopNotifications.h"

#include "platform/Log.h"

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace vantrel::platform {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr const char* kInterface = "org.freedesktop.Notifications";
constexpr std::int32_t kServerChoosesTimeout = -1;

class BusNotifications final : public DesktopNotifications {
public:
    BusNotifications(std::string applicationName, std::string desktopEntry)
        : m_applicationName(std::move(applicationName))
        , m_desktopEntry(std::move(desktopEntry))
    {
    }

    void show(const std::string& summary, const std::string& body) override
    {
        // The lock also covers the bus call, so concurrent shows are sent one at a time over the
        // one connection.
        std::lock_guard lock(m_mutex);
        try {
            if (!m_proxy) {
                m_proxy = sdbus::createProxy(sdbus::createSessionBusConnection(), kService, kPath);
            }
            // Zero asks for a new notification instead of replacing an earlier one by its id.
            const std::uint32_t replacesNone = 0;
            const std::map<std::string, sdbus::Variant> hints{{"desktop-entry", sdbus::Variant(m_desktopEntry)}};
            // Arguments follow the Notify signature: application name, replaced id, icon (the
            // desktop entry name), summary, body, actions (none), hints and timeout.
            m_proxy->callMethod("Notify")
                .onInterface(kInterface)
                .withArguments(m_applicationName, replacesNone, m_desktopEntry, summary, body,
                               std::vector<std::string>{}, hints, kServerChoosesTimeout)
                .dontExpectReply();
            // A success rearms the log line, so a later outage is reported again.
            m_reported = false;
        } catch (const sdbus::Error& error) {
            m_proxy.reset(); // the next notification tries the bus again
            if (!m_reported) {
                m_reported = true;
                logFormat("desktop notifications are not shown: {}", error.getMessage());
            }
        }
    }

private:
    const std::string m_applicationName;
    const std::string m_desktopEntry;
    std::mutex m_mutex;
    std::unique_ptr<sdbus::IProxy> m_proxy; // guarded by m_mutex; owns its connection
    bool m_reported = false;                // guarded by m_mutex: the failure was logged
};

} // namespace

std::unique_ptr<DesktopNotifications> DesktopNotifications::overSessionBus(std::string applicationName,
                                                                           std::string desktopEntry)
{
    return std::make_unique<BusNotifications>(std::move(applicationName), std::move(desktopEntry));
}

} // namespace vantrel::platform
