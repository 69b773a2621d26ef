#pragma once

#include <sys/types.h>

#include <memory>

namespace vantrel::platform {

/**
 * Which local accounts may command the daemon on the message bus. The same rule as the installed bus policy:
 * root, the daemon's own account and the members of its group (the users an administrator allowed to use the
 * application). Thread-safe.
 */
class AllowedSenders {
public:
    virtual ~AllowedSenders() = default;

    virtual bool allows(uid_t uid) const = 0;

    /**
     * Root, the account this process runs as, and every account whose primary or supplementary groups hold this
     * process's group. Group membership is looked up on each call, so a user added to the group counts at once.
     */
    static std::unique_ptr<AllowedSenders> ofThisProcess();
};

} // namespace vantrel::platform
