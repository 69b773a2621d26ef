#pragma once

#include "core/CoreData/StoreConnection.h"
#include "core/base/Error.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <vector>

namespace vantrel {

class ManagedObjectContext;

/** How the store came to be (or not to be) when its coordinator was made. */
enum class StoreStatus {
    opened, ///< the file opened as it was: new, current, or migrated from an older build
    recreated, ///< the file could not be opened, so it was deleted and made anew, empty
    unavailable, ///< no store: the file could not be made (folder missing or not writable) and none was there
    undeletable, ///< no store: the file could not be opened nor deleted; the user should be told
    busy, ///< no store: another program kept the file locked for longer than the wait; the file is left as it is
};

/**
 * The store file that contexts are bound to, or no store. Every context bound here opens its own connection to
 * the file; the coordinator keeps the list of them so that removeStore can close them all before the file goes.
 *
 * A context that finds the file damaged reports it here (reportDamage); the owner of the coordinator then replaces
 * the store (CoreDataManager does so on the next use of its coordinator).
 *
 * Thread-safety: contexts on any thread may be bound and used at once. Each context operation holds the store
 * lock shared; removeStore holds it exclusively, so it waits for running operations and no operation sees a
 * connection half closed.
 */
class PersistentStoreCoordinator {
public:
    /**
     * A coordinator of the store at storeFile, or without a store (nothing), with the status of its opening. Its
     * contexts wait up to busyTimeout for a lock that another connection holds.
     */
    PersistentStoreCoordinator(std::optional<std::filesystem::path> storeFile, StoreStatus status,
                               std::chrono::milliseconds busyTimeout = StoreConnection::kBusyTimeout);
    PersistentStoreCoordinator(const PersistentStoreCoordinator&) = delete;
    PersistentStoreCoordinator& operator=(const PersistentStoreCoordinator&) = delete;

    StoreStatus status() const { return m_status; }
    std::chrono::milliseconds busyTimeout() const { return m_busyTimeout; }

    /** Records that a context found the file damaged (the first such failure is kept). */
    void reportDamage(const Error& failure);

    /** The first damage a context reported, if any. */
    std::optional<Error> damage() const;

    /** Whether the coordinator has a store (false without one from the start, and after removeStore). */
    bool hasStore() const;

    /**
     * Closes every bound context's connection (their unsaved changes are lost) and forgets the store; contexts
     * bound later have no store either. The file stays: deleting it is the caller's next step.
     */
    void removeStore();

    /** Deletes a store file with its write-ahead log and shared-memory files; true when the store file is gone. */
    static bool destroyPersistentStore(const std::filesystem::path& storeFile);

private:
    friend class ManagedObjectContext;

    const StoreStatus m_status;
    const std::chrono::milliseconds m_busyTimeout;
    mutable std::mutex m_damageMutex; // guards m_damage; taken last
    std::optional<Error> m_damage;
    mutable std::shared_mutex m_storeLock; // shared: one context operation; exclusive: removeStore
    mutable std::mutex m_contextsMutex; // guards m_storeFile and m_contexts; taken after m_storeLock
    std::optional<std::filesystem::path> m_storeFile;
    std::vector<ManagedObjectContext*> m_contexts; // not owned: each context registers itself while it lives
};

} // namespace vantrel
