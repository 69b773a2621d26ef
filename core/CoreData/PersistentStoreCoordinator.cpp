/*
 * Holds the store file, the status of its opening and the first reported damage, and keeps the
 * list of live contexts. removeStore takes the store lock exclusively before the contexts mutex,
 * the same order contexts use, so it waits for running operations before it closes every
 * connection.
 */
#include "core/CoreData/PersistentStoreCoordinator.h"

#include "core/CoreData/ManagedObjectContext.h"

#include <system_error>
#include <utility>

namespace vantrel {

PersistentStoreCoordinator::PersistentStoreCoordinator(std::optional<std::filesystem::path> storeFile,
                                                       StoreStatus status, std::chrono::milliseconds busyTimeout)
    : m_status(status)
    , m_busyTimeout(busyTimeout)
    , m_storeFile(std::move(storeFile))
{
}

void PersistentStoreCoordinator::reportDamage(const Error& failure)
{
    std::lock_guard lock(m_damageMutex);
    // Later reports are dropped, so the first damage is the one kept.
    if (!m_damage) {
        m_damage = failure;
    }
}

std::optional<Error> PersistentStoreCoordinator::damage() const
{
    std::lock_guard lock(m_damageMutex);
    return m_damage;
}

bool PersistentStoreCoordinator::hasStore() const
{
    std::lock_guard lock(m_contextsMutex);
    return m_storeFile.has_value();
}

void PersistentStoreCoordinator::removeStore()
{
    std::unique_lock storeLock(m_storeLock);
    std::lock_guard lock(m_contextsMutex);
    for (ManagedObjectContext* context : m_contexts) {
        context->detachStore();
    }
    // Contexts made after this find no file and have no store.
    m_storeFile.reset();
}

bool PersistentStoreCoordinator::destroyPersistentStore(const std::filesystem::path& storeFile)
{
    std::error_code error;
    // A file that is already missing sets no error, so it counts as gone and the result is true.
    std::filesystem::remove(storeFile, error);
    if (error) {
        return false;
    }
    // The log and the shared memory belong to the file just removed; a new store must not find them.
    std::error_code ignored;
    // Failures here are ignored and do not change the result.
    std::filesystem::remove(storeFile.string() + "-wal", ignored);
    std::filesystem::remove(storeFile.string() + "-shm", ignored);
    return true;
}

} // namespace vantrel
