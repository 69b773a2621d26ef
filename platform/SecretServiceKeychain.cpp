/*
 * Stores passwords in the desktop's Secret Service through libsecret, as items of the default
 * keyring marked with a service and an account attribute. Every operation takes the object's
 * mutex, opens the service and its default keyring afresh through open(), searches by those
 * attributes and acts on what it finds. When the store cannot be used, reads fail, saves report it
 * unavailable, deletes and listings succeed with nothing done, and renames change only the
 * caller's item. GLib objects, tables, lists, secrets and errors each have an owner that frees
 * them on every return path.
 */
#include "platform/Keychain.h"

#include "platform/Log.h"

#include <libsecret/secret.h>

#include <mutex>

namespace vantrel::platform {
namespace {

constexpr const char* kServiceAttribute = "service";
constexpr const char* kAccountAttribute = "account";

// Drops one GObject reference; the pointers wrapped here are new references returned by the GIO
// and libsecret sync calls.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct HashTableUnref {
    void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using HashTablePtr = std::unique_ptr<GHashTable, HashTableUnref>;

struct SecretValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using SecretValuePtr = std::unique_ptr<SecretValue, SecretValueUnref>;

// Frees the list and drops the reference each listed item holds, as libsecret's search results
// require.
struct ItemListFree {
    void operator()(GList* items) const { g_list_free_full(items, g_object_unref); }
};
using ItemList = std::unique_ptr<GList, ItemListFree>;

/** Receives the GError of one GLib call and owns it afterwards. */
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot()
    {
        if (m_raw != nullptr) {
            g_error_free(m_raw);
        }
    }

    // GLib expects the slot to be empty when it is passed, so a slot is reused only after a call
    // that left it empty.
    GError** out() { return &m_raw; }
    bool failed() const { return m_raw != nullptr; }

    std::string message() const
    {
        // Example: a GError with message "Timeout" in the g-io-error-quark domain reads "Timeout
        // (g-io-error-quark)".
        return m_raw == nullptr ? "no reason given" : fmt::format("{} ({})", m_raw->message, g_quark_to_string(m_raw->domain));
    }
    int code() const { return m_raw == nullptr ? 0 : m_raw->code; }

private:
    GError* m_raw = nullptr;
};

KeychainError unhandled(const ErrorSlot& error)
{
    return {KeychainErrorKind::unhandledError, error.code(), error.message()};
}

KeychainError unavailable()
{
    return {KeychainErrorKind::unhandledError, KeychainError::kStatusUnavailable, "no usable password store"};
}

/** Attribute table over texts the caller keeps alive. */
HashTablePtr attributesOf(const std::string& service, const std::string* account)
{
    // g_hash_table_new installs no free functions, so the table only borrows its keys and values:
    // service and account must outlive it, and nothing is freed with it. The const_casts only fit
    // GLib's gpointer parameters.
    HashTablePtr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char*>(kServiceAttribute), const_cast<char*>(service.c_str()));
    if (account != nullptr) {
        g_hash_table_insert(attributes.get(), const_cast<char*>(kAccountAttribute),
                            const_cast<char*>(account->c_str()));
    }
    return attributes;
}

/** An open Secret Service and its default keyring, unlocked, for the length of one operation. */
struct OpenStore {
    GObjectPtr<SecretService> service;
    GObjectPtr<SecretCollection> collection;
};

class SecretServiceKeychain final : public Keychain {
public:
    KeychainResult<SecretString> readPassword(const KeychainPasswordItem& item) override
    {
        std::lock_guard lock(m_mutex);
        std::optional<OpenStore> store = open();
        if (!store) {
            // Unlike savePassword, which reports unavailability, this method treats an unusable
            // store as a missing password.
            return KeychainError{KeychainErrorKind::noPassword, 0, "no usable password store"};
        }
        ErrorSlot error;
        // Without SECRET_SEARCH_ALL the search yields at most the first matching item.
        // LOAD_SECRETS fetches its secret in the same call, so secret_item_get_secret below has
        // it.
        ItemList found(search(*store, item.service, &item.account, SECRET_SEARCH_LOAD_SECRETS, error));
        // A null list with no error means no item matched.
        if (found == nullptr) {
            if (error.failed()) {
                return unhandled(error);
            }
            return KeychainError{KeychainErrorKind::noPassword, 0, "no item for that account"};
        }
        SecretValuePtr value(secret_item_get_secret(static_cast<SecretItem*>(found->data)));
        gsize length = 0;
        const gchar* bytes = value == nullptr ? nullptr : secret_value_get(value.get(), &length);
        // The check is bounded by length rather than by a terminator, and the view below takes
        // exactly length bytes; a missing secret fails the same way as bytes that are not UTF-8.
        if (bytes == nullptr || !g_utf8_validate_len(bytes, length, nullptr)) {
            return KeychainError{KeychainErrorKind::unexpectedPasswordData, 0, "the item holds no UTF-8 text"};
        }
        return SecretString(std::string_view(bytes, length));
    }

