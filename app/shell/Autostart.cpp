/*
 * Turns start at login on or off by writing or deleting one desktop entry, named kEntryName, in a
 * given folder. The entry's presence as a regular file is the whole state. forUser takes the
 * folder from the platform paths, and tests pass a folder of their own.
 */
#include "app/shell/Autostart.h"

#include "platform/AtomicFile.h"
#include "platform/Paths.h"

namespace vantrel::app {
namespace {

// Named after the application's desktop entry, so the desktop counts both as one application.
constexpr const char* kEntryName = "vantrel.desktop";

constexpr const char* kEntry = "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Vantrel\n"
                               "Comment=Forward local ports to the devices of your Corvane account\n"
                               "Exec=Vantrel --autostart\n"
                               "Icon=vantrel\n"
                               "Terminal=false\n"
                               "X-GNOME-Autostart-enabled=true\n";

// Owner may read and write the entry; everyone else may only read it.
constexpr mode_t kEntryMode = 0644;

} // namespace

Autostart::Autostart(std::filesystem::path folder)
    : m_entry(std::move(folder) / kEntryName)
{
}

Autostart Autostart::forUser()
{
    return Autostart(platform::paths::autostartDirectory());
}

bool Autostart::isOn() const
{
    // Any error, such as an unreadable folder, reads as off rather than failing, since
    // is_regular_file with an error_code does not throw; a folder with the entry's name also reads
    // as off.
    std::error_code ignored;
    return std::filesystem::is_regular_file(m_entry, ignored);
}

std::error_code Autostart::setOn(bool on) const
{
    std::error_code error;
    if (!on) {
        // Removing an entry that is already gone returns false without setting error, so turning
        // off twice succeeds.
        std::filesystem::remove(m_entry, error);
        return error;
    }
    // An existing folder is not an error; missing parent folders are created too.
    std::filesystem::create_directories(m_entry.parent_path(), error);
    if (error) {
        return error;
    }
    return platform::writeFileAtomically(m_entry, kEntry, platform::FilePermissions(kEntryMode));
}

} // namespace vantrel::app
