/*
 * Keeps password items in memory as a vector of entries, guarded by one mutex that every public
 * operation takes. An item is identified by its service and account together, so saving again
 * overwrites the stored password instead of adding an entry. Deleting a missing item succeeds. The
 * public optional error fields let a test make reading, saving, deleting or listing return that
 * error before anything else is looked at.
 */
#pragma once

#include "platform/Keychain.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

/**
 * A password store in memory with the same rules as the real one (one item per service and account, exact
 * matches, missing items count as deleted or renamed). Each operation can be made to fail with a given error.
 * Thread-safe.
 */
class FakeKeychain final : public platform::Keychain {
public:
    using Item = platform::KeychainPasswordItem;
    template <class T>
    using Result = platform::KeychainResult<T>;

    Result<platform::SecretString> readPassword(const Item& item) override
    {
        std::lock_guard lock(m_mutex);
        if (readError) {
            return *readError;
        }
        // Lookup compares service and account exactly, with no pattern matching.
        const auto found = find(item);
        if (found == m_entries.end()) {
            return platform::KeychainError{platform::KeychainErrorKind::noPassword, 0, "no such item"};
        }
        return found->password;
    }

    Result<void> savePassword(const Item& item, const platform::SecretString& password) override
    {
        std::lock_guard lock(m_mutex);
        if (saveError) {
            return *saveError;
        }
        const auto found = find(item);
        if (found != m_entries.end()) {
            found->password = password;
        } else {
            m_entries.push_back({item, password});
        }
        return {};
    }

    Result<void> renameAccount(Item& item, const std::string& newAccount) override
    {
        std::lock_guard lock(m_mutex);
        // Renaming onto an account already used under the same service fails with the
        // duplicate-item status. Renaming to the current account passes this check.
        if (find({item.service, newAccount}) != m_entries.end() && newAccount != item.account) {
            return platform::KeychainError{platform::KeychainErrorKind::unhandledError,
                                           platform::KeychainError::kStatusDuplicateItem, "taken"};
        }
        const auto found = find(item);
        if (found != m_entries.end()) {
            found->item.account = newAccount;
        }
        // The caller's item takes the new account even when nothing was stored under the old one,
        // and the call still succeeds.
        item.account = newAccount;
        return {};
    }

    Result<void> deleteItem(const Item& item) override
    {
        std::lock_guard lock(m_mutex);
        if (deleteError) {
            return *deleteError;
        }
        // Removes every matching entry. The save logic keeps at most one, and zero matches is not
        // an error.
        std::erase_if(m_entries, [&item](const Entry& entry) { return matches(entry.item, item); });
        return {};
    }

    // Returns the items in the order they were first saved, because renames and overwrites change
    // entries where they stand.
    Result<std::vector<Item>> passwordItemsForService(const std::string& service) override
    {
        std::lock_guard lock(m_mutex);
        if (listError) {
            return *listError;
        }
        std::vector<Item> items;
        for (const Entry& entry : m_entries) {
            if (entry.item.service == service) {
                items.push_back(entry.item);
            }
        }
        return items;
    }

    // Set before the operations run; each makes its operation fail while set.
    std::optional<platform::KeychainError> readError;
    std::optional<platform::KeychainError> saveError;
    std::optional<platform::KeychainError> deleteError;
    std::optional<platform::KeychainError> listError;

private:
    struct Entry {
        Item item;
        platform::SecretString password;
    };

    static bool matches(const Item& left, const Item& right)
    {
        return left.service == right.service && left.account == right.account;
    }

    std::vector<Entry>::iterator find(const Item& item)
    {
        return std::find_if(m_entries.begin(), m_entries.end(),
                            [&item](const Entry& entry) { return matches(entry.item, item); });
    }

    std::mutex m_mutex;
    std::vector<Entry> m_entries; // guarded by m_mutex, in the order of saving
};

} // namespace vantrel::testing
