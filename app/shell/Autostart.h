#pragma once

#include <filesystem>
#include <system_error>

namespace vantrel::app {

/**
 * The opt-in start of the application at login: a desktop entry in the user's autostart folder, which the
 * desktop reads at login. Present means on; the user's choice is the file itself, so other tools that list
 * startup programs show and change it too.
 */
class Autostart {
public:
    /** The entry in folder (the user's autostart folder in the program; a temporary one in tests). */
    explicit Autostart(std::filesystem::path folder);

    /** The entry in the user's autostart folder. */
    static Autostart forUser();

    bool isOn() const;
    /** Writes the entry (creating the folder) or removes it; the error when that failed, nothing changed then. */
    std::error_code setOn(bool on) const;

    const std::filesystem::path& entryFile() const { return m_entry; }

private:
    std::filesystem::path m_entry;
};

} // namespace vantrel::app
