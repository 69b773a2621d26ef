/*
 * Checks how the device cache deals with whatever it finds on disk before its first use. Stores
 * written by older layouts are migrated in place. Files that are not usable stores are replaced. A
 * store locked by another process is waited for and left alone. Damage found after opening leads
 * to a new store. An unusable location leaves the cache working empty. Each test builds the file
 * state with raw SQLite or filesystem calls, then judges the result by the rows the device model
 * returns, the coordinator's status and the captured log lines. A second CoreDataManager on a
 * folder stands for a separate run of the program.
 */
#include "tests/coredata/DeviceStoreFixture.h"

#include "core/CoreData/PersistentStoreCoordinator.h"
#include "core/CoreData/StoreError.h"
#include "core/CoreData/StoreSchema.h"

#include "platform/Log.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {
namespace {

using Device = LocalRESTShellDevice;

// The store as the first released layout wrote it.
constexpr const char* kFirstLayout = R"(
    CREATE TABLE LocalRESTShellDevice (id INTEGER PRIMARY KEY, agent_version TEXT, device_description TEXT,
        created_time TEXT, disk_capacity, disk_used, machine_type TEXT, machine_type_display TEXT,
        machine_type_short_display TEXT, name TEXT, online INTEGER, online_state INTEGER, operating_system TEXT,
        ports_url TEXT, processor_speed, ram_capacity, reboot_url TEXT, uname TEXT, url TEXT, serial TEXT,
        wormhole_slug TEXT, diagnostics_permitted INTEGER, tools_permitted INTEGER, wormhole_enabled INTEGER,
        upgrade_agent TEXT, port_forwarding_ports TEXT, entity_index INTEGER, forwarding_permitted INTEGER);
    INSERT INTO LocalRESTShellDevice (serial, name, device_description, online, online_state, entity_index,
        disk_capacity, port_forwarding_ports)
        VALUES ('S-1', 'Årebo', 'north', 1, 2, 1, 32000000000, '[' || char(10) || '  22' || char(10) || ']'),
               ('S-2', 'plain', NULL, 0, 1, 2, NULL, NULL);
    PRAGMA user_version = 1;
)";

/** The first value of a fixed query, read as text by a connection of its own. */
std::string queryText(const std::filesystem::path& file, const char* sql)
{
    // Uses a connection of its own, so the value comes from what is on disk rather than from the
    // store's connection.
    sqlite3* connection = nullptr;
    sqlite3_open(file.c_str(), &connection);
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
    // Stays empty when the statement yields no row.
    std::string value;
    if (sqlite3_step(statement) == SQLITE_ROW) {
        value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    }
    sqlite3_finalize(statement);
    sqlite3_close(connection);
    return value;
}

void writeFile(const std::filesystem::path& file, const std::string& bytes)
{
    // Binary mode writes the bytes unchanged; the temporary stream flushes and closes at the end
    // of the statement.
    std::ofstream(file, std::ios::binary) << bytes;
}

// Adds helpers on top of the fixture: the path of its store file, a way to build a damaged store,
// and a refresh that waits for its background completion.
class StoreFile : public DeviceStoreFixture {
protected:
    // The same path the fixture's manager uses, so raw SQL written here is what that manager later
    // opens.
    std::filesystem::path storeFile() const { return documents / DB_NAME; }

    /**
     * A closed store in folder with a few hundred devices, whose pages after the first are then overwritten: the
     * header and the schema are intact, every table and index page is garbage.
     */
    static void fillAndDamage(const TempDirectory& folder)
    {
        {
            // The manager lives only inside this block, so its connections are closed before the
            // bytes are overwritten below.
            CoreDataManager filling(folder.path());
            Json answer = Json::array();
            // 300 devices with 100-character descriptions make the file comfortably larger than
            // ten pages, so the assertion below holds and the damage reaches many table and index
            // pages.
            for (int i = 0; i < 300; ++i) {
                answer.push_back(deviceMessage("S-" + std::to_string(i), "device " + std::to_string(i),
                                               {{"description", std::string(100, 'd')}}));
            }
            ASSERT_TRUE(Device::devicesFromMessages(answer, filling.managedObjectContext()).ok());
        } // the last connection closed: the log is folded into the file
        const std::filesystem::path file = folder / DB_NAME;
        // Only the first 4096 bytes, which hold the header and the schema, are kept.
        constexpr std::uintmax_t kPage = 4096;
        const std::uintmax_t size = std::filesystem::file_size(file);
        ASSERT_GT(size, 10 * kPage);
        // Opening for both input and output keeps the existing content and length instead of
        // truncating the file.
        std::fstream bytes(file, std::ios::in | std::ios::out | std::ios::binary);
        bytes.seekp(static_cast<std::streamoff>(kPage));
        // Every byte from offset 4096 to the end gets the same fill value; for example, a
        // 200000-byte file gets 195904 of them and keeps its size.
        bytes << std::string(size - kPage, '\xa5');
    }

