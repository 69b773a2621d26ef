#pragma once

#include "platform/Authorization.h"

#include <memory>
#include <optional>
#include <string>

namespace vantrel::platform {

/**
 * Confirmation that the person at the computer is the user of the session, asked before saved sign-ins are
 * used or saved. Thread-safe; confirm() blocks the calling thread while the prompt shows.
 */
class OwnerConfirmation {
public:
    virtual ~OwnerConfirmation() = default;

    /** Whether a confirmation can be asked in this session at all. */
    virtual bool isAvailable() = 0;

    /** Whether the user can confirm with a finger: a reader knows one of theirs. */
    virtual bool hasEnrolledFingerprint() = 0;

    /** Asks the user to confirm; Granted when they did. */
    virtual AuthorizationStatus confirm() = 0;
};

/** The polkit action of the confirmation, from platform/polkit: the user's own password, kept a few minutes. */
inline constexpr const char* kConfirmOwnerAction = "com.corvane.vantrel.confirm-owner";

/**
 * The confirmation through polkit's prompt for kConfirmOwnerAction (the user's own password, or a finger where the
 * system's PAM offers one); the prompt shows the action's own message, as polkit lets only root callers give
 * another. Available when polkit answers for this session with "yes" or "after authentication". Fingers are those
 * that fprintd reports, on the system bus or the bus at systemBusAddress.
 */
std::unique_ptr<OwnerConfirmation> makePolkitOwnerConfirmation(std::unique_ptr<Authority> authority,
                                                               std::optional<std::string> systemBusAddress);

} // namespace vantrel::platform
