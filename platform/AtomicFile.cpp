/*
 * Writes a file through a locked temporary file beside it, which is renamed over the target;
 * removes such temporary files left behind by writers that ended; and reads a file only after
 * checking its type, owner, group and link count. writeFileAtomically calls its FileSteps in a
 * fixed order (create, write, group, mode, sync, close, rename) and removes the temporary file
 * after the first error. The temporary file's name and the flock held on a duplicate descriptor
 * are what removeStaleTemporaryFiles relies on: it only considers names of prefix plus six
 * alphanumerics, and only removes those whose lock it can take.
 */
#include "platform/AtomicFile.h"

#include "platform/UniqueFd.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::platform {
namespace {

constexpr std::size_t kUniqueSuffixLength = 6; // the "XXXXXX" that mkstemp replaces

// For the target /a/settings.json the prefix is ".settings.json.", so temporary files look like
// ".settings.json.Ab3xYz" and stay hidden in plain listings.
std::string temporaryPrefix(const std::filesystem::path& target)
{
    return "." + target.filename().string() + ".";
}

// Requires exactly the prefix plus six alphanumerics. ".settings.json.Ab3xYz" matches, while
// ".settings.json.Ab3" (too short) and ".settings.json.Ab3x-z" do not, so other dot files beside
// the target are never touched.
bool isTemporaryOf(const std::string& name, const std::string& prefix)
{
    return name.size() == prefix.size() + kUniqueSuffixLength && name.compare(0, prefix.size(), prefix) == 0
        && std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](unsigned char c) { return std::isalnum(c) != 0; });
}

// Removes the temporary file unless its writer still holds the lock that marks it alive.
void removeIfAbandoned(const std::filesystem::path& temporary)
{
    // O_NOFOLLOW refuses a link in the temporary file's place, and O_NONBLOCK keeps a pipe from
    // hanging the open. The lock attempt does not wait: while the writer holds its lock the
    // attempt fails and the file stays. A lock taken here is released when the descriptor closes
    // after the unlink.
    const UniqueFd file(::open(temporary.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file && ::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
        ::unlink(temporary.c_str());
    }
}

std::error_code lastError()
{
    return {errno, std::generic_category()};
}

class PosixFileSteps final : public FileSteps {
public:
    int createUnique(std::string& pathTemplate, std::error_code& error) override
    {
        // mkostemp rewrites the trailing XXXXXX of pathTemplate in place, so afterwards the
        // caller's string names the file that was created.
        const int fd = ::mkostemp(pathTemplate.data(), O_CLOEXEC);
        error = fd < 0 ? lastError() : std::error_code();
        return fd;
    }

    std::error_code writeAll(int fd, std::string_view content) override
    {
        // Loops because write may accept only part of the content. An interrupted call is retried,
        // and any other failure returns errno at once.
        while (!content.empty()) {
            const ssize_t written = ::write(fd, content.data(), content.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return lastError();
            }
            content.remove_prefix(static_cast<std::size_t>(written));
        }
        return {};
    }

    std::error_code setMode(int fd, mode_t mode) override
    {
        return ::fchmod(fd, mode) == 0 ? std::error_code() : lastError();
    }

    std::error_code sync(int fd) override
    {
        return ::fsync(fd) == 0 ? std::error_code() : lastError();
    }

    std::error_code close(int fd) override
    {
        return ::close(fd) == 0 ? std::error_code() : lastError();
    }

    std::error_code rename(const std::string& from, const std::string& to) override
    {
        return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : lastError();
    }

    void remove(const std::string& path) override
    {
        ::unlink(path.c_str());
    }
};

// Makes the rename itself durable; a failure here does not undo the replacement, so it is not reported.
void syncDirectory(const std::filesystem::path& directory)
{
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

// One instance for the whole process; it holds no state of its own.
FileSteps& posixFileSteps()
{
    static PosixFileSteps steps;
    return steps;
}

std::error_code writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                                    FilePermissions permissions, FileSteps& steps)
{
    // The temporary file sits in the target's own folder, so the rename stays on one file system
    // and replaces the target in one step.
    std::string temporary = (target.parent_path() / (temporaryPrefix(target) + "XXXXXX")).string();
    std::error_code error;
    const int fd = steps.createUnique(temporary, error);
    if (error) {
        return error;
    }
    // Held until the temporary file has been renamed or removed: marks it as one a live writer still works on.
    const UniqueFd writerMark(::dup(fd));
    if (writerMark) {
        ::flock(writerMark.get(), LOCK_EX);
    }
    // Each later step runs only while no error has occurred, so the error returned is always the
    // first one.
    error = steps.writeAll(fd, content);
    if (!error && permissions.group) {
        // Allowed to the file's owner for any group it belongs to; where it is not, the writer's group stays and
        // the mode still keeps others out.
        (void)::fchown(fd, static_cast<uid_t>(-1), *permissions.group);
    }
    if (!error) {
        error = steps.setMode(fd, permissions.mode);
    }
    if (!error) {
        error = steps.sync(fd);
    }
    // Close runs even after an earlier failure, so the descriptor is released; its error is
    // reported only when nothing failed before it.
    const std::error_code closeError = steps.close(fd);
    if (!error) {
        error = closeError;
    }
    if (!error) {
        error = steps.rename(temporary, target.string());
    }
    if (error) {
        // Uses the name that mkostemp wrote. After a failed rename the target still holds its old
        // content.
        steps.remove(temporary);
        return error;
    }
    syncDirectory(target.parent_path());
    return {};
}

void removeStaleTemporaryFiles(const std::filesystem::path& target)
{
    const std::string prefix = temporaryPrefix(target);
    std::error_code error;
    std::filesystem::directory_iterator entry(target.parent_path(), error);
    // An error opening or advancing the folder ends the scan quietly. A folder with a matching
    // name is skipped here, and a link fails the O_NOFOLLOW open in removeIfAbandoned.
    for (; !error && entry != std::filesystem::directory_iterator(); entry.increment(error)) {
        std::error_code typeError;
        if (isTemporaryOf(entry->path().filename().string(), prefix) && entry->is_regular_file(typeError)) {
            removeIfAbandoned(entry->path());
        }
    }
}

std::error_code readWholeFile(const std::filesystem::path& file, std::string& content, const FileOwnership& expected)
{
    // Without blocking: a pipe in the file's place must not hang the reader before the check below.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return lastError();
    }
    struct stat info {};
    // Checks run on the open descriptor, so the file that is inspected is the file that is read,
    // even if its name is swapped after the open.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::make_error_code(std::errc::invalid_argument);
    }
    // Once any owner or group is expected, a link count other than one refuses the file, so a
    // second hard link to it elsewhere cannot pass.
    const bool expectsOwnership = expected.owner || expected.group;
    if ((expected.owner && info.st_uid != *expected.owner) || (expected.group && info.st_gid != *expected.group)
        || (expectsOwnership && info.st_nlink != 1)) {
        ::close(fd);
        return std::make_error_code(std::errc::operation_not_permitted);
    }
    std::string data;
    char chunk[16384];
    std::error_code error;
    for (;;) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = lastError();
            break;
        }
        if (count == 0) {
            break;
        }
        data.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(fd);
    // On a read error content keeps its old value, so a caller never receives part of a file.
    if (!error) {
        content = std::move(data);
    }
    return error;
}

} // namespace vantrel::platform
