#pragma once

#include <sdbus-c++/sdbus-c++.h>

#include <QString>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel::testing {

/**
 * The desktop's notification service, faked on the test's session bus: it owns the service's name and records
 * the summary and body of every notification it is asked to show.
 */
class FakeNotificationService {
public:
    using Shown = std::pair<QString, QString>; ///< summary, body

    FakeNotificationService()
        : m_connection(sdbus::createSessionBusConnection("org.freedesktop.Notifications"))
        , m_object(sdbus::createObject(*m_connection, "/org/freedesktop/Notifications"))
    {
        m_object->registerMethod("Notify")
            .onInterface("org.freedesktop.Notifications")
            .implementedAs([this](const std::string&, std::uint32_t, const std::string&, const std::string& summary,
                                  const std::string& body, const std::vector<std::string>&,
                                  const std::map<std::string, sdbus::Variant>&, std::int32_t) {
                std::lock_guard lock(m_mutex);
                m_shown.emplace_back(QString::fromStdString(summary), QString::fromStdString(body));
                return static_cast<std::uint32_t>(m_shown.size());
            });
        m_object->finishRegistration();
        m_connection->enterEventLoopAsync();
    }

    ~FakeNotificationService() { m_connection->leaveEventLoop(); }

    std::vector<Shown> shown() const
    {
        std::lock_guard lock(m_mutex);
        return m_shown;
    }

    /** Waits, at most a few seconds, until count notifications were shown; whether they were. */
    bool waitForCount(std::size_t count) const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (shown().size() < count) {
            if (std::chrono::steady_clock::now() > deadline) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    std::unique_ptr<sdbus::IConnection> m_connection;
    std::unique_ptr<sdbus::IObject> m_object;
    mutable std::mutex m_mutex;
    std::vector<Shown> m_shown; // guarded by m_mutex
};

} // namespace vantrel::testing
