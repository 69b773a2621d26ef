#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace vantrel::platform {

/**
 * The file-system steps of an atomic replacement. The POSIX implementation is the one the programs use;
 * tests substitute one that fails a chosen step to prove that a failed write leaves the old file whole.
 */
class FileSteps {
public:
    virtual ~FileSteps() = default;
    /** Creates a new, unique file from a template ending in "XXXXXX" (which is replaced); returns its descriptor. */
    virtual int createUnique(std::string& pathTemplate, std::error_code& error) = 0;
    virtual std::error_code writeAll(int fd, std::string_view content) = 0;
    virtual std::error_code setMode(int fd, mode_t mode) = 0;
    virtual std::error_code sync(int fd) = 0;
    virtual std::error_code close(int fd) = 0;
    virtual std::error_code rename(const std::string& from, const std::string& to) = 0;
    virtual void remove(const std::string& path) = 0;
};

/** The real POSIX steps (mkstemp, write, fchmod, fsync, close, rename, unlink). */
FileSteps& posixFileSteps();

/** The mode a written file gets, and its group when it is to be another than the writer's. */
struct FilePermissions {
    FilePermissions(mode_t fileMode, std::optional<gid_t> fileGroup = std::nullopt)
        : mode(fileMode)
        , group(fileGroup)
    {
    }
    mode_t mode;
    std::optional<gid_t> group;
};

/**
 * Replaces the file at target with content so that a reader sees either the whole old or the whole new file:
 * the content goes to a temporary file in the same folder, is flushed to disk and renamed over the target.
 * The new file gets exactly the permissions given, set on the temporary file's descriptor: nothing is copied from
 * whatever the target's name points at, and a link in its place is replaced, never followed.
 * On failure the old file is left as it was, the temporary file is removed and the error is returned.
 */
std::error_code writeFileAtomically(const std::filesystem::path& target, std::string_view content,
                                    FilePermissions permissions, FileSteps& steps = posixFileSteps());

/**
 * Removes the temporary files that writeFileAtomically left beside target when a process ended in the middle of
 * a write (each may hold a copy of what was being written). A temporary file whose writer is still at work is
 * marked by that writer's lock and stays. Failures are ignored: this is housekeeping.
 */
void removeStaleTemporaryFiles(const std::filesystem::path& target);

/** Whom a file must belong to for a reader to trust it; nothing set: anybody. */
struct FileOwnership {
    std::optional<uid_t> owner;
    std::optional<gid_t> group;
};

/**
 * Reads a whole regular file; an error when it is missing or unreadable, when its name is a link (too many levels
 * of symbolic links) or names no regular file (invalid argument), and when it does not belong to the expected
 * owner and group or, with any expectation, has another name too (operation not permitted): a link or a file
 * another account put in place must not make a program read what that account may not.
 */
std::error_code readWholeFile(const std::filesystem::path& file, std::string& content,
                              const FileOwnership& expected = {});

} // namespace vantrel::platform
