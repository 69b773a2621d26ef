#pragma once

#include <memory>
#include <string>

namespace vantrel::platform {

/**
 * Notifications in the desktop's notification area (the freedesktop Notifications service on the session
 * bus). Showing one does not wait for the desktop: the request is sent and not answered. Where no session bus or
 * no service is there, notifications are dropped, after one log line. Thread-safe.
 */
class DesktopNotifications {
public:
    virtual ~DesktopNotifications() = default;

    /** Shows summary (one line) and body (plain text) from this application. */
    virtual void show(const std::string& summary, const std::string& body) = 0;

    /**
     * Notifications over the session bus of the environment, signed with applicationName and desktopEntry (the
     * name of the application's desktop entry, which also names its icon); the bus is reached on the first
     * notification.
     */
    static std::unique_ptr<DesktopNotifications> overSessionBus(std::string applicationName, std::string desktopEntry);
};

} // namespace vantrel::platform
