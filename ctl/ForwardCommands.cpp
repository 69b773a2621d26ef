/*
 * Implements forward list, add, rm, export and import over the stored forwards document, which
 * maps forward IDs to forwards. Listing and export read the storage directly. Each change is built
 * in memory from the current document and sent in full through DaemonLink::storeForwards, which
 * waits until the daemon has stored it. Add, rm and import check their input before the admin
 * gate, so a rejected request never asks for authentication.
 */
#include "ctl/ForwardCommands.h"

#include "ctl/AdminGate.h"
#include "ctl/ForwardRows.h"
#include "ctl/ServiceQueries.h"
#include "ctl/TextTable.h"

#include "core/forwards/ForwardEditRules.h"
#include "core/forwards/ForwardImport.h"
#include "core/forwards/ForwardKey.h"
#include "core/forwards/LocalPortProbe.h"
#include "core/store/SecureStorage.h"

#include "platform/AtomicFile.h"
#include "platform/Environment.h"

#include <fmt/format.h>

#include <ostream>

namespace vantrel::ctl {
namespace {


// Scans the service's records in order and returns the first whose serial text equals serial; a
// record without serial text never matches.
std::optional<RESTShellDevice> deviceWithSerial(const Json& devices, const std::string& serial)
{
    for (const Json& record : devices) {
        RESTShellDevice device = RESTShellDevice::createFromDict(record);
        if (textOf(device.msgSerial) == serial) {
            return device;
        }
    }
    return std::nullopt;
}

} // namespace

int runForwardList(CtlContext& context)
{
    const std::vector<Json> rows = forwardRows(context.storage().getData());
    if (context.json()) {
        // The JSON output is the rows array in local-port order, and an empty document gives "[]".
        context.out() << Json(rows).dump(2) << '\n';
        return kSuccess;
    }
    if (rows.empty()) {
        context.out() << "No forwards.\n";
        return kSuccess;
    }
    TextTable table({"ID", "DEVICE", "SERIAL", "REMOTE", "LOCAL", "REACHABLE FROM"});
    for (const Json& row : rows) {
        table.addRow({row["id"], row["device"], row["serial"], row["remote_port"], row["local_port"],
                      row["unrestricted"].get<bool>() ? "network" : "this computer"});
    }
    table.print(context.out());
    return kSuccess;
}

int runForwardAdd(CtlContext& context, DaemonLink& daemon, const Invocation& invocation)
{
    if (const auto signedIn = requireSignedIn(context); !signedIn) {
        return context.fail(signedIn.error().description);
    }
    // The profile's msgForwardingPorts are passed to checkForwardEdit, together with the stored
    // forwards and a SocketPortProbe.
    const auto profile = fetchProfile(context);
    if (!profile) {
        return context.fail(profile.error().description);
    }
    const auto devices = fetchDevices(context);
    if (!devices) {
        return context.fail(devices.error().description);
    }
    const auto device = deviceWithSerial(devices.value(), *invocation.device);
    if (!device) {
        // The serial must belong to a device that the service lists for this account right now,
        // not only one remembered from an earlier listing.
        return context.fail(fmt::format("No device with serial {} on this account.", *invocation.device));
    }
    const Json stored = context.storage().getData();
    const ForwardEdit edit{device, *invocation.remotePort, *invocation.localPort, invocation.unrestricted,
                           std::nullopt};
    const auto forward = checkForwardEdit(edit, stored, profile.value().msgForwardingPorts, SocketPortProbe());
    if (!forward) {
        return context.fail(forward.error().description);
    }
    if (const auto gate = passAdminGate(context.storage()); !gate) {
        return context.fail(gate.error().description);
    }
    // Each add gets a fresh key from newForwardKey, and saveForward adds the forward under that
    // key; the whole resulting document is sent as compact JSON.
    const std::string key = newForwardKey();
    if (const auto sent = daemon.storeForwards(toCompactJson(saveForward(stored, key, forward.value()))); !sent) {
        return context.fail(sent.error().description);
    }
    context.out() << fmt::format("Added forward {}: local port {} to port {} of {}.\n", key,
                                 textOf(forward.value().localPort).value_or(""),
                                 textOf(forward.value().remotePort).value_or(""), *invocation.device);
    return kSuccess;
}

int runForwardRemove(CtlContext& context, DaemonLink& daemon, const std::string& keyOrLocalPort)
{
    // stored is a copy, so erasing from it changes only what is sent; the file changes only once
    // the daemon stores the new text.
    Json stored = context.storage().getData();
    // findForward tries the argument as a key first and then as a local port, so "rm 8022" works
    // when no key is "8022".
    const auto key = findForward(stored, keyOrLocalPort);
    if (!key) {
        return context.fail(fmt::format("No forward with ID or local port {}.", keyOrLocalPort));
    }
    if (const auto gate = passAdminGate(context.storage()); !gate) {
        return context.fail(gate.error().description);
    }
    stored.erase(*key);
    if (const auto sent = daemon.storeForwards(toCompactJson(stored)); !sent) {
        return context.fail(sent.error().description);
    }
    context.out() << fmt::format("Removed forward {}.\n", *key);
    return kSuccess;
}

int runExport(CtlContext& context, const std::string& file)
{
    if (const auto gate = passAdminGate(context.storage()); !gate) {
        return context.fail(gate.error().description);
    }
    // Without a forwards file there are no forwards: the export says so in the file's own format.
    const std::string text = context.storage().getDataString().value_or("{}");
    // A new file, as the user's own programs make one: nothing of a file or link that was there carries over.
    if (const std::error_code error = platform::writeFileAtomically(file, text, platform::newFileModeOfProcess())) {
        // A failed write names the file and the system error message and exits with status 1.
        return context.fail(fmt::format("Could not write {}: {}", file, error.message()));
    }
    context.out() << fmt::format("Exported the forwards to {}.\n", file);
    return kSuccess;
}

int runImport(CtlContext& context, DaemonLink& daemon, const std::string& file)
{
    std::string text;
    if (const std::error_code error = platform::readWholeFile(file, text)) {
        return context.fail(fmt::format("Could not read {}: {}", file, error.message()));
    }
    // The file is checked here, but its original text is what gets sent, so the daemon receives
    // the file's bytes unchanged; the count reported comes from the checked forwards.
    const auto forwards = checkForwardsImport(text);
    if (!forwards) {
        return context.fail(forwards.error().description);
    }
    if (const auto gate = passAdminGate(context.storage()); !gate) {
        return context.fail(gate.error().description);
    }
    if (const auto sent = daemon.storeForwards(text); !sent) {
        return context.fail(sent.error().description);
    }
    context.out() << fmt::format("Imported {} forwards from {}.\n", forwards.value().size(), file);
    return kSuccess;
}

} // namespace vantrel::ctl
