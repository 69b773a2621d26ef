/*
 * Tests the atomic file writer and reader. Writes replace the target through a temporary file
 * beside it. Reads refuse links and pipes, and when asked they refuse files of the wrong owner or
 * group or with a second name. The FileSteps interface lets a test swap single steps of a write.
 * FailingSteps injects one failure at a chosen step, to prove that every failure leaves the old
 * file whole and no temporary file behind, and CleanupDuringWriteSteps runs the stale-file cleanup
 * in the middle of a write. removeStaleTemporaryFiles is checked against a set of names, one of
 * them held under flock by a live writer.
 */
#include "platform/AtomicFile.h"

#include "platform/UniqueFd.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel::platform {
namespace {

// Returns the file's content and records a test failure if readWholeFile reports an error; a falsy
// error_code means success.
std::string contentOf(const std::filesystem::path& file)
{
    std::string content;
    EXPECT_FALSE(readWholeFile(file, content));
    return content;
}

// Fails the Nth file step (counting from 0) and passes every other step to the real implementation.
class FailingSteps final : public FileSteps {
public:
    // failAt numbers the calls of every overridden step except remove, so failAt 0 fails the first
    // createUnique and larger values fail later steps, in the order the writer calls them.
    explicit FailingSteps(int failAt)
        : m_failAt(failAt)
    {
    }

    int createUnique(std::string& pathTemplate, std::error_code& error) override
    {
        if (failNow()) {
            error = injected();
            return -1;
        }
        return posixFileSteps().createUnique(pathTemplate, error);
    }
    std::error_code writeAll(int fd, std::string_view content) override
    {
        return failNow() ? injected() : posixFileSteps().writeAll(fd, content);
    }
    std::error_code setMode(int fd, mode_t mode) override
    {
        return failNow() ? injected() : posixFileSteps().setMode(fd, mode);
    }
    std::error_code sync(int fd) override { return failNow() ? injected() : posixFileSteps().sync(fd); }
    std::error_code close(int fd) override
    {
        // The real close runs before the failure is decided, so an injected close error still
        // leaves no descriptor open.
        const std::error_code real = posixFileSteps().close(fd); // the descriptor is released either way
        return failNow() ? injected() : real;
    }
    std::error_code rename(const std::string& from, const std::string& to) override
    {
        return failNow() ? injected() : posixFileSteps().rename(from, to);
    }
    // Removal is passed through without being counted or failed, so a removal made after an
    // injected failure always takes effect.
    void remove(const std::string& path) override { posixFileSteps().remove(path); }

    // True once the call numbered failAt has happened. With failAt 2, three counted calls leave
    // m_step at 3, and 3 > 2. If the write made only two counted calls, m_step stays 2 and this is
    // false.
    bool failed() const { return m_step > m_failAt; }

private:
    // The post-increment compares the call's own number before advancing, so exactly one call, the
    // one numbered m_failAt, fails.
    bool failNow() { return m_step++ == m_failAt; }
    static std::error_code injected() { return std::make_error_code(std::errc::no_space_on_device); }

    int m_failAt;
    int m_step = 0;
};

TEST(AtomicFile, WritesContentAndGivesNewFilesTheRequestedMode)
{
    testing::TempDirectory folder;
    const auto file = folder / "settings";
    // The mask 07777 below keeps the permission and set-ID bits and drops the file type bits.
    ASSERT_FALSE(writeFileAtomically(file, "first", 0775));
    EXPECT_EQ(contentOf(file), "first");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0775u);
}

TEST(AtomicFile, AReplacementGetsTheGivenModeAndGroupWhateverTheOldFileHad)
{
    testing::TempDirectory folder;
    const auto file = folder / "settings";
    // The first version carries set-user-ID and set-group-ID bits, so the checks below show that
    // the replacement does not inherit them.
    ASSERT_FALSE(writeFileAtomically(file, "first", 06777));
    // A group the writer does not run with, as a shared folder's group is for a user of the application.
    constexpr gid_t kSharedGroup = 4321;
    // The skip comes after the first write, so runs without root still write a file with set-ID
    // bits.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can give the file a group it is not in";
    }
    // FilePermissions pairs a mode with a group. The replacement must end up with exactly 0660 and
    // group 4321, not the old 06777 or the writer's own group.
    ASSERT_FALSE(writeFileAtomically(file, "second", FilePermissions(0660, kSharedGroup)));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    EXPECT_EQ(info.st_gid, kSharedGroup);
    EXPECT_EQ(contentOf(file), "second");
}

