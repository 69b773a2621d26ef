/*
 * Lifts the open-file soft limit to the hard limit and reports the soft limit in force;
 * openFileLimit() gives 0 when the limit cannot be read.
 */
#include "platform/ProcessLimits.h"

#include <sys/resource.h>

#include <cerrno>

namespace vantrel::platform {

std::error_code raiseOpenFileLimit()
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return {errno, std::generic_category()};
    }
    if (limit.rlim_cur == limit.rlim_max) {
        return {};
    }
    limit.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return {errno, std::generic_category()};
    }
    return {};
}

std::uint64_t openFileLimit()
{
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 0;
}

} // namespace vantrel::platform
