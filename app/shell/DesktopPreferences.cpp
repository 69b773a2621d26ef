/*
 * Reads and writes two desktop choices as JSON values in a PreferencesStore: a boolean under
 * kKeepRunningInTray and an array of port numbers under kWebPorts. A value that is missing or of
 * the wrong type reads as off, or as no ports, rather than failing.
 */
#include "app/shell/DesktopPreferences.h"

#include "platform/Paths.h"
#include "platform/ProgramInfo.h"

namespace vantrel::app {
namespace {

constexpr const char* kKeepRunningInTray = "keepRunningInTray";
constexpr const char* kWebPorts = "webPorts";

} // namespace

DesktopPreferences::DesktopPreferences(platform::PreferencesStore& store)
    : m_store(store)
{
}

platform::PreferencesStore& DesktopPreferences::standardStore()
{
    // A function-local static: built once, on the first call, with the file named after the
    // program identifier.
    static platform::PreferencesStore store(platform::paths::preferencesDirectory()
                                            / (platform::currentProgram().identifier + ".desktop.json"));
    return store;
}

bool DesktopPreferences::keepsRunningInTray() const
{
    const nlohmann::json keep = m_store.value(kKeepRunningInTray);
    // A missing or non-boolean value reads as false.
    return keep.is_boolean() && keep.get<bool>();
}

std::error_code DesktopPreferences::setKeepsRunningInTray(bool keep)
{
    return m_store.setValue(kKeepRunningInTray, keep);
}

std::set<int> DesktopPreferences::markedWebPorts() const
{
    std::set<int> ports;
    const nlohmann::json stored = m_store.value(kWebPorts);
    if (!stored.is_array()) {
        return ports; // never marked, or damaged: the well-known ports still open
    }
    for (const nlohmann::json& port : stored) {
        // Entries that are not integers are skipped: [80, "x", 8080] reads as {80, 8080}.
        if (port.is_number_integer()) {
            ports.insert(port.get<int>());
        }
    }
    return ports;
}

std::error_code DesktopPreferences::setWebPortMarked(int remotePort, bool marked)
{
    // Rewrites the whole set, even when marking a port already marked; the JSON of a std::set is a
    // sorted array without duplicates.
    std::set<int> ports = markedWebPorts();
    if (marked) {
        ports.insert(remotePort);
    } else {
        ports.erase(remotePort);
    }
    return m_store.setValue(kWebPorts, nlohmann::json(ports));
}

} // namespace vantrel::app