// Another account may put a link where a program keeps a file: a write replaces the link, a read refuses it, and
// the file it points at is neither read, written nor copied (its set-ID mode least of all).
TEST(AtomicFile, ALinkInPlaceOfTheFileIsNeitherReadNorWrittenThrough)
{
    testing::TempDirectory folder;
    const auto elsewhere = folder / "private-state";
    ASSERT_FALSE(writeFileAtomically(elsewhere, "secret", 06604));
    const auto file = folder / "crv_data.json";
    std::filesystem::create_symlink(elsewhere, file);

    std::string content = "untouched";
    // A refused read is expected to leave the caller's string as it was, as the next check shows.
    EXPECT_EQ(readWholeFile(file, content), std::errc::too_many_symbolic_link_levels);
    EXPECT_EQ(content, "untouched");

    ASSERT_FALSE(writeFileAtomically(file, "{}", 0660));
    struct stat info {};
    // lstat looks at the name itself, so a regular file here shows that the link was replaced
    // rather than written through.
    ASSERT_EQ(::lstat(file.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    EXPECT_EQ(contentOf(file), "{}");
    // stat of the link's old target shows that it kept its set-ID mode and its content.
    ASSERT_EQ(::stat(elsewhere.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 06604u);
    EXPECT_EQ(contentOf(elsewhere), "secret");
}

TEST(AtomicFile, AFileOfAnotherOwnerGroupOrWithASecondNameIsNotReadWhenOwnershipIsExpected)
{
    testing::TempDirectory folder;
    const auto file = folder / "settings";
    ASSERT_FALSE(writeFileAtomically(file, "content", 0600));
    // This process's effective uid and gid match the file it has just written, so this first read
    // must succeed.
    const FileOwnership mine{::geteuid(), ::getegid()};
    std::string content;
    EXPECT_FALSE(readWholeFile(file, content, mine));
    EXPECT_EQ(content, "content");

    struct Case {
        const char* name;
        FileOwnership expected;
    };
    // nullopt leaves a field unchecked, so each case differs from the file in exactly one field.
    const Case others[] = {
        {"another owner", {::geteuid() + 1, std::nullopt}},
        {"another group", {std::nullopt, ::getegid() + 1}},
    };
    for (const Case& c : others) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readWholeFile(file, content, c.expected), std::errc::operation_not_permitted);
    }
    // A second hard link raises the link count to 2. With an ownership expectation the read is
    // refused; without one it succeeds.
    std::filesystem::create_hard_link(file, folder / "second-name");
    EXPECT_EQ(readWholeFile(file, content, mine), std::errc::operation_not_permitted);
    EXPECT_FALSE(readWholeFile(file, content)) << "without an expectation, any regular file is read";
}

TEST(AtomicFile, EveryFailedStepLeavesTheOldFileWholeAndNoTemporaryFile)
{
    testing::TempDirectory folder;
    const auto file = folder / "settings";
    // The loop has no bound: failAt grows until a run never reaches the failing call, which
    // happens once failAt is at least the number of counted calls a write makes.
    for (int failAt = 0;; ++failAt) {
        SCOPED_TRACE("failing step " + std::to_string(failAt));
        // The old content is rewritten with the real steps before each attempt, so every run
        // starts from the same file.
        ASSERT_FALSE(writeFileAtomically(file, "old content", 0775));
        FailingSteps steps(failAt);
        const std::error_code error = writeFileAtomically(file, "new content", 0775, steps);
        if (!steps.failed()) {
            // Every step has been failed once; this run went through.
            EXPECT_FALSE(error);
            EXPECT_EQ(contentOf(file), "new content");
            break;
        }
        EXPECT_TRUE(error);
        EXPECT_EQ(contentOf(file), "old content");
        // Only "settings" may remain in the folder; a count above 1 means a temporary file was
        // left behind.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 1);
    }
}

TEST(AtomicFile, OnlyAbandonedTemporaryFilesOfTheTargetAreRemoved)
{
    testing::TempDirectory folder;
    const auto target = folder / "crv_settings.config";
    struct Case {
        const char* name;
        bool removed;
    };
    // The expected removals are names made of a dot, the target's name, a dot and exactly six more
    // characters, and only when no writer holds them locked.
    const Case cases[] = {
        {".crv_settings.config.a1B2c3", true},   // left by a writer that was killed
        {".crv_settings.config.LiVe01", false},  // a writer in another process is still at work on it
        {"crv_settings.config", false},          // the target itself
        {".crv_settings.config.lock", false},    // not a temporary file name
        {".crv_settings.config.a1B2c3d", false}, // nor this
        {".crv_data.json.a1B2c3", false},        // another target's
    };
    for (const Case& c : cases) {
        std::ofstream(folder / c.name) << "secret";
    }
    // The live writer's file is opened and locked exclusively with flock. A flock lock belongs to
    // the open file description, so it stays held until liveWriter closes at the end of the test.
    const UniqueFd liveWriter(::open((folder / ".crv_settings.config.LiVe01").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_EQ(::flock(liveWriter.get(), LOCK_EX), 0);

    removeStaleTemporaryFiles(target);
    for (const Case& c : cases) {
        // Each file must exist exactly when its case is not marked as removed.
        EXPECT_EQ(std::filesystem::exists(folder / c.name), !c.removed) << c.name;
    }
}

// The real steps; while the content is being flushed, another process starts and cleans up the folder.
class CleanupDuringWriteSteps final : public FileSteps {
public:
    // Takes the target whose stale temporary files are cleaned up; sync is the only step that
    // differs from the real ones.
    explicit CleanupDuringWriteSteps(std::filesystem::path target)
        : m_target(std::move(target))
    {
    }
    int createUnique(std::string& pathTemplate, std::error_code& error) override
    {
        return posixFileSteps().createUnique(pathTemplate, error);
    }
    std::error_code writeAll(int fd, std::string_view content) override
    {
        return posixFileSteps().writeAll(fd, content);
    }
    std::error_code setMode(int fd, mode_t mode) override { return posixFileSteps().setMode(fd, mode); }
    std::error_code sync(int fd) override
    {
        // At sync the temporary file exists but has not been renamed yet, so the cleanup sees a
        // write in progress; the test passes only if that file is left alone.
        removeStaleTemporaryFiles(m_target);
        return posixFileSteps().sync(fd);
    }
    std::error_code close(int fd) override { return posixFileSteps().close(fd); }
    std::error_code rename(const std::string& from, const std::string& to) override
    {
        return posixFileSteps().rename(from, to);
    }
    void remove(const std::string& path) override { posixFileSteps().remove(path); }

private:
    std::filesystem::path m_target;
};

TEST(AtomicFile, AWriteInProgressSurvivesTheCleanup)
{
    testing::TempDirectory folder;
    const auto file = folder / "settings";
    CleanupDuringWriteSteps steps(file);
    EXPECT_FALSE(writeFileAtomically(file, "content", 0775, steps));
    EXPECT_EQ(contentOf(file), "content");
}

TEST(AtomicFile, ReadingAMissingFileAFolderOrAPipeIsAnErrorAndNeverWaits)
{
    testing::TempDirectory folder;
    // Opening a FIFO for reading blocks until a writer appears, so a reader that waited would hang
    // this test instead of failing it.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    std::string content = "untouched";
    // A missing file and a folder only need to give some error; the pipe's error is fixed as
    // EINVAL.
    EXPECT_TRUE(readWholeFile(folder / "missing", content));
    EXPECT_TRUE(readWholeFile(folder.path(), content));
    EXPECT_EQ(readWholeFile(folder / "pipe", content), std::errc::invalid_argument);
    EXPECT_EQ(content, "untouched");
}

} // namespace
} // namespace vantrel::platform
