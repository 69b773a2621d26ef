#include "platform/DamagedFile.h"

#include "platform/AtomicFile.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <tuple>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace vantrel::platform {
namespace {

constexpr int kNamesPerSecond = 100; // files found damaged within one second get numbered names
constexpr const char* kAsideInfix = ".damaged-";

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

// A copy set aside and when: the rename that set it aside is its last change of status.
struct AsideCopy {
    std::timespec setAside;
    std::filesystem::path path;
};

// Removes all but the newest kKeptDamagedCopies copies of file set aside. Links and folders of such names are left
// alone.
void removeOldestCopies(const std::filesystem::path& file)
{
    const std::string prefix = file.filename().string() + kAsideInfix;
    std::vector<AsideCopy> copies;
    std::error_code error;
    std::filesystem::directory_iterator entry(file.parent_path(), error);
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        struct stat info {};
        if (entry->path().filename().string().starts_with(prefix) && ::lstat(entry->path().c_str(), &info) == 0
            && S_ISREG(info.st_mode)) {
            copies.push_back({info.st_ctim, entry->path()});
        }
    }
    if (copies.size() <= kKeptDamagedCopies) {
        return;
    }
    std::sort(copies.begin(), copies.end(), [](const AsideCopy& a, const AsideCopy& b) {
        return std::tie(a.setAside.tv_sec, a.setAside.tv_nsec) < std::tie(b.setAside.tv_sec, b.setAside.tv_nsec);
    });
    copies.resize(copies.size() - kKeptDamagedCopies);
    for (const AsideCopy& oldest : copies) {
        ::unlink(oldest.path.c_str());
    }
}

} // namespace

std::error_code setAsideDamagedFile(const std::filesystem::path& file, std::string_view content, mode_t mode,
                                    std::filesystem::path& keptAs)
{
    const std::string aside = file.string() + kAsideInfix + utcTimeStamp();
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
    removeOldestCopies(file);
    return {};
}

} // namespace vantrel::platform
