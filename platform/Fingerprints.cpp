/*
 * Asks fprintd over D-Bus whether the calling user has enrolled fingers. It first asks the manager
 * for its default reader, then asks that reader for its enrolled fingers, with each call bounded
 * by the timeout. Every D-Bus failure becomes false, and only unexpected ones are logged.
 */
#include "platform/Fingerprints.h"

#include "platform/Log.h"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace vantrel::platform {
namespace {

constexpr const char* kFprintName = "net.reactivated.Fprint";
constexpr const char* kManagerPath = "/net/reactivated/Fprint/Manager";
constexpr const char* kManagerInterface = "net.reactivated.Fprint.Manager";
constexpr const char* kDeviceInterface = "net.reactivated.Fprint.Device";

/** Answers that mean "no finger" rather than a fault: not worth a log line. */
constexpr std::array<std::string_view, 3> kOrdinaryRefusals{
    "org.freedesktop.DBus.Error.ServiceUnknown",     // no fprintd installed
    "net.reactivated.Fprint.Error.NoSuchDevice",     // no reader
    "net.reactivated.Fprint.Error.NoEnrolledPrints", // a reader, no finger of this user
};

std::unique_ptr<sdbus::IConnection> connectTo(const std::optional<std::string>& address)
{
    // An explicit address is opened as a session-style connection to that bus; without one the
    // system bus is used.
    return address ? sdbus::createSessionBusConnectionWithAddress(*address) : sdbus::createSystemBusConnection();
}

} // namespace

bool hasEnrolledFingerprint(const std::optional<std::string>& systemBusAddress, std::chrono::milliseconds callTimeout)
{
    try {
        auto connection = connectTo(systemBusAddress);
        auto manager = sdbus::createProxy(*connection, kFprintName, kManagerPath);
        sdbus::ObjectPath reader;
        // The manager answers with the reader's object path, which the device proxy below is built
        // on; an error reply goes straight to the catch.
        manager->callMethod("GetDefaultDevice").onInterface(kManagerInterface).withTimeout(callTimeout).storeResultsTo(
            reader);
        auto device = sdbus::createProxy(*connection, kFprintName, reader);
        std::vector<std::string> fingers;
        // The empty user name stands for the caller's own user.
        device->callMethod("ListEnrolledFingers")
            .onInterface(kDeviceInterface)
            .withTimeout(callTimeout)
            .withArguments(std::string())
            .storeResultsTo(fingers);
        return !fingers.empty();
    } catch (const sdbus::Error& error) {
        // Error names in kOrdinaryRefusals are expected outcomes and stay silent, while any other
        // name is logged; both cases return false.
        if (std::find(kOrdinaryRefusals.begin(), kOrdinaryRefusals.end(), error.getName()) == kOrdinaryRefusals.end()) {
            logFormat("could not ask the fingerprint service for enrolled fingers: {}", error.getMessage());
        }
        return false;
    }
}

} // namespace vantrel::platform
