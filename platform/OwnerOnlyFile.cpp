/*
 * Opens or creates the file without following a symlink, requires a regular file, and strips group
 * and other permissions where present.
 */
#include "platform/OwnerOnlyFile.h"

#include "platform/UniqueFd.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vantrel::platform {

std::error_code makeOwnerOnlyFile(const std::filesystem::path& file)
{
    constexpr mode_t kOwnerOnly = 0600;
    const UniqueFd opened(::open(file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, kOwnerOnly));
    struct stat info {};
    if (!opened || ::fstat(opened.get(), &info) != 0) {
        return {errno, std::generic_category()};
    }
    if (!S_ISREG(info.st_mode)) {
        return std::make_error_code(std::errc::invalid_argument);
    }
    // Keeps the owner and special bits and clears the rest, so 0664 becomes 0600.
    if ((info.st_mode & 077) != 0 && ::fchmod(opened.get(), info.st_mode & 07700) != 0) {
        return {errno, std::generic_category()};
    }
    return {};
}

} // namespace vantrel::platform