    KeychainResult<void> savePassword(const KeychainPasswordItem& item, const SecretString& password) override
    {
        std::lock_guard lock(m_mutex);
        std::optional<OpenStore> store = open();
        if (!store) {
            return unavailable();
        }
        ErrorSlot error;
        // No secrets are loaded: only whether an item exists matters, which decides between
        // replacing its secret and creating a new item.
        ItemList found(search(*store, item.service, &item.account, SECRET_SEARCH_NONE, error));
        if (found == nullptr && error.failed()) {
            return unhandled(error);
        }
        // The size is passed explicitly, so the value holds exactly the password's bytes and needs
        // no terminator.
        SecretValuePtr value(secret_value_new(password.view().data(), static_cast<gssize>(password.size()),
                                              "text/plain"));
        if (found != nullptr) {
            if (!secret_item_set_secret_sync(static_cast<SecretItem*>(found->data), value.get(), nullptr,
                                             error.out())) {
                return unhandled(error);
            }
            return {};
        }
        HashTablePtr attributes = attributesOf(item.service, &item.account);
        // Example: service "vantrel" and account "user1" give the label "vantrel (user1)".
        const std::string label = fmt::format("{} ({})", item.service, item.account);
        // A null schema leaves the item with just the two attributes given; with
        // SECRET_ITEM_CREATE_NONE it is the search above, not this call, that decides between
        // updating and creating.
        GObjectPtr<SecretItem> created(secret_item_create_sync(store->collection.get(), nullptr, attributes.get(),
                                                               label.c_str(), value.get(), SECRET_ITEM_CREATE_NONE,
                                                               nullptr, error.out()));
        if (created == nullptr) {
            return unhandled(error);
        }
        return {};
    }

    KeychainResult<void> renameAccount(KeychainPasswordItem& item, const std::string& newAccount) override
    {
        std::lock_guard lock(m_mutex);
        std::optional<OpenStore> store = open();
        // Without a usable store, or with no change, only the caller's item is renamed, and the
        // call succeeds.
        if (!store || newAccount == item.account) {
            item.account = newAccount;
            return {};
        }
        ErrorSlot takenError;
        // The target account is checked first, so a rename never leaves two items under one
        // account; a null list with an error is told apart from a simple miss.
        ItemList taken(search(*store, item.service, &newAccount, SECRET_SEARCH_NONE, takenError));
        if (taken != nullptr) {
            return KeychainError{KeychainErrorKind::unhandledError, KeychainError::kStatusDuplicateItem,
                                 "another item has that account already"};
        }
        if (takenError.failed()) {
            return unhandled(takenError);
        }
        ErrorSlot error;
        ItemList found(search(*store, item.service, &item.account, SECRET_SEARCH_NONE, error));
        if (found == nullptr && error.failed()) {
            return unhandled(error);
        }
        if (found != nullptr) {
            auto* existing = static_cast<SecretItem*>(found->data);
            // The item's other attributes stay as they are; only the account changes.
            HashTablePtr attributes(secret_item_get_attributes(existing));
            g_hash_table_replace(attributes.get(), g_strdup(kAccountAttribute), g_strdup(newAccount.c_str()));
            if (!secret_item_set_attributes_sync(existing, nullptr, attributes.get(), nullptr, error.out())) {
                return unhandled(error);
            }
        }
        // With no stored item under the old account, the caller's item is still renamed, so a
        // later save creates the item under the new account.
        item.account = newAccount;
        return {};
    }

