/*
 * Tests PreferencesStore, a store of JSON values by key kept in a file. Values persist for a new
 * store on the same path, null removes a key, and storing an unchanged value does not rewrite the
 * file. A value whose write failed is not kept, two processes writing at once keep each other's
 * keys, and a damaged file or one that is not an object reads as empty with one log line.
 * FullDiskSteps makes only the final rename of a write fail on demand, and inodeOf shows whether a
 * write replaced the file.
 */
#include "platform/PreferencesStore.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace vantrel::platform {
namespace {

// An inode number that is the same before and after shows that the file was not replaced.
ino_t inodeOf(const std::filesystem::path& file)
{
    struct stat info {};
    EXPECT_EQ(::stat(file.c_str(), &info), 0);
    return info.st_ino;
}

// The real file steps, except that the rename fails while the disk is "full".
class FullDiskSteps final : public FileSteps {
public:
    int createUnique(std::string& pathTemplate, std::error_code& error) override
    {
        return posixFileSteps().createUnique(pathTemplate, error);
    }
    std::error_code writeAll(int fd, std::string_view content) override
    {
        return posixFileSteps().writeAll(fd, content);
    }
    std::error_code setMode(int fd, mode_t mode) override { return posixFileSteps().setMode(fd, mode); }
    std::error_code sync(int fd) override { return posixFileSteps().sync(fd); }
    std::error_code close(int fd) override { return posixFileSteps().close(fd); }
    std::error_code rename(const std::string& from, const std::string& to) override
    {
        // Only the rename fails while full, so the temporary file is written but never takes the
        // target's place.
        return full ? std::make_error_code(std::errc::no_space_on_device) : posixFileSteps().rename(from, to);
    }
    void remove(const std::string& path) override { posixFileSteps().remove(path); }

    bool full = false;
};

TEST(PreferencesStore, ValuesSurviveInTheFileForTheNextStore)
{
    testing::TempDirectory folder;
    // The folder nested does not exist yet, so the values can be found again only if storing
    // creates it.
    const auto file = folder / "nested" / "com.corvane.Test.json";
    {
        PreferencesStore store(file);
        store.setValue("debugMode", true);
        store.setValue("rest_shell_user", {{"email", "a@b.c"}});
    }
    PreferencesStore reopened(file);
    EXPECT_EQ(reopened.value("debugMode"), true);
    EXPECT_EQ(reopened.value("rest_shell_user")["email"], "a@b.c");
    EXPECT_TRUE(reopened.value("missing").is_null());
}

TEST(PreferencesStore, NullRemovesAKeyAndRemoveAllDeletesTheFile)
{
    testing::TempDirectory folder;
    const auto file = folder / "prefs.json";
    PreferencesStore store(file);
    store.setValue("a", 1);
    store.setValue("b", 2);
    // Storing null removes the key; a fresh store on the file still finds b, so the removal kept
    // the other keys.
    store.setValue("a", nullptr);
    EXPECT_TRUE(store.value("a").is_null());
    EXPECT_EQ(PreferencesStore(file).value("b"), 2);

    store.removeAll();
    EXPECT_TRUE(store.value("b").is_null());
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST(PreferencesStore, StoringTheSameValueAgainLeavesTheFileAlone)
{
    testing::TempDirectory folder;
    const auto file = folder / "prefs.json";
    PreferencesStore store(file);
    store.setValue("profile", {{"email", "a@b.c"}});
    const ino_t written = inodeOf(file); // every write replaces the file with a new one
    store.setValue("profile", {{"email", "a@b.c"}});
    // Setting null on a key that is absent is also no change, and must not write either.
    store.setValue("missing", nullptr);
    EXPECT_EQ(inodeOf(file), written);
    store.setValue("profile", {{"email", "new@b.c"}});
    EXPECT_EQ(PreferencesStore(file).value("profile")["email"], "new@b.c");
}

TEST(PreferencesStore, AValueWhoseWriteFailedIsWrittenWhenStoredAgain)
{
    testing::TempDirectory folder;
    const auto file = folder / "prefs.json";
    FullDiskSteps steps;
    PreferencesStore store(file, steps);
    ASSERT_FALSE(store.setValue("auth_token", "old"));

    // While the rename fails, setValue reports the error and keeps "old". Storing "new" again
    // after that is therefore a change, and it gets written.
    steps.full = true;
    EXPECT_EQ(store.setValue("auth_token", "new"), std::errc::no_space_on_device);
    EXPECT_EQ(store.value("auth_token"), "old"); // not stored: the file still says "old"

    steps.full = false;
    EXPECT_FALSE(store.setValue("auth_token", "new"));
    EXPECT_EQ(PreferencesStore(file).value("auth_token"), "new");
}

TEST(PreferencesStore, TwoProcessesWritingOneFileKeepEachOthersKeys)
{
    constexpr int kKeysEach = 200;
    testing::TempDirectory folder;
    const auto file = folder / "prefs.json";
    // Both stores read the file before either writes, so the file can end up holding all 400 keys
    // only if each write merges with what is on disk rather than with the store's own snapshot.
    PreferencesStore store(file); // read before the other process has stored anything
    const pid_t other = ::fork();
    ASSERT_GE(other, 0);
    // The child writes through its own store and leaves by _exit with status 1 if any write
    // failed, so it never returns into the test body and runs no exit handlers.
    if (other == 0) {
        PreferencesStore otherStore(file);
        bool failed = false;
        for (int i = 0; i < kKeysEach; ++i) {
            // setValue comes before the ||, so it runs for every key even after an earlier
            // failure.
            failed = static_cast<bool>(otherStore.setValue("other-" + std::to_string(i), i)) || failed;
        }
        ::_exit(failed ? 1 : 0);
    }
    for (int i = 0; i < kKeysEach; ++i) {
        EXPECT_FALSE(store.setValue("this-" + std::to_string(i), i));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    // The child must have exited normally with status 0, or some of its writes failed.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const PreferencesStore reopened(file);
    for (int i = 0; i < kKeysEach; ++i) {
        EXPECT_EQ(reopened.value("this-" + std::to_string(i)), i);
        EXPECT_EQ(reopened.value("other-" + std::to_string(i)), i);
    }
}

TEST(PreferencesStore, DamagedOrForeignFilesReadAsEmptyWithOneLogLine)
{
    // The cases are an unterminated object, an array, a string, four bytes that are not JSON (the
    // explicit length keeps the zero byte), and an empty file; none of them is a JSON object.
    const std::vector<std::string> contents = {"{\"a\": 1", "[1, 2]", "\"text\"", std::string("\xff\xfe\0x", 4), ""};
    for (const std::string& content : contents) {
        SCOPED_TRACE(content);
        testing::TempDirectory folder;
        const auto file = folder / "prefs.json";
        std::ofstream(file) << content;
        std::vector<std::string> lines;
        LogCapture capture([&lines](std::string_view line) { lines.emplace_back(line); });
        PreferencesStore store(file);
        EXPECT_TRUE(store.value("a").is_null());
        // Exactly one log line is expected for each damaged file.
        EXPECT_EQ(lines.size(), 1u);
        store.setValue("a", 2); // a damaged file is replaced by the first write
        EXPECT_EQ(PreferencesStore(file).value("a"), 2);
    }
}

} // namespace
} // namespace vantrel::platform
