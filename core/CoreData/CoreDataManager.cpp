#include "core/CoreData/CoreDataManager.h"

#include "core/CoreData/ManagedObjectContext.h"
#include "core/CoreData/StoreError.h"
#include "core/CoreData/StoreSchema.h"
#include "core/dispatch/MainQueue.h"

#include "platform/Paths.h"

#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

namespace vantrel {
namespace {

/** Ends a retired main context on the main queue, after whatever task still uses it. */
void retireOnMainQueue(std::unique_ptr<ManagedObjectContext> context)
{
    if (context == nullptr) {
        return;
    }
    // Without a main queue nothing else can be using it: the task, and the context with it, end here.
    MainQueue::postIfInstalled([retired = std::shared_ptr<ManagedObjectContext>(std::move(context))] {});
}

} // namespace

CoreDataManager::CoreDataManager(std::filesystem::path documentsDirectory, std::chrono::milliseconds busyTimeout)
    : m_directory(std::move(documentsDirectory))
    , m_busyTimeout(busyTimeout)
    , m_didSave(NotificationCenter::defaultCenter().addObserver(
          nManagedObjectContextDidSave, [this](const Notification& didSave) { mergeChanges(didSave); }))
{
}

CoreDataManager::~CoreDataManager() = default;

CoreDataManager& CoreDataManager::instance()
{
    static CoreDataManager manager(platform::paths::documentsDirectory());
    return manager;
}

std::filesystem::path CoreDataManager::storeFile() const
{
    return m_directory / DB_NAME;
}

ManagedObjectContext& CoreDataManager::managedObjectContext()
{
    std::lock_guard lock(m_mutex);
    auto coordinator = coordinatorLocked();
    if (m_mainContext != nullptr && m_mainContext->persistentStoreCoordinator() != coordinator) {
        retireOnMainQueue(std::move(m_mainContext)); // bound to a damaged store that was just replaced
    }
    if (m_mainContext == nullptr) {
        m_mainContext = std::make_unique<ManagedObjectContext>(std::move(coordinator));
    }
    return *m_mainContext;
}

std::shared_ptr<PersistentStoreCoordinator> CoreDataManager::persistentStoreCoordinator()
{
    std::lock_guard lock(m_mutex);
    return coordinatorLocked();
}

std::shared_ptr<PersistentStoreCoordinator> CoreDataManager::coordinatorLocked()
{
    if (m_coordinator == nullptr) {
        m_coordinator = newCoordinator();
    } else if (const std::optional<Error> damage = m_coordinator->damage()) {
        // The cache can be fetched again: a damaged file is dropped rather than left failing every use.
        logUnresolved(storeError(StoreErrorCode::damaged,
                                 "The device store is damaged; it is deleted and made anew: " + storeFile().string(),
                                 *damage));
        m_coordinator->removeStore();
        m_coordinator = recreatedCoordinator();
    }
    return m_coordinator;
}

std::shared_ptr<PersistentStoreCoordinator> CoreDataManager::newCoordinator() const
{
    std::error_code folderError;
    std::filesystem::create_directories(m_directory, folderError);
    if (folderError) {
        logUnresolved(storeError(StoreErrorCode::cannotOpen, "The documents folder cannot be made",
                                 Error {"filesystem", folderError.value(), folderError.message(), nullptr}));
        return std::make_shared<PersistentStoreCoordinator>(std::nullopt, StoreStatus::unavailable, m_busyTimeout);
    }
    const std::filesystem::path file = storeFile();
    auto prepared = StoreSchema::prepareStore(file, m_busyTimeout);
    if (prepared) {
        return std::make_shared<PersistentStoreCoordinator>(file, StoreStatus::opened, m_busyTimeout);
    }
    if (isBusy(prepared.error())) {
        // Another program is using the file: it is sound, and deleting it would lose what that program writes.
        logUnresolved(storeError(StoreErrorCode::busy,
                                 "The device store stays locked by another program; it is kept, unused in this run",
                                 prepared.error()));
        return std::make_shared<PersistentStoreCoordinator>(std::nullopt, StoreStatus::busy, m_busyTimeout);
    }
    logUnresolved(prepared.error());
    std::error_code ignored;
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ignored))) {
        return std::make_shared<PersistentStoreCoordinator>(std::nullopt, StoreStatus::unavailable, m_busyTimeout);
    }
    return recreatedCoordinator();
}

std::shared_ptr<PersistentStoreCoordinator> CoreDataManager::recreatedCoordinator() const
{
    const std::filesystem::path file = storeFile();
    if (!PersistentStoreCoordinator::destroyPersistentStore(file)) {
        logUnresolved(
            storeError(StoreErrorCode::cannotOpen, "The damaged device store cannot be deleted: " + file.string()));
        return std::make_shared<PersistentStoreCoordinator>(std::nullopt, StoreStatus::undeletable, m_busyTimeout);
    }
    auto prepared = StoreSchema::prepareStore(file, m_busyTimeout);
    if (!prepared) {
        logUnresolved(prepared.error());
        return std::make_shared<PersistentStoreCoordinator>(std::nullopt, StoreStatus::unavailable, m_busyTimeout);
    }
    return std::make_shared<PersistentStoreCoordinator>(file, StoreStatus::recreated, m_busyTimeout);
}

void CoreDataManager::saveContext(ManagedObjectContext& context)
{
    if (!context.hasChanges()) {
        return;
    }
    if (auto saved = context.save(); !saved) {
        logUnresolved(saved.error());
    }
}

void CoreDataManager::clearAllData()
{
    std::unique_ptr<ManagedObjectContext> retired;
    {
        // Held throughout, so no new coordinator can open the old file between closing and deleting it.
        std::lock_guard lock(m_mutex);
        if (m_coordinator != nullptr) {
            m_coordinator->removeStore();
        }
        (void)PersistentStoreCoordinator::destroyPersistentStore(storeFile());
        m_coordinator.reset();
        retired = std::move(m_mainContext);
    }
    retireOnMainQueue(std::move(retired));
}

void CoreDataManager::mergeChanges(const Notification& didSave)
{
    const auto* sender = std::get_if<const void*>(&didSave.object);
    if (sender == nullptr) {
        return;
    }
    // Only the identity of the sender is used: it is alive while its announcement is delivered.
    const auto* context = static_cast<const ManagedObjectContext*>(*sender);
    {
        std::lock_guard lock(m_mutex);
        if (m_coordinator == nullptr || context->persistentStoreCoordinator() != m_coordinator
            || context == m_mainContext.get()) {
            return;
        }
    }
    MainQueue::postIfInstalled([this, lifetime = std::weak_ptr<const bool>(m_lifetime), didSave] {
        if (lifetime.lock()) {
            updateMainContext(didSave);
        }
    });
}

void CoreDataManager::updateMainContext(const Notification& /*didSave*/)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_mainContext != nullptr && m_mainContext->thread() != std::this_thread::get_id()) {
            throw std::logic_error("updateMainContext runs on the main queue's thread only");
        }
    }
    // Nothing to drop: the main context keeps no rows and its connection reads the latest saved state.
    NotificationCenter::defaultCenter().post(nMainContextDidMerge, static_cast<const void*>(this));
}

} // namespace vantrel
