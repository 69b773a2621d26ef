/*
 * Small queries about the process and its user: environment values with empty treated as unset,
 * the home folder, root status, the mode new files get, and group membership by name. Each call
 * reads the current state afresh, and nothing is cached.
 */
#include "platform/Environment.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <grp.h>
#include <string>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vantrel::platform {

std::optional<std::string> environmentValue(const char* name)
{
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') {
        return std::nullopt;
    }
    return std::string(value);
}

std::string homeDirectory()
{
    // An empty HOME falls through to the password database; when that has no entry either, "/" is
    // returned.
    if (auto home = environmentValue("HOME")) {
        return *home;
    }
    if (const passwd* entry = getpwuid(getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return "/";
}

bool runsAsRoot()
{
    return geteuid() == 0;
}

mode_t newFileModeOfProcess()
{
    // The umask can only be read by setting it; the kernel also tells it here, without changing it.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) {
            // The field is octal after the tag: "Umask:\t0022" gives 0666 & ~022 = 0644.
            return static_cast<mode_t>(0666 & ~std::stoul(line.substr(6), nullptr, 8));
        }
    }
    return 0600; // unknown: the narrowest
}

std::optional<bool> holdsGroup(const std::string& group)
{
    std::vector<char> buffer(16384);
    struct group entry {};
    struct group* found = nullptr;
    if (getgrnam_r(group.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    // The effective group is checked on its own because the supplementary list may not include it.
    if (getegid() == found->gr_gid) {
        return true;
    }
    // With a zero size, getgroups only returns the count. If the count differs on the second call,
    // the result is false.
    const int count = getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    if (count > 0 && getgroups(count, groups.data()) != count) {
        return false;
    }
    return std::find(groups.begin(), groups.end(), found->gr_gid) != groups.end();
}

} // namespace vantrel::platform
