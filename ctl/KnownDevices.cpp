#include "ctl/KnownDevices.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

#include <fstream>
#include <sstream>

namespace vantrel::ctl {
namespace {

/** The text of object's member key; empty when it is missing or not a text. */
std::string textMember(const Json& object, const char* key)
{
    const auto member = object.find(key);
    return member != object.end() && member->is_string() ? member->get<std::string>() : "";
}

} // namespace

KnownDevices::KnownDevices()
    : KnownDevices(platform::paths::userCacheDirectory() / "vantrelctl-devices.json")
{
}

KnownDevices::KnownDevices(std::filesystem::path file)
    : m_file(std::move(file))
{
}

void KnownDevices::remember(const std::vector<KnownDevice>& devices) const
{
    Json kept = Json::array();
    for (const KnownDevice& device : devices) {
        kept.push_back({{"serial", device.serial}, {"name", device.name}});
    }
    std::error_code ignored;
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    // Serials and names of the user's devices: for the user's eyes only.
    (void)platform::writeFileAtomically(m_file, kept.dump(), platform::FilePermissions(0600));
}

std::vector<KnownDevice> KnownDevices::recall() const
{
    std::ifstream in(m_file);
    std::stringstream content;
    content << in.rdbuf();
    const auto kept = parseJson(content.str());
    std::vector<KnownDevice> devices;
    if (!kept || !kept->is_array()) {
        return devices;
    }
    for (const Json& device : *kept) {
        if (device.is_object() && !textMember(device, "serial").empty()) { // a damaged entry offers nothing
            devices.push_back({textMember(device, "serial"), textMember(device, "name")});
        }
    }
    return devices;
}

void KnownDevices::forget() const
{
    std::error_code ignored;
    std::filesystem::remove(m_file, ignored);
}

} // namespace vantrel::ctl
