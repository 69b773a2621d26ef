#pragma once

#include "platform/Keychain.h"
#include "platform/OwnerConfirmation.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel {

/**
 * The sign-in's saved accounts (items of service "Corvane" in the password store, one per e-mail address) and the
 * owner's confirmation before one is used or saved. Made per use; the saved accounts are read again when it is
 * made and on every listing, addition and removal. Failures of the store are logged and otherwise swallowed: a
 * failed listing is an empty one, so no saved-account button shows; a failed save leaves no saved account.
 *
 * Shared ownership: a confirmation in progress keeps its handler alive, so the caller's follow-up (saving the
 * account once the owner confirmed) may use it after the screen that asked is gone.
 * Thread-safe: the confirmation answers on a thread of its own.
 */
class BiometricHandler : public std::enable_shared_from_this<BiometricHandler> {
public:
    using Success = std::function<void()>;
    using Failure = std::function<void(const std::string& reason)>;

    /** A handler over this store and confirmation, its saved accounts read. */
    static std::shared_ptr<BiometricHandler> create(std::shared_ptr<platform::Keychain> keychain,
                                                    std::shared_ptr<platform::OwnerConfirmation> confirmation);
    /** The desktop's: the Secret Service, and polkit with fprintd on the message bus of the deployment. */
    static std::shared_ptr<BiometricHandler> create();

    /** Reads the saved accounts again. */
    void updateUsers();
    /** The saved accounts, read again, in the store's order. */
    std::vector<platform::KeychainPasswordItem> getAvailableUsers();
    /** Whether an account of the last reading is exactly this address (letter case and spaces count). */
    bool hasAccount(const std::string& email) const;
    /** Saves (or replaces) the account's password, logs the outcome, and reads the accounts again. */
    void addUser(const std::string& email, const platform::SecretString& password);
    /** Removes the account, logs the outcome, and reads the accounts again. */
    void removeUser(const std::string& email);
    /** The password of a saved account. */
    platform::KeychainResult<platform::SecretString> readPassword(const platform::KeychainPasswordItem& item);

    /** Whether the owner can be asked to confirm in this session. */
    bool isBiometryAvailable();
    /** Whether the owner can confirm with a finger: confirmation is available and a finger of theirs is enrolled. */
    bool isTouchIdAvailable();

    /**
     * Asks the owner to confirm (the platform's prompt shows its own text). Unavailable: failure at once, on the
     * calling thread. Otherwise success or failure later, once, on a thread of its own: callers that touch views
     * move their work to the main thread.
     */
    void invokeBiometricWithSuccess(platform::OwnerAction action, Success success, Failure failure);

private:
    BiometricHandler(std::shared_ptr<platform::Keychain> keychain,
                     std::shared_ptr<platform::OwnerConfirmation> confirmation);

    const std::shared_ptr<platform::Keychain> m_keychain;               // shared with readers of passwords
    const std::shared_ptr<platform::OwnerConfirmation> m_confirmation; // asked from the prompt's thread too
    mutable std::mutex m_mutex;
    std::vector<platform::KeychainPasswordItem> availableUsers; // guarded by m_mutex: the accounts as last read
};

} // namespace vantrel
