#pragma once

#include "platform/Authorization.h"

#include <memory>
#include <optional>
#include <string>

namespace vantrel::platform {

/** What the owner confirms: using a saved sign-in, or saving one. */
enum class OwnerAction { useSavedSignIn, saveSignIn };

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

    /** Asks the user to confirm the action; Granted when they did. */
    virtual AuthorizationStatus confirm(OwnerAction action) = 0;
};

/** The polkit action of using a saved sign-in, from platform/polkit: the user's own password, kept a few minutes. */
inline constexpr const char* kConfirmOwnerAction = "com.corvane.vantrel.confirm-owner";
/**
 * The polkit action of saving a sign-in: the user's own password, asked every time, so that a confirmation kept
 * from an earlier use never lets another account's password be written unasked.
 */
inline constexpr const char* kConfirmOwnerSaveAction = "com.corvane.vantrel.confirm-owner-save";

/**
 * The confirmation through polkit's prompt for kConfirmOwnerAction or kConfirmOwnerSaveAction (the user's own
 * password, or a finger where the system's PAM offers one); the prompt shows the action's own message, as polkit
 * lets only root callers give another. Available when polkit answers for this session with "yes" or "after
 * authentication". Fingers are those that fprintd reports, on the system bus or the bus at systemBusAddress.
 */
std::unique_ptr<OwnerConfirmation> makePolkitOwnerConfirmation(std::unique_ptr<Authority> authority,
                                                               std::optional<std::string> systemBusAddress);

} // namespace vantrel::platform
