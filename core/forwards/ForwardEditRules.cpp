/*
 * Turns a user's edit of one forward into the record to store, or into the first refusal that
 * applies, and merges such a record into the stored forwards table. checkForwardEdit runs its
 * rules in a fixed order, so an edit that breaks several rules gets the earliest refusal. The
 * stored table is read only to find other forwards on the same local port and the edited forward's
 * own port.
 */
#include "core/forwards/ForwardEditRules.h"

#include "core/forwards/PortGrant.h"
#include "core/forwards/PortText.h"
#include "core/records/PortNumber.h"

#include <fmt/format.h>

namespace vantrel {
namespace {

Error refusal(ForwardRefusal kind, std::string text)
{
    // Wraps a refusal as an Error in the forward domain: its code is the enum's number
    // (LocalPortAssigned gives 6), and it has no underlying error.
    return Error{kForwardRefusalDomain, static_cast<std::int64_t>(kind), std::move(text), nullptr};
}

// The key of another stored forward that already uses the local port, if any.
std::optional<std::string> otherForwardOnPort(const Json& storedForwards, std::uint16_t localPort,
                                              const std::optional<std::string>& editedKey)
{
    // A table that is not an object holds no forwards, so no port can clash.
    if (!storedForwards.is_object()) {
        return std::nullopt;
    }
    for (const auto& [key, stored] : storedForwards.items()) {
        // The edited forward is skipped so that keeping its own port is no clash; for a new
        // forward editedKey is empty and compares unequal to every key.
        if (key == editedKey || !stored.is_object()) {
            continue;
        }
        if (portNumberOf(DevicePortAssociation::fromDict(stored).localPort) == localPort) {
            return key;
        }
    }
    return std::nullopt;
}

bool keepsItsOwnLocalPort(const Json& storedForwards, const std::optional<std::string>& editedKey,
                          std::uint16_t localPort)
{
    // A new forward, or a key that is no longer stored, has no port of its own to keep, so the
    // caller probes.
    if (!editedKey || !storedForwards.is_object() || !storedForwards.contains(*editedKey)) {
        return false;
    }
    return portNumberOf(DevicePortAssociation::fromDict(storedForwards[*editedKey]).localPort) == localPort;
}

} // namespace

std::string grantedPortsText(const JsonField& forwardingPorts)
{
    std::string listed;
    for (const Json& port : forwardingPorts) {
        // Numbers are written by dump and texts without quotes, so [22, "80"] gives "22, 80"; an
        // empty list gives an empty text.
        listed += (listed.empty() ? "" : ", ") + (port.is_string() ? port.get<std::string>() : port.dump());
    }
    return listed;
}

Result<DevicePortAssociation> checkForwardEdit(const ForwardEdit& edit, const Json& storedForwards,
                                               const JsonField& forwardingPorts, const LocalPortProbe& probe)
{
    if (!edit.device) {
        return refusal(ForwardRefusal::NoDevice, "Please select a device to assign.");
    }
    const auto remotePort = portFromText(edit.remotePortText);
    if (!remotePort) {
        return refusal(ForwardRefusal::BadRemotePort, "Please provide valid remote port number.");
    }
    const auto localPort = portFromText(edit.localPortText);
    if (!localPort) {
        return refusal(ForwardRefusal::BadLocalPort, "Please provide valid local port number.");
    }
    const PortGrant grant(forwardingPorts);
    if (grant.allowsNothing()) {
        return refusal(ForwardRefusal::NoRemotePortGranted, "Your account may not forward any remote port.");
    }
    if (!grant.allows(*remotePort)) {
        return refusal(ForwardRefusal::RemotePortNotGranted,
                       fmt::format("Your account may not forward remote port {}; it may forward {}.", *remotePort,
                                   grantedPortsText(forwardingPorts)));
    }
    // This is checked before the probe, so a clash with a stored forward gets its own refusal even
    // when that port is free on this machine at the moment.
    if (otherForwardOnPort(storedForwards, *localPort, edit.editedKey)) {
        return refusal(ForwardRefusal::LocalPortAssigned, "This local port is already assigned.");
    }
    if (!keepsItsOwnLocalPort(storedForwards, edit.editedKey, *localPort)) {
        // The probe's error is kept as the refusal's underlying error, so the reason for the
        // failure is not lost.
        if (const Result<void> listening = probe.canListen(*localPort); !listening) {
            Error unavailable = refusal(ForwardRefusal::LocalPortUnavailable, "This local port is in use or restricted.");
            unavailable.underlying = std::make_shared<const Error>(listening.error());
            return unavailable;
        }
    }
    // Stored in plain decimal ("0022" as "22"), the form every program reads back as the port.
    DevicePortAssociation forward;
    forward.localPort = std::to_string(*localPort);
    forward.remotePort = std::to_string(*remotePort);
    forward.isUnrestricted = edit.isUnrestricted;
    forward.device = *edit.device;
    return forward;
}

Json saveForward(Json storedForwards, const std::string& key, const DevicePortAssociation& forward)
{
    if (!storedForwards.is_object()) {
        storedForwards = Json::object();
    }
    // Starts from the stored record when there is one, so update overwrites only the members
    // toDictionary writes.
    Json record = storedForwards.contains(key) && storedForwards[key].is_object() ? storedForwards[key] : Json::object();
    DevicePortAssociation keyed = forward;
    // The record carries its own table key as its ID.
    keyed.ID = key;
    record.update(keyed.toDictionary());
    storedForwards[key] = std::move(record);
    return storedForwards;
}

} // namespace vantrel