    /** Replaces the cache with answer as the device loader does; true when that succeeded. */
    bool refresh(const Json& answer, CoreDataManager& store)
    {
        // Stays empty until the completion runs, so the wait can tell "not yet" apart from a
        // failure.
        std::optional<bool> succeeded;
        Device::replaceAllInBackground(
            answer, [&succeeded](const Result<void>& outcome) { succeeded = outcome.ok(); }, store);
        // Runs the main queue until the completion has stored an outcome; if runUntil gives up
        // first, the expectation fails and the helper answers false.
        EXPECT_TRUE(mainQueue.runUntil([&succeeded] { return succeeded.has_value(); }));
        return succeeded.value_or(false);
    }
};

// A version-1 file is opened, migrated to the current version and switched to WAL, and its rows
// keep their values.
TEST_F(StoreFile, AStoreOfTheFirstLayoutOpensWithItsRows)
{
    // The file is written before anything asks the fixture's manager for devices, so the manager
    // opens this file.
    executeSql(storeFile(), kFirstLayout);

    // This first read opens the store and runs the migration.
    const auto devices = Device::getAllInContext(mainContext());
    EXPECT_EQ(manager->persistentStoreCoordinator()->status(), StoreStatus::opened);
    ASSERT_EQ(serialsOf(devices), (std::vector<std::string> {"S-1", "S-2"}));
    EXPECT_EQ(devices[0].name, "Årebo");
    EXPECT_EQ(devices[0].online_state, 2);
    // 32000000000 does not fit in 32 bits, so this shows the column survives as a 64-bit value.
    EXPECT_EQ(devices[0].toMessage().msgDiskCapacity, 32000000000);
    // The stored text spans three lines, built with char(10) in the SQL; it must still parse to
    // the array [22].
    EXPECT_EQ(devices[0].toMessage().msgPortForwardingPorts, Json({22}));
    EXPECT_EQ(queryText(storeFile(), "PRAGMA user_version"), std::to_string(StoreSchema::kCurrentVersion));
    EXPECT_EQ(queryText(storeFile(), "PRAGMA journal_mode"), "wal");
    // The search columns added by the migration were filled for the rows already there.
    EXPECT_EQ(serialsOf(Device::getByQuery("ARE", mainContext())), (std::vector<std::string> {"S-1"}));

    // Writing after the migration replaces the old rows entirely: neither S-1 nor S-2 remains.
    replaceCache(Json::array({deviceMessage("S-3", "new")}));
    EXPECT_EQ(serialsOf(Device::getAllInContext(mainContext())), (std::vector<std::string> {"S-3"}));
}

TEST_F(StoreFile, AStoreOfTheSecondLayoutIsSearchedAsANewOne)
{
    // The second layout folded the search columns with "'" and "%" still in them.
    executeSql(storeFile(), kFirstLayout);
    // Builds version 2 by hand over version 1. S-1 gets a name with an apostrophe and a
    // description with a percent sign, and its search columns are only lowercased, so both
    // characters stay in them.
    executeSql(storeFile(), R"(
        UPDATE LocalRESTShellDevice SET name = 'Bob''s Pi', device_description = '100% north' WHERE serial = 'S-1';
        ALTER TABLE LocalRESTShellDevice ADD COLUMN search_name TEXT;
        ALTER TABLE LocalRESTShellDevice ADD COLUMN search_description TEXT;
        UPDATE LocalRESTShellDevice SET search_name = lower(name), search_description = lower(device_description);
        CREATE INDEX LocalRESTShellDevice_serial ON LocalRESTShellDevice (serial);
        CREATE INDEX LocalRESTShellDevice_search
            ON LocalRESTShellDevice (entity_index, search_name, search_description);
        PRAGMA user_version = 2;
    )");

    // Each query must find S-1: with the apostrophe, without it and in upper case, and without the
    // percent sign. That only works if opening the store refilled the search columns.
    for (const char* query : {"bob's", "BOBS", "100 north"}) {
        EXPECT_EQ(serialsOf(Device::getByQuery(query, mainContext())), (std::vector<std::string> {"S-1"})) << query;
    }
    EXPECT_EQ(manager->persistentStoreCoordinator()->status(), StoreStatus::opened);
    EXPECT_EQ(queryText(storeFile(), "PRAGMA user_version"), std::to_string(StoreSchema::kCurrentVersion));
}

