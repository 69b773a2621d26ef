/*
 * Adds installation reporting to KeenTracker. The serial number comes from an injected source,
 * markInstallationToTrack puts it into the settings sent to the daemon, and sendInstallation
 * queues and uploads one event for it.
 */
#include "core/analytics/FinalizerTracker.h"

#include "core/messaging/IPCCommand.h"
#include "core/messaging/VantrelDaemonUtils.h"
#include "core/store/SecureStorage.h"

#include "platform/Log.h"
#include "platform/SystemIdentity.h"

#include <exception>

namespace vantrel {

FinalizerTracker::FinalizerTracker(AnalyticsClient& client, const SecureStorage& storage, SerialSource serialSource)
    : KeenTracker(client)
    , m_storage(storage)
    , m_serialSource(std::move(serialSource))
{
}

FinalizerTracker& FinalizerTracker::sharedTracker()
{
    static FinalizerTracker tracker(AnalyticsClient::sharedClient(), SecureStorage::sharedStorage(),
                                    platform::platformSerialNumber);
    return tracker;
}

void FinalizerTracker::markInstallationToTrack() const
{
    // Any std::exception from reading the stored config or sending the command is logged and not
    // rethrown.
    try {
        SettingsMessage settings = m_storage.getConfig();
        settings.stnInstallationToTrack = serialNumber().value_or("Not available");
        VantrelDaemonUtils::sendCommandAsDaemon(false, IPCCommand::setSettings(settings));
    } catch (const std::exception& error) {
        logFormat("could not mark the installation: {}", error.what());
    }
}

void FinalizerTracker::sendInstallation(const std::string& serial)
{
    // addEvent still merges the client's global properties into this event; only the user and
    // company filling is skipped.
    m_client.addEvent("InstallationEvent", {{"guid", serial}});
    m_client.upload();
}

} // namespace vantrel
