/*
 * Calls glibc's malloc_trim where glibc is used; elsewhere it does nothing.
 */
#include "platform/MemoryRelease.h"

#include <malloc.h>

namespace vantrel::platform {

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

} // namespace vantrel::platform
