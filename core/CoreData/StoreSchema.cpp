/*
 * Brings a store file to the current layout by running SQL scripts, one per version step.
 * readableVersion accepts only a known version, or version 0 on an empty file. migrate checks
 * without a lock, then takes the write lock, re-reads and runs the missing steps in one
 * transaction. prepareStore opens the file, enables the write-ahead log, migrates and then proves
 * the table by preparing the device statements.
 */
#include "core/CoreData/StoreSchema.h"

#include "core/CoreData/DeviceTable.h"
#include "core/CoreData/StoreConnection.h"
#include "core/CoreData/StoreError.h"

#include <array>
#include <string>

namespace vantrel {
namespace {

// kSteps[v] takes a store from version v to v + 1 and records the new version.
constexpr std::array<const char*, StoreSchema::kCurrentVersion> kSteps {
    // Numbers keep their kind (integer or floating point) as sent, so their columns declare no type.
    "CREATE TABLE LocalRESTShellDevice ("
    " id INTEGER PRIMARY KEY,"
    " agent_version TEXT,"
    " device_description TEXT,"
    " created_time TEXT,"
    " disk_capacity,"
    " disk_used,"
    " machine_type TEXT,"
    " machine_type_display TEXT,"
    " machine_type_short_display TEXT,"
    " name TEXT,"
    " online INTEGER,"
    " online_state INTEGER,"
    " operating_system TEXT,"
    " ports_url TEXT,"
    " processor_speed,"
    " ram_capacity,"
    " reboot_url TEXT,"
    " uname TEXT,"
    " url TEXT,"
    " serial TEXT,"
    " wormhole_slug TEXT,"
    " diagnostics_permitted INTEGER,"
    " tools_permitted INTEGER,"
    " wormhole_enabled INTEGER,"
    " upgrade_agent TEXT,"
    " port_forwarding_ports TEXT,"
    " entity_index INTEGER,"
    " forwarding_permitted INTEGER);"
    "PRAGMA user_version = 1;",

    "ALTER TABLE LocalRESTShellDevice ADD COLUMN search_name TEXT;"
    "ALTER TABLE LocalRESTShellDevice ADD COLUMN search_description TEXT;"
    "UPDATE LocalRESTShellDevice SET search_name = fold_for_search(name),"
    " search_description = fold_for_search(device_description);"
    "CREATE INDEX LocalRESTShellDevice_serial ON LocalRESTShellDevice (serial);"
    // Ordered like the lists and narrow enough that a search scans it instead of the rows.
    "CREATE INDEX LocalRESTShellDevice_search"
    " ON LocalRESTShellDevice (entity_index, search_name, search_description);"
    "PRAGMA user_version = 2;",

    "UPDATE LocalRESTShellDevice SET search_name = fold_for_search(name),"
    " search_description = fold_for_search(device_description);"
    "PRAGMA user_version = 3;",
};

// Yields a version from 0 to kCurrentVersion, or a cannotOpen or wrongSchema error.
Result<std::int64_t> readableVersion(StoreConnection& connection)
{
    auto version = connection.queryInteger("PRAGMA user_version");
    if (!version) {
        return storeError(StoreErrorCode::cannotOpen, "The device store cannot be read", version.error());
    }
    // For example, a user_version of 4, or any negative value, is rejected before any step could
    // run.
    if (version.value() > StoreSchema::kCurrentVersion || version.value() < 0) {
        return storeError(StoreErrorCode::wrongSchema, "The device store was written by a newer version");
    }
    // SQLite's user_version defaults to 0, so a newly created file and a database of another
    // program both read 0. Counting its schema objects tells them apart: only a file with none is
    // taken as a new store.
    if (version.value() == 0) {
        auto objects = connection.queryInteger("SELECT count(*) FROM sqlite_master");
        if (!objects) {
            return storeError(StoreErrorCode::cannotOpen, "The device store cannot be read", objects.error());
        }
        if (objects.value() != 0) {
            return storeError(StoreErrorCode::wrongSchema, "The file is not a device store");
        }
    }
    return version;
}

Result<void> runSteps(StoreConnection& connection)
{
    // Read again inside the write transaction: another program may have migrated the file meanwhile.
    auto version = readableVersion(connection);
    if (!version) {
        return version.error();
    }
    // For example, a store at version 1 runs kSteps[1] and then kSteps[2], ending at 3. A store
    // already at 3 runs none, which is what a second program finds after another has migrated.
    for (std::int64_t from = version.value(); from < StoreSchema::kCurrentVersion; ++from) {
        if (auto stepped = connection.execute(kSteps[static_cast<std::size_t>(from)]); !stepped) {
            // The message names the version the failed step was to reach, from + 1.
            return storeError(StoreErrorCode::migration,
                              "The device store cannot be brought up to version " + std::to_string(from + 1),
                              stepped.error());
        }
    }
    return {};
}

} // namespace

Result<void> StoreSchema::migrate(StoreConnection& connection)
{
    auto version = readableVersion(connection);
    if (!version) {
        return version.error();
    }
    // A current store is left without taking the write lock.
    if (version.value() == kCurrentVersion) {
        return {};
    }
    // IMMEDIATE takes the write lock at once, so a second migrating connection waits up to its
    // busy timeout here rather than failing midway through a step.
    if (auto begun = connection.execute("BEGIN IMMEDIATE"); !begun) {
        return storeError(StoreErrorCode::migration, "The device store cannot be locked for an update", begun.error());
    }
    auto migrated = runSteps(connection);
    if (!migrated) {
        (void)connection.execute("ROLLBACK");
        return migrated;
    }
    // A failed COMMIT may leave the transaction open, so it is rolled back before returning.
    if (auto committed = connection.execute("COMMIT"); !committed) {
        (void)connection.execute("ROLLBACK");
        return storeError(StoreErrorCode::migration, "The updated device store cannot be saved", committed.error());
    }
    return {};
}

Result<void> StoreSchema::prepareStore(const std::filesystem::path& file, std::chrono::milliseconds busyTimeout)
{
    auto connection = StoreConnection::open(file, busyTimeout);
    if (!connection) {
        return storeError(StoreErrorCode::cannotOpen, "The device store cannot be opened", connection.error());
    }
    // Setting the journal mode is the first statement that reads the file. A damaged file or a
    // non-database can therefore fail here, as cannotOpen, before any migration starts.
    if (auto logged = connection.value()->execute("PRAGMA journal_mode = WAL"); !logged) {
        return storeError(StoreErrorCode::cannotOpen, "The device store cannot be read", logged.error());
    }
    if (auto migrated = migrate(*connection.value()); !migrated) {
        return migrated;
    }
    // A table that exists but lacks what the statements need is reported as wrongSchema, with the
    // preparation failure as its cause.
    if (auto table = DeviceTable::prepare(*connection.value()); !table) {
        return storeError(StoreErrorCode::wrongSchema, "The device store does not have the expected table",
                          table.error());
    }
    // The connection closes as it goes out of scope.
    return {};
}

} // namespace vantrel