    KeychainResult<void> deleteItem(const KeychainPasswordItem& item) override
    {
        std::lock_guard lock(m_mutex);
        std::optional<OpenStore> store = open();
        // With no usable store there is nothing to delete, so this counts as success.
        if (!store) {
            return {};
        }
        ErrorSlot error;
        // SEARCH_ALL finds every item with this service and account, so duplicates are removed
        // too; the loop stops at the first failed delete and leaves the rest.
        ItemList found(search(*store, item.service, &item.account, SECRET_SEARCH_ALL, error));
        if (found == nullptr && error.failed()) {
            return unhandled(error);
        }
        for (GList* entry = found.get(); entry != nullptr; entry = entry->next) {
            if (!secret_item_delete_sync(static_cast<SecretItem*>(entry->data), nullptr, error.out())) {
                return unhandled(error);
            }
        }
        return {};
    }

    KeychainResult<std::vector<KeychainPasswordItem>> passwordItemsForService(const std::string& service) override
    {
        std::lock_guard lock(m_mutex);
        std::vector<KeychainPasswordItem> items;
        std::optional<OpenStore> store = open();
        if (!store) {
            return items;
        }
        ErrorSlot error;
        // A null account limits the search to the service attribute, so every account of the
        // service is listed.
        ItemList found(search(*store, service, nullptr, SECRET_SEARCH_ALL, error));
        if (found == nullptr && error.failed()) {
            return unhandled(error);
        }
        for (GList* entry = found.get(); entry != nullptr; entry = entry->next) {
            HashTablePtr attributes(secret_item_get_attributes(static_cast<SecretItem*>(entry->data)));
            const auto* account = static_cast<const char*>(g_hash_table_lookup(attributes.get(), kAccountAttribute));
            // One item without an account fails the whole listing instead of being skipped.
            if (account == nullptr) {
                return KeychainError{KeychainErrorKind::unexpectedItemData, 0, "a listed item has no account"};
            }
            items.push_back({service, account});
        }
        return items;
    }

private:
    /** Items of the default keyring with these attributes (only the service, when account is null). */
    static GList* search(OpenStore& store, const std::string& service, const std::string* account,
                         SecretSearchFlags flags, ErrorSlot& error)
    {
        HashTablePtr attributes = attributesOf(service, account);
        return secret_collection_search_sync(store.collection.get(), nullptr, attributes.get(), flags, nullptr,
                                             error.out());
    }

    /** The store for one operation, or nothing (logged) when it cannot be used. */
    std::optional<OpenStore> open()
    {
        OpenStore store;
        ErrorSlot error;
        // The bus, service and keyring are opened anew on each call, so a keyring unlocked or a
        // service started since the last call is used at once.
        GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
        if (bus == nullptr) {
            reportUnavailable("cannot reach the session message bus: " + error.message());
            return std::nullopt;
        }
        // The connection is GLib's shared one, which would otherwise end the process when the bus goes away.
        g_dbus_connection_set_exit_on_close(bus.get(), FALSE);
        store.service.reset(secret_service_open_sync(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, nullptr,
                                                     error.out()));
        if (store.service == nullptr) {
            reportUnavailable("no Secret Service answers: " + error.message());
            return std::nullopt;
        }
        store.collection.reset(secret_collection_for_alias_sync(store.service.get(), SECRET_COLLECTION_DEFAULT,
                                                                SECRET_COLLECTION_NONE, nullptr, error.out()));
        if (store.collection == nullptr) {
            // The alias lookup can return no collection without an error when no default keyring
            // exists, which gives the second message.
            reportUnavailable(error.failed() ? "no Secret Service answers: " + error.message()
                                             : std::string("the Secret Service has no default keyring"));
            return std::nullopt;
        }
        // Unlocking would put up the keyring's own prompt; a locked keyring is left alone.
        if (secret_collection_get_locked(store.collection.get())) {
            reportUnavailable("the default keyring is locked");
            return std::nullopt;
        }
        // Forgetting the last reason makes the next failure log again, even with the same reason
        // as before.
        m_reportedUnavailability.reset();
        return store;
    }

    void reportUnavailable(const std::string& reason)
    {
        // Example: three calls in a row with the keyring locked log one line; a success in
        // between, or a different reason, lets the next failure log.
        if (m_reportedUnavailability != reason) {
            logFormat("saved accounts are off: {}", reason);
            m_reportedUnavailability = reason;
        }
    }

    std::mutex m_mutex; // one operation at a time
    std::optional<std::string> m_reportedUnavailability; // guarded by m_mutex: the reason last logged
};

} // namespace

// Each call makes an independent keychain with its own mutex, so two of them do not serialize
// against each other.
std::unique_ptr<Keychain> makeSecretServiceKeychain()
{
    return std::make_unique<SecretServiceKeychain>();
}

} // namespace vantrel::platform
