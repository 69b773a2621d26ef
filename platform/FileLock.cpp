/*
 * Opens or creates the lock file and blocks in flock for an exclusive lock; interrupted waits
 * retry, and any other failure leaves nothing held.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>

namespace vantrel::platform {

FileLock::FileLock(const std::filesystem::path& lockFile, mode_t mode)
    : m_file(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, mode))
{
    if (!m_file) {
        return;
    }
    while (::flock(m_file.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            m_file.reset();
            return;
        }
    }
}

} // namespace vantrel::platform
