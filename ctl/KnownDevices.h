#pragma once

#include "core/base/JsonValue.h"

#include <filesystem>
#include <string>
#include <vector>

namespace vantrel::ctl {

/** A device of the account as the last listing showed it: what completion offers for --device. */
struct KnownDevice {
    std::string serial;
    std::string name;
};

/**
 * The devices of the last `devices` listing, kept in the user's cache folder so that completing a serial needs
 * neither the service nor the daemon. Losing the file only loses suggestions, so failures to keep it are ignored.
 */
class KnownDevices {
public:
    /** The file in the user's cache folder. */
    KnownDevices();
    explicit KnownDevices(std::filesystem::path file);

    /** Replaces what is kept with devices. */
    void remember(const std::vector<KnownDevice>& devices) const;
    /** What the last listing kept; nothing when there is no file or it is damaged. */
    std::vector<KnownDevice> recall() const;
    void forget() const;

private:
    std::filesystem::path m_file;
};

} // namespace vantrel::ctl
