#pragma once

#include <sys/types.h>

namespace vantrel {

/**
 * Who may use the settings and forwards files. Others never get any right: the settings file holds the sign-in
 * token under a key that every copy of the programs carries.
 */
struct SharedFolderAccess {
    mode_t folderMode;
    mode_t fileMode;

    /**
     * An installed system: the daemon's account and the group of the users allowed to use the application. The
     * group keeps write access because the application stores a few settings itself (the offered update).
     */
    static constexpr SharedFolderAccess shared() { return {0770, 0660}; }
    /** Tests, the demo, a folder chosen with VANTREL_CACHE_DIR: the running account alone. */
    static constexpr SharedFolderAccess privateToAccount() { return {0700, 0600}; }

    /** Whether the group shares the folder. */
    constexpr bool isShared() const { return (fileMode & 0070) != 0; }
};

} // namespace vantrel
