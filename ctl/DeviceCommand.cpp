/*
 * Lists the account's devices. It checks the sign-in first, fetches the device records from the
 * service and remembers every device's serial and name for completion. It then prints the devices
 * that match the search, either as JSON or as a table with coloured status.
 */
#include "ctl/DeviceCommand.h"

#include "ctl/KnownDevices.h"
#include "ctl/ServiceQueries.h"
#include "ctl/TextTable.h"

#include "core/records/RESTShellDevice.h"

#include <algorithm>
#include <cctype>
#include <ostream>

namespace vantrel::ctl {
namespace {

// Lowercases byte by byte through unsigned char so that tolower always gets a valid value; bytes
// outside ASCII are compared unchanged.
std::string lowered(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

int runDevices(CtlContext& context, const std::optional<std::string>& search)
{
    if (const auto signedIn = requireSignedIn(context); !signedIn) {
        return context.fail(signedIn.error().description);
    }
    const auto devices = fetchDevices(context);
    if (!devices) {
        return context.fail(devices.error().description);
    }
    Json listed = Json::array();
    std::vector<KnownDevice> all;
    for (const Json& record : devices.value()) {
        const RESTShellDevice device = RESTShellDevice::createFromDict(record);
        const std::string serial = textOf(device.msgSerial).value_or("");
        const std::string name = textOf(device.msgName).value_or("");
        const bool online = boolValueOf(device.msgOnline);
        all.push_back({serial, name});
        // The search is matched case-insensitively against the name and serial joined by a
        // newline, so "gate" keeps a device named "Gateway". A term without a newline cannot match
        // across the join.
        if (search && lowered(name + "\n" + serial).find(lowered(*search)) == std::string::npos) {
            continue;
        }
        listed.push_back({{"serial", serial}, {"name", name}, {"status", online ? "Online" : "Offline"}});
    }
    // Every fetched device is remembered, not only the matches, so completion still offers the
    // whole account after a filtered listing.
    KnownDevices().remember(all);
    if (context.json()) {
        // The JSON output is the filtered array, which is "[]" when nothing matches, and it
        // carries none of the text messages.
        context.out() << listed.dump(2) << '\n';
        return kSuccess;
    }
    if (listed.empty()) {
        context.out() << (search ? "No device matches.\n" : "No devices.\n");
        return kSuccess;
    }
    TextTable table({"SERIAL", "NAME", "STATUS"});
    for (const Json& device : listed) {
        const std::string status = device["status"];
        table.addRow({device["serial"], device["name"],
                      context.painter().paint(status, status == "Online" ? Tone::Good : Tone::Quiet)});
    }
    table.print(context.out());
    return kSuccess;
}

} // namespace vantrel::ctl