TEST_F(StoreFile, AFileThatIsNotAUsableStoreIsMadeAnew)
{
    // Each case writes a different unusable file into a fresh folder.
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path&)> make;
    } cases[] = {
        {"not a database",
         [](const auto& file) {
             // 4096 bytes that do not start with a SQLite header.
             writeFile(file, std::string(4096, 'x'));
         }},
        {"another database",
         [](const auto& file) {
             // A valid database without the device table, still at user_version 0.
             executeSql(file, "CREATE TABLE notes (text TEXT);");
         }},
        {"a newer layout",
         [](const auto& file) {
             // A version number above the one the code knows.
             executeSql(file, "PRAGMA user_version = 99;");
         }},
        {"the current version without the table",
         [](const auto& file) {
             // Claims version 2 but has no device table, so a version check alone would accept it.
             executeSql(file, "CREATE TABLE other (x); PRAGMA user_version = 2;");
         }},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new folder for each case keeps one case's file from affecting the next.
        TempDirectory folder;
        entry.make(folder / DB_NAME);
        CoreDataManager recovering(folder.path());
        std::vector<std::string> logged;
        {
            // The capture covers only the first read, so the expected log line must be written
            // during that read.
            LogCapture capture([&logged](std::string_view line) { logged.emplace_back(line); });
            EXPECT_TRUE(Device::getAllInContext(recovering.managedObjectContext()).empty());
        }
        EXPECT_EQ(recovering.persistentStoreCoordinator()->status(), StoreStatus::recreated);
        ASSERT_FALSE(logged.empty());
        // rfind with position 0 only tests whether the line starts with the prefix.
        EXPECT_EQ(logged.front().rfind("Unresolved error ", 0), 0U) << logged.front();

        // The recreated store must accept writes and carry the current version.
        ASSERT_TRUE(
            Device::devicesFromMessages(Json::array({deviceMessage("S", "s")}), recovering.managedObjectContext())
                .ok());
        EXPECT_EQ(Device::getAllInContext(recovering.managedObjectContext()).size(), 1U);
        EXPECT_EQ(queryText(folder / DB_NAME, "PRAGMA user_version"), std::to_string(StoreSchema::kCurrentVersion));
    }
}

