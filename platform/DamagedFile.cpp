#include "platform/DamagedFile.h"

#include "platform/AtomicFile.h"
#include "platform/UniqueFd.h"

#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <cstdio>
#include <sys/stat.h>

namespace vantrel::platform {
namespace {

constexpr int kNamesPerSecond = 100; // files found damaged within one second get numbered names

std::string utcTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc {};
    ::gmtime_r(&now, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
    return text;
}

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

// Renames from to a free name based on to (never over an existing file); the name taken goes to taken.
std::error_code renameToFreeName(const std::filesystem::path& from, const std::string& to, std::filesystem::path& taken)
{
    for (int number = 0; number < kNamesPerSecond; ++number) {
        taken = number == 0 ? to : to + "-" + std::to_string(number);
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, taken.c_str(), RENAME_NOREPLACE) == 0) {
            return {};
        }
        if (errno != EEXIST) {
            return lastError();
        }
    }
    return std::make_error_code(std::errc::file_exists);
}

void createEmptyFile(const std::filesystem::path& file, mode_t mode)
{
    const UniqueFd created(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
    if (created) {
        ::fchmod(created.get(), mode); // the umask must not narrow the mode
    }
}

} // namespace

std::error_code setAsideDamagedFile(const std::filesystem::path& file, std::string_view content, mode_t mode,
                                    std::filesystem::path& keptAs)
{
    const std::string aside = file.string() + ".damaged-" + utcTimeStamp();
    if (const std::error_code error = renameToFreeName(file, aside, keptAs)) {
        return error;
    }
    std::string moved;
    if (readWholeFile(keptAs, moved) || moved != content) {
        // Replaced by another process since it was read: put the new file back unless yet another one is there.
        ::renameat2(AT_FDCWD, keptAs.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE);
        return std::make_error_code(std::errc::operation_canceled);
    }
    createEmptyFile(file, mode);
    return {};
}

} // namespace vantrel::platform
