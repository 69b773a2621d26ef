/*
 * Gives each context its own connection to the coordinator's store file and runs every read,
 * change, save and rollback of the device table under the coordinator's store lock held shared, so
 * removeStore, which holds it exclusively, can close a connection only between operations. A
 * context enters the coordinator's list when it is made and leaves it when it is destroyed. The
 * first change runs BEGIN IMMEDIATE, save commits and then posts nManagedObjectContextDidSave, and
 * rollback drops the transaction. Any failure that isDamage recognises is passed to the
 * coordinator.
 */
#include "core/CoreData/ManagedObjectContext.h"

#include "core/CoreData/DeviceTable.h"
#include "core/CoreData/PersistentStoreCoordinator.h"
#include "core/CoreData/StoreConnection.h"
#include "core/CoreData/StoreError.h"
#include "core/dispatch/NotificationCenter.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <utility>

namespace vantrel {

struct ManagedObjectContext::OpenStore {
    // Declared first so that it is closed after the statements below are finalized.
    std::unique_ptr<StoreConnection> connection;
    SqliteStatement begin;
    SqliteStatement commit;
    SqliteStatement rollback;
    DeviceTable devices;

    // Either every statement and the device table come out prepared, or the open fails as a whole.
    static Result<std::unique_ptr<OpenStore>> open(const std::filesystem::path& file,
                                                   std::chrono::milliseconds busyTimeout)
    {
        auto connection = StoreConnection::open(file, busyTimeout);
        if (!connection) {
            return connection.error();
        }
        // BEGIN IMMEDIATE takes the file's write lock when the transaction starts, so a change
        // that cannot get it fails at begin, after the busy timeout.
        auto begin = connection.value()->prepare("BEGIN IMMEDIATE");
        auto commit = connection.value()->prepare("COMMIT");
        auto rollback = connection.value()->prepare("ROLLBACK");
        auto devices = DeviceTable::prepare(*connection.value());
        // All four are prepared before any is checked. The first failure in the order begin,
        // commit, rollback, devices is returned, and the pieces already made are destroyed with
        // the locals.
        for (const Error* error : {begin ? nullptr : &begin.error(), commit ? nullptr : &commit.error(),
                                   rollback ? nullptr : &rollback.error(), devices ? nullptr : &devices.error()}) {
            if (error != nullptr) {
                return *error;
            }
        }
        return std::unique_ptr<OpenStore>(new OpenStore {std::move(connection).value(), std::move(begin).value(),
                                                         std::move(commit).value(), std::move(rollback).value(),
                                                         std::move(devices).value()});
    }
};

namespace {

Error noStoreError()
{
    return storeError(StoreErrorCode::noStore, "The device store is not available");
}

} // namespace

ManagedObjectContext::ManagedObjectContext(std::shared_ptr<PersistentStoreCoordinator> coordinator)
    : m_coordinator(std::move(coordinator))
    , m_thread(std::this_thread::get_id())
{
    // Opening under the registry lock: a removeStore cannot slip between seeing the file and connecting to it
    // (which would make the file anew behind the coordinator's back).
    std::lock_guard lock(m_coordinator->m_contextsMutex);
    // Without a store file the context is still registered but holds no store, so every operation
    // reports noStore.
    if (m_coordinator->m_storeFile) {
        auto opened = OpenStore::open(*m_coordinator->m_storeFile, m_coordinator->busyTimeout());
        if (opened) {
            m_store = std::move(opened).value();
        } else {
            // A failed open is logged and checked for damage, and it leaves m_store null; the
            // constructor itself never fails.
            logUnresolved(storeError(StoreErrorCode::cannotOpen, "The device store cannot be opened", opened.error()));
            noteDamage(opened.error());
        }
    }
    // Registered even without a store, so removeStore and the destructor always find it in the
    // list.
    m_coordinator->m_contexts.push_back(this);
}

ManagedObjectContext::~ManagedObjectContext()
{
    {
        std::lock_guard lock(m_coordinator->m_contextsMutex);
        auto& contexts = m_coordinator->m_contexts;
        // Erase-remove takes out every entry for this context.
        contexts.erase(std::remove(contexts.begin(), contexts.end(), this), contexts.end());
    }
    // No longer registered, so nothing else touches the store: closing it rolls back unsaved changes.
    m_store.reset();
}

void ManagedObjectContext::detachStore()
{
    // Takes no lock of its own: removeStore calls it while holding the store lock exclusively and
    // the contexts mutex.
    m_store.reset();
}

bool ManagedObjectContext::hasStore() const
{
    // The shared lock keeps a concurrent removeStore from resetting m_store during the check.
    std::shared_lock lock(m_coordinator->m_storeLock);
    return m_store != nullptr;
}

bool ManagedObjectContext::hasChanges() const
{
    std::shared_lock lock(m_coordinator->m_storeLock);
    // Unsaved changes are exactly an open transaction: change opens one, and commit or rollback
    // ends it.
    return m_store != nullptr && m_store->connection->inTransaction();
}

Result<void> ManagedObjectContext::save()
{
    {
        std::shared_lock lock(m_coordinator->m_storeLock);
        if (m_store == nullptr) {
            return noStoreError();
        }
        // With nothing to commit, save succeeds and posts no notification.
        if (!m_store->connection->inTransaction()) {
            return {};
        }
        if (auto committed = m_store->commit.run(); !committed) {
            // Damage is reported before the failure is wrapped in a save error.
            noteDamage(committed.error());
            return storeError(StoreErrorCode::save, "The device store could not be saved", committed.error());
        }
    }
    // Announced without the store lock: an observer may use the store.
    NotificationCenter::defaultCenter().post(nManagedObjectContextDidSave, static_cast<const void*>(this));
    return {};
}

void ManagedObjectContext::rollback()
{
    std::shared_lock lock(m_coordinator->m_storeLock);
    // The rollback's own outcome is ignored; without a transaction there is nothing to drop.
    if (m_store != nullptr && m_store->connection->inTransaction()) {
        (void)m_store->rollback.run();
    }
}

Result<void> ManagedObjectContext::read(const Step& step)
{
    std::shared_lock lock(m_coordinator->m_storeLock);
    if (m_store == nullptr) {
        return noStoreError();
    }
    // A read opens no transaction, so it sees the latest saved state, or the context's own open
    // transaction if it has one.
    auto outcome = step(m_store->devices);
    if (!outcome) {
        noteDamage(outcome.error());
    }
    return outcome;
}

Result<void> ManagedObjectContext::change(const Step& step)
{
    std::shared_lock lock(m_coordinator->m_storeLock);
    if (m_store == nullptr) {
        return noStoreError();
    }
    // Only the first change runs BEGIN; later changes join the same transaction until save or
    // rollback.
    if (!m_store->connection->inTransaction()) {
        if (auto begun = m_store->begin.run(); !begun) {
            noteDamage(begun.error());
            return storeError(StoreErrorCode::statement, "The device store cannot be changed now", begun.error());
        }
    }
    // A failed step is not rolled back here; the transaction stays open for the caller to save or
    // drop.
    auto outcome = step(m_store->devices);
    if (!outcome) {
        noteDamage(outcome.error());
    }
    return outcome;
}

void ManagedObjectContext::noteDamage(const Error& failure) const
{
    // Only failures that show the file damaged reach the coordinator; other failures are only
    // returned.
    if (isDamage(failure)) {
        m_coordinator->reportDamage(failure);
    }
}

} // namespace vantrel