TEST_F(StoreFile, AStoreLockedByAnotherProgramIsWaitedForAndNeverDeleted)
{
    executeSql(storeFile(), kFirstLayout);
    // The WAL setting is stored in the file, so the other connection below writes in WAL mode too.
    executeSql(storeFile(), "PRAGMA journal_mode = WAL;");
    // Another program's write is under way, and stays so for longer than the wait for the update to version 2.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(storeFile().c_str(), &other), SQLITE_OK);
    // BEGIN IMMEDIATE takes the write lock at once and holds it until the COMMIT further down.
    EXPECT_EQ(sqlite3_exec(other,
                           "BEGIN IMMEDIATE; INSERT INTO LocalRESTShellDevice (serial, name, entity_index)"
                           " VALUES ('S-3', 'theirs', 3);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::vector<std::string> logged;
    {
        LogCapture capture([&logged](std::string_view line) { logged.emplace_back(line); });
        // The second argument sets the 200 ms wait; the lock is held for longer than that.
        CoreDataManager waiting(documents.path(), std::chrono::milliseconds(200));
        // Busy means the store was neither opened nor replaced; reads answer empty instead of
        // failing.
        EXPECT_TRUE(Device::getAllInContext(waiting.managedObjectContext()).empty());
        EXPECT_EQ(waiting.persistentStoreCoordinator()->status(), StoreStatus::busy);
    }
    // The commit comes after the waiting manager is gone, so S-3 lands in the original file
    // alongside S-1 and S-2.
    EXPECT_EQ(sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged.front().rfind("Unresolved error ", 0), 0U) << logged.front();

    // The file kept its rows and the other program's, and the next start brings it up to date.
    EXPECT_EQ(serialsOf(Device::getAllInContext(mainContext())), (std::vector<std::string> {"S-1", "S-2", "S-3"}));
    // The fixture's manager, no longer blocked, opens and migrates the file the next time it is
    // used.
    EXPECT_EQ(manager->persistentStoreCoordinator()->status(), StoreStatus::opened);
}

TEST_F(StoreFile, AStoreFoundDamagedAfterItOpenedIsMadeAnew)
{
    const struct {
        const char* name;
        bool firstRefreshSucceeds; // the damage was found before the refresh bound its context to the store
        std::function<void(CoreDataManager&)> firstUse;
    } cases[] = {
        {"found by a read on the main queue", true,
         [](CoreDataManager& damaged) {
             // The first read hits the damaged pages.
             EXPECT_TRUE(Device::getAllInContext(damaged.managedObjectContext()).empty());
         }},
        {"found by a refresh", false, [](CoreDataManager&) {}},
    };
    const Json answer = Json::array({deviceMessage("NEW", "new")});
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TempDirectory folder;
        // A fresh folder holding a damaged store for each case.
        fillAndDamage(folder);
        CoreDataManager damaged(folder.path());
        std::vector<std::string> logged;
        // Captures for the whole case, so repeated damage reports would all be counted.
        LogCapture capture([&logged](std::string_view line) { logged.emplace_back(line); });
        entry.firstUse(damaged);

        EXPECT_EQ(refresh(answer, damaged), entry.firstRefreshSucceeds);
        // Whatever the first refresh did, the second one runs against the recreated store.
        EXPECT_TRUE(refresh(answer, damaged)) << "a refresh after the damage was found works";
        EXPECT_EQ(serialsOf(Device::getAllInContext(damaged.managedObjectContext())),
                  (std::vector<std::string> {"NEW"}));
        EXPECT_EQ(damaged.persistentStoreCoordinator()->status(), StoreStatus::recreated);
        // Exactly one damage report, even though the damage may be hit by both a read and a
        // refresh.
        EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                                [](const std::string& line) {
                                    return line.find("The device store is damaged") != std::string::npos;
                                }),
                  1)
            << ::testing::PrintToString(logged);
    }
}

TEST_F(StoreFile, WithoutAPlaceForTheStoreTheCacheWorksEmpty)
{
    const struct {
        const char* name;
        const char* obstacle; // what stands in the way, inside the test's folder
        std::function<std::filesystem::path(const TempDirectory&)> documentsFolder;
        StoreStatus status;
    } cases[] = {
        {"a file stands where the folder must be", "Documents",
         [](const TempDirectory& folder) {
             // A regular file named Documents blocks the folder from being created, and its path
             // is handed to the manager as the documents folder.
             writeFile(folder / "Documents", "not a folder");
             return folder / "Documents";
         },
         StoreStatus::unavailable},
        {"a folder stands where the store must be", "Corvane.sqlite/content",
         [](const TempDirectory& folder) {
             // A non-empty directory at the store's path can be neither opened as a store nor
             // removed as a file.
             std::filesystem::create_directories(folder / DB_NAME / "content");
             return folder.path();
         },
         StoreStatus::undeletable},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        TempDirectory folder;
        CoreDataManager storeless(entry.documentsFolder(folder));
        std::vector<std::string> logged;
        LogCapture capture([&logged](std::string_view line) { logged.emplace_back(line); });

        ManagedObjectContext& context = storeless.managedObjectContext();
        EXPECT_EQ(storeless.persistentStoreCoordinator()->status(), entry.status);
        // The context has no store to bind to, yet the reads below answer empty instead of
        // failing.
        EXPECT_FALSE(context.hasStore());
        EXPECT_TRUE(Device::getAllInContext(context).empty());
        EXPECT_TRUE(Device::getByQuery("a", context).empty());
        // Drops the lines logged while opening, so the count below covers only the failed write.
        logged.clear();
        auto stored = Device::devicesFromMessages(Json::array({deviceMessage("S", "s")}), context);
        ASSERT_FALSE(stored.ok());
        EXPECT_TRUE(isStoreError(stored.error(), StoreErrorCode::noStore));
        // The failed write is reported once, as a single "Unresolved error" line.
        ASSERT_EQ(logged.size(), 1U);
        EXPECT_EQ(logged.front().rfind("Unresolved error ", 0), 0U) << logged.front();

        // Clearing without a store must not delete whatever blocks the path.
        storeless.clearAllData();
        EXPECT_TRUE(Device::getAllInContext(storeless.managedObjectContext()).empty());
        EXPECT_TRUE(std::filesystem::exists(folder / entry.obstacle)) << "nothing in the way was removed";
    }
}

