#pragma once

#include "platform/UniqueFd.h"

#include <filesystem>

#include <sys/types.h>

namespace vantrel::platform {

/**
 * An exclusive advisory lock (flock) on a lock file, held for the object's lifetime, so that processes that
 * read, change and rewrite the same file do so one at a time. Locks taken through separate FileLock objects
 * exclude each other also within one process. Not copyable; one thread uses one object.
 */
class FileLock {
public:
    /**
     * Waits until the lock on lockFile is free and takes it; the lock file is created with mode where missing.
     * When it cannot be opened (no folder, no permission) nothing is held: the caller goes on unguarded and its
     * own file access reports the problem.
     */
    FileLock(const std::filesystem::path& lockFile, mode_t mode);

    bool held() const { return static_cast<bool>(m_file); }

private:
    UniqueFd m_file; ///< the lock is released when this descriptor closes
};

} // namespace vantrel::platform
