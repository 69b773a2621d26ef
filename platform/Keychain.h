#pragma once

#include "platform/KeychainResult.h"
#include "platform/SecretString.h"

#include <memory>
#include <string>
#include <vector>

namespace vantrel::platform {

/**
 * One saved password of the user's password store, named by two attributes: the service it belongs to and the
 * account (for the sign-in of this system, the e-mail address). The password itself is not held here.
 */
struct KeychainPasswordItem {
    /** The service attribute of every saved account of this system. */
    static constexpr const char* SERVICE = "Corvane";

    std::string service;
    std::string account;
};

/**
 * The user's password store. At most one item exists per service and account: saving replaces the password of
 * an existing item. Accounts match exactly (letter case and spaces count). A store that cannot be used
 * (missing, or its keyring locked) behaves as an empty one in which nothing can be saved.
 * Thread-safe; every call blocks the calling thread while the store answers.
 */
class Keychain {
public:
    virtual ~Keychain() = default;

    /** The item's password; noPassword when there is no such item. */
    virtual KeychainResult<SecretString> readPassword(const KeychainPasswordItem& item) = 0;

    /**
     * Stores password in the item, replacing the password of an existing one, or adds the item. A store that
     * cannot be used refuses with unhandledError, kStatusUnavailable.
     */
    virtual KeychainResult<void> savePassword(const KeychainPasswordItem& item, const SecretString& password) = 0;

    /**
     * Gives the item the account newAccount and changes item.account to it. A missing item counts as renamed;
     * an item that already has newAccount is not overwritten (unhandledError, kStatusDuplicateItem).
     */
    virtual KeychainResult<void> renameAccount(KeychainPasswordItem& item, const std::string& newAccount) = 0;

    /** Deletes the item; a missing item counts as deleted. */
    virtual KeychainResult<void> deleteItem(const KeychainPasswordItem& item) = 0;

    /** Every item of the service, in the store's order, without reading any password. */
    virtual KeychainResult<std::vector<KeychainPasswordItem>> passwordItemsForService(const std::string& service) = 0;
};

/**
 * The desktop's Secret Service (GNOME Keyring and others) on the user's session message bus, through
 * libsecret. Items go to the default keyring, which is never unlocked from here (that would put up the keyring's
 * own prompt): a missing Secret Service, a missing default keyring and a locked one are logged once (until the
 * store is usable again) and make the store behave as an empty one.
 */
std::unique_ptr<Keychain> makeSecretServiceKeychain();

} // namespace vantrel::platform