// The documents folder is often readable by others; the account's device list is not for them.
TEST_F(StoreFile, TheStoreAndItsLogAreTheUsersAloneAlsoWhenAnOlderRunLeftThemReadable)
{
    // With umask 022, new files would be created readable by others unless the store sets their
    // mode itself.
    const mode_t umaskBefore = ::umask(022);
    {
        // A separate run creates the file and closes it.
        CoreDataManager earlierRun(documents.path());
        ASSERT_TRUE(
            Device::devicesFromMessages(Json::array({deviceMessage("A", "a")}), earlierRun.managedObjectContext())
                .ok());
    }
    // Imitates an older run that left the store readable by group and others.
    ASSERT_EQ(::chmod(storeFile().c_str(), 0644), 0);
    // This write opens the store again and creates the -wal and -shm files under the permissive
    // umask.
    replaceCache(Json::array({deviceMessage("B", "b")}));
    ::umask(umaskBefore);
    // The main file and both companions must end up with mode 0600.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        SCOPED_TRACE(suffix);
        struct stat info {};
        ASSERT_EQ(::stat((storeFile().string() + suffix).c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
}

TEST_F(StoreFile, ClearAllDataDeletesTheFileAndTheNextUseStartsEmpty)
{
    replaceCache(Json::array({deviceMessage("A", "a"), deviceMessage("B", "b")}));
    // A second context bound to the same coordinator, opened before the clear.
    ManagedObjectContext background(manager->persistentStoreCoordinator());
    ASSERT_EQ(Device::getAllInContext(background).size(), 2U);

    // The clear removes the main file and both WAL companions.
    manager->clearAllData();
    for (const char* suffix : {"", "-wal", "-shm"}) {
        EXPECT_FALSE(std::filesystem::exists(storeFile().string() + suffix)) << suffix;
    }
    // A context bound before the clear has lost its store; it neither reads the old rows nor makes a file.
    EXPECT_FALSE(background.hasStore());
    EXPECT_TRUE(Device::getAllInContext(background).empty());
    // A write through the stale context fails and does not create a file, as the next check shows.
    EXPECT_FALSE(Device::uspertRawDevice(deviceMessage("C", "c"), background, true).ok());
    EXPECT_FALSE(std::filesystem::exists(storeFile()));

    // The main context reopens lazily, creating a new empty file at the same path.
    EXPECT_TRUE(Device::getAllInContext(mainContext()).empty());
    EXPECT_TRUE(std::filesystem::exists(storeFile()));
    EXPECT_EQ(manager->persistentStoreCoordinator()->status(), StoreStatus::opened);
}

TEST_F(StoreFile, ClearAllDataBeforeAnyUseRemovesTheStoreOfAnEarlierRun)
{
    {
        // An earlier run leaves a store with one device on disk.
        CoreDataManager earlierRun(documents.path());
        ASSERT_TRUE(
            Device::devicesFromMessages(Json::array({deviceMessage("A", "a")}), earlierRun.managedObjectContext())
                .ok());
    }
    // The fixture's manager has not used the store yet, but the clear still deletes the file left
    // by the earlier run.
    manager->clearAllData();
    EXPECT_FALSE(std::filesystem::exists(storeFile()));
    EXPECT_TRUE(Device::getAllInContext(mainContext()).empty());
}

} // namespace
} // namespace vantrel::testing
