/*
 * Reads the stored forwards document, keyed by forward ID, into flat rows for listing and
 * completion. It also resolves a forward named either by its key or by its local port.
 */
#include "ctl/ForwardRows.h"

#include "core/forwards/PortText.h"
#include "core/records/DevicePortAssociation.h"
#include "core/records/PortNumber.h"

#include <algorithm>

namespace vantrel::ctl {
namespace {

// Text fields are returned as they are; a present non-text value is rendered as compact JSON, so
// the number 22 becomes "22"; an absent field gives the fallback.
std::string textOr(const JsonField& field, const char* fallback)
{
    if (const auto text = textOf(field)) {
        return *text;
    }
    return isPresent(field) ? toCompactJson(field) : fallback;
}

} // namespace

std::vector<Json> forwardRows(const Json& storedForwards)
{
    std::vector<std::pair<int, Json>> rows;
    for (const auto& [key, stored] : storedForwards.items()) {
        const DevicePortAssociation forward = DevicePortAssociation::fromDict(stored);
        // The sort key is the local port number, or 0 when it has none, so such rows come first.
        // stable_sort keeps the document's iteration order among rows with equal ports.
        rows.emplace_back(portNumberOf(forward.localPort).value_or(0),
                          Json{{"id", key},
                               {"device", textOr(forward.device.msgName, "")},
                               {"serial", textOr(forward.device.msgSerial, "")},
                               {"remote_port", textOr(forward.remotePort, "")},
                               {"local_port", textOr(forward.localPort, "")},
                               {"unrestricted", forward.isUnrestricted}});
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Json> ordered;
    for (auto& row : rows) {
        ordered.push_back(std::move(row.second));
    }
    return ordered;
}

std::optional<std::string> findForward(const Json& storedForwards, const std::string& keyOrLocalPort)
{
    // An exact key takes precedence over a local port, so a key that looks like a port is found as
    // a key.
    if (storedForwards.contains(keyOrLocalPort)) {
        return keyOrLocalPort;
    }
    // Text that is not a port leaves port empty and the loop matches nothing; otherwise the first
    // forward on that local port is returned.
    const auto port = portFromText(keyOrLocalPort);
    for (const auto& [key, stored] : storedForwards.items()) {
        if (port && portNumberOf(DevicePortAssociation::fromDict(stored).localPort) == port) {
            return key;
        }
    }
    return std::nullopt;
}

} // namespace vantrel::ctl
