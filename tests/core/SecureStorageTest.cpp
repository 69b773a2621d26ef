/*
 * Tests SecureStorage, which keeps an encrypted settings file and a plain JSON forwards file in a
 * shared folder, along with a tool path and an authority for privileged actions. The settings are
 * AES-256-CBC encrypted with the deployment's settings key and written as one line of Base64,
 * checked against the openssl command line in both directions. Damaged files must read as defaults
 * and be kept aside once, under a capped number of copies. Further tests cover folder and file
 * modes, links put in place of the files, temporary files left behind, failed writes, redaction in
 * the log, admin group detection, and the calls made to the authority.
 */
#include "core/base/Crypto.h"
#include "core/base/Deployment.h"
#include "core/store/SecureStorage.h"

#include "platform/DamagedFile.h"

#include "platform/Log.h"
#include "platform/ProcessRunner.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/FakeAuthority.h"
#include "tests/support/TempDirectory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>

namespace vantrel {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Reads the whole file as bytes. A missing file gives an empty string, because the stream simply
// fails.
std::string fileContent(const std::filesystem::path& file)
{
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

void writeFile(const std::filesystem::path& file, std::string_view content)
{
    // Creates or truncates the file. The temporary stream flushes and closes at the end of the
    // statement, so the content is on disk before the caller continues.
    std::ofstream(file, std::ios::binary) << content;
}

mode_t modeOf(const std::filesystem::path& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // Masks with 07777, which keeps the permission bits plus setuid, setgid and sticky and drops
    // the file type. That lets a mode such as 06604 be compared whole.
    return info.st_mode & 07777;
}

std::string hexOf(std::string_view bytes)
{
    // Writes two lowercase hex digits per byte, high nibble first, the form openssl's -K takes.
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : bytes) {
        hex.push_back(kHex[c >> 4]);
        hex.push_back(kHex[c & 15]);
    }
    return hex;
}

// Runs the openssl command line with the settings key and a zero IV, Base64 on one line.
void runOpenssl(const std::vector<std::string>& extra)
{
    // Uses the first 32 bytes of the key text as the raw 256-bit key, passed as 64 hex digits.
    std::vector<std::string> arguments{"enc", "-aes-256-cbc", "-K",
                                       hexOf(std::string_view(deployment::kSettingsKeyText, 32)), "-iv",
                                       std::string(32, '0'), "-base64", "-A"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    const auto outcome = platform::runProcess("/usr/bin/openssl", arguments);
    // ASSERT in a void helper returns only from the helper. The caller's own checks still run
    // afterwards, and fail on the file's content.
    ASSERT_TRUE(outcome);
    ASSERT_EQ(outcome->exitStatus, 0);
}

class SecureStorageTest : public ::testing::Test {
protected:
    SecureStorageTest()
    {
        // The raw pointer is taken before the unique_ptr moves into the storage. Tests can then
        // set the fake's answer and read what it recorded while the storage owns it.
        auto authority = std::make_unique<testing::FakeAuthority>(platform::AuthorizationStatus::Granted);
        m_authority = authority.get();
        m_storage = std::make_unique<SecureStorage>(folder / "Vantrel", folder / "Tessmark", std::move(authority));
    }

    // Declared first, so the folder is created before the storage and destroyed after it.
    testing::TempDirectory folder;
    testing::FakeAuthority* m_authority = nullptr;
    std::unique_ptr<SecureStorage> m_storage;
};

TEST_F(SecureStorageTest, FirstUseCreatesAFolderAndEmptyFilesPrivateToTheAccount)
{
    // Constructing the storage alone creates the folder and both files, before any read or write.
    EXPECT_EQ(modeOf(folder / "Vantrel"), 0700u);
    EXPECT_EQ(modeOf(*m_storage->getConfigUrl()), 0600u);
    EXPECT_EQ(modeOf(*m_storage->getDataUrl()), 0600u);
    EXPECT_EQ(m_storage->getConfigUrl()->filename(), "crv_settings.config");
    EXPECT_EQ(m_storage->getDataUrl()->filename(), "crv_data.json");
    EXPECT_FALSE(isPresent(m_storage->getConfig().stnAuthToken));
    EXPECT_EQ(m_storage->getData(), Json::object());
}

TEST_F(SecureStorageTest, SettingsRoundTripThroughOneLineOfBase64)
{
    SettingsMessage settings;
    settings.stnAuthToken = "token-1";
    settings.stnInstallationToTrack = "SERIAL";
    ASSERT_TRUE(m_storage->setConfig(settings));

    const std::string stored = fileContent(*m_storage->getConfigUrl());
    // With no line break and no brace, the file is shown to be neither several lines nor plain
    // JSON.
    EXPECT_EQ(stored.find_first_of("\r\n{"), std::string::npos);

    // A second instance, with its own authority, reads the same folder. The settings it returns
    // must therefore come from the file, not from the first instance's memory.
    SecureStorage other(folder / "Vantrel", folder / "Tessmark", std::make_unique<testing::FakeAuthority>());
    EXPECT_EQ(other.getConfig().toDictionary(), settings.toDictionary());
}

TEST_F(SecureStorageTest, SettingsFileDecryptsWithTheOpensslCommandLine)
{
    const std::string text = R"({"auth_token":"abc","forwards_created":0})";
    ASSERT_TRUE(m_storage->setConfigString(text));
    const auto decrypted = folder / "plain.json";
    runOpenssl({"-d", "-in", m_storage->getConfigUrl()->string(), "-out", decrypted.string()});
    EXPECT_EQ(fileContent(decrypted), text);
}

TEST_F(SecureStorageTest, SettingsEncryptedByTheOpensslCommandLineReadBack)
{
    const auto plain = folder / "plain.json";
    writeFile(plain, R"({"auth_token":"from-openssl","user":{"email":"a@b.c"}})");
    runOpenssl({"-in", plain.string(), "-out", m_storage->getConfigUrl()->string()});
    const SettingsMessage settings = m_storage->getConfig();
    EXPECT_EQ(settings.stnAuthToken, "from-openssl");
    ASSERT_TRUE(settings.stnUser);
    EXPECT_EQ(settings.stnUser->msgEmail, "a@b.c");
}

TEST_F(SecureStorageTest, UnusableSettingsFilesReadAsDefaults)
{
    ASSERT_TRUE(m_storage->setConfigString(R"({"auth_token":"x"})"));
    const std::string good = fileContent(*m_storage->getConfigUrl());
    // Settings encrypted with a key made from different text must be treated as unusable, like the
    // other damaged contents.
    const crypto::AesKey otherKey("00000000-1111-2222-3333-444444444444");
    const crypto::AesKey settingsKey(deployment::kSettingsKeyText);
    // In order: empty, not Base64, cut in half, another key, a JSON array, bytes that are not
    // text, and a string whose only non-ASCII byte starts a UTF-8 sequence that never ends.
    const std::vector<std::string> damaged = {
        "",
        "not base64 at all!",
        good.substr(0, good.size() / 2),                                          // truncated
        crypto::base64Encode(crypto::aes256CbcEncrypt(R"({"auth_token":"x"})", otherKey)), // another key
        crypto::base64Encode(crypto::aes256CbcEncrypt("[1,2,3]", settingsKey)),
        crypto::base64Encode(crypto::aes256CbcEncrypt("\xff\xfe", settingsKey)),
        crypto::base64Encode(crypto::aes256CbcEncrypt("{\"auth_token\":\"\xc3\"}", settingsKey)), // not UTF-8
    };
    for (const std::string& content : damaged) {
        SCOPED_TRACE(content);
        // Both getConfigString and getConfig must fail on the content. That makes the test read
        // bad settings through both paths.
        writeFile(*m_storage->getConfigUrl(), content);
        EXPECT_FALSE(m_storage->getConfigString());
        // Written again because the first read may have moved the damaged file aside, leaving
        // nothing damaged for getConfig.
        writeFile(*m_storage->getConfigUrl(), content);
        const SettingsMessage settings = m_storage->getConfig();
        EXPECT_FALSE(isPresent(settings.stnAuthToken));
        EXPECT_TRUE(settings.stnAssociations.empty());
    }
}

// Files kept aside beside the shared files, by name.
std::vector<std::string> keptAside(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        // Kept-aside copies are recognised only by the .damaged- part of their name.
        if (entry.path().filename().string().find(".damaged-") != std::string::npos) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

TEST_F(SecureStorageTest, ADamagedFileIsLoggedOnceAndKeptAsideBeforeAnythingWritesOverIt)
{
    SettingsMessage signedIn;
    signedIn.stnAuthToken = "token-7";
    ASSERT_TRUE(m_storage->setConfig(signedIn));
    const std::string good = fileContent(*m_storage->getConfigUrl());
    // Each case damages one file, then calls read, the first access after the damage. read may be
    // a read or a write.
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::string content;
        const char* reason;
        std::function<void()> read;
    };
    // The two written-over cases check that a write still keeps the damaged content aside before
    // replacing it.
    const Case cases[] = {
        {"truncated settings", *m_storage->getConfigUrl(), good.substr(0, good.size() - 8), "does not decrypt",
         [this] { EXPECT_FALSE(isPresent(m_storage->getConfig().stnAuthToken)); }},
        {"settings replaced by text", *m_storage->getConfigUrl(), "{\"auth_token\":", "not Base64",
         [this] { EXPECT_FALSE(m_storage->getConfigString()); }},
        {"settings written over before any read", *m_storage->getConfigUrl(), good.substr(0, 16), "does not decrypt",
         [this] { ASSERT_TRUE(m_storage->setConfig(SettingsMessage())); }},
        {"truncated forwards", *m_storage->getDataUrl(), R"({"ID-1":{"id":"ID-1")", "not JSON",
         [this] { EXPECT_EQ(m_storage->getData(), Json::object()); }},
        {"forwards written over before any read", *m_storage->getDataUrl(), "[1,2]", "not a JSON object",
         [this] { ASSERT_TRUE(m_storage->setData({{"ID-2", Json::object()}})); }},
    };
    const std::filesystem::path shared = folder / "Vantrel";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies from the previous case are removed, so each case counts only its own.
        for (const std::string& name : keptAside(shared)) {
            std::filesystem::remove(shared / name);
        }
        writeFile(c.file, c.content);
        std::vector<std::string> lines;
        {
            LogCapture capture([&lines](std::string_view line) {
                // Lines starting with "set settings:" come from writes. They are skipped so that
                // only damage reports are counted.
                if (line.find("set settings:") != 0) {
                    lines.emplace_back(line);
                }
            });
            // read runs twice and then each file is read once more. Exactly one copy and one log
            // line afterwards means damage is handled only once.
            c.read();
            c.read();
            (void)m_storage->getConfig();
            (void)m_storage->getData();
        }
        const std::vector<std::string> aside = keptAside(shared);
        ASSERT_EQ(aside.size(), 1u);
        // The copy's name must begin with the damaged file's name followed by .damaged-.
        EXPECT_EQ(aside.front().rfind(c.file.filename().string() + ".damaged-", 0), 0u);
        EXPECT_EQ(fileContent(shared / aside.front()), c.content);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_THAT(lines.front(), HasSubstr(c.reason));
        // The log line names the copy, so the kept content can be found from the log.
        EXPECT_THAT(lines.front(), HasSubstr(aside.front()));
        // After the damage is handled, the file in place is again private to the account.
        EXPECT_EQ(modeOf(c.file), 0600u);
    }
}

TEST_F(SecureStorageTest, OnlyTheNewestDamagedCopiesOfAFileAreKept)
{
    const std::filesystem::path shared = folder / "Vantrel";
    // Six damaged versions are each read once. With the expected contents below, only copies 3 to
    // 5 are kept, so the count is three and copies 0 to 2 were deleted.
    for (int copy = 0; copy < 6; ++copy) {
        writeFile(*m_storage->getDataUrl(), "damaged " + std::to_string(copy));
        EXPECT_EQ(m_storage->getData(), Json::object());
    }
    std::vector<std::string> aside = keptAside(shared);
    ASSERT_EQ(aside.size(), platform::kKeptDamagedCopies);
    std::vector<std::string> contents;
    for (const std::string& name : aside) {
        contents.push_back(fileContent(shared / name));
    }
    // Sorted by content because only which copies survive is checked, not the order of their
    // names.
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{"damaged 3", "damaged 4", "damaged 5"}));
}

// Others never get a right, whatever the folder held before: the settings file carries the sign-in token.
TEST(SecureStorageAccess, OthersGetNoRightOnNewOrExistingFiles)
{
    struct Case {
        const char* name;
        SharedFolderAccess access;
        std::optional<mode_t> existingMode; // the folder and files as an older version left them
        mode_t folderMode;
        mode_t fileMode;
    };
    // shared gives the group read and write (0770, 0660). privateToAccount gives 0700 and 0600. In
    // every case others get nothing, even when the folder and files were 0775.
    const Case cases[] = {
        {"new, installed", SharedFolderAccess::shared(), std::nullopt, 0770, 0660},
        {"new, private", SharedFolderAccess::privateToAccount(), std::nullopt, 0700, 0600},
        {"readable by all, installed", SharedFolderAccess::shared(), 0775, 0770, 0660},
        {"readable by all, private", SharedFolderAccess::privateToAccount(), 0775, 0700, 0600},
        // A narrower folder stays so; a file written gets the store's own mode, never one copied from the old file.
        {"narrower than asked", SharedFolderAccess::shared(), 0700, 0700, 0660},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDirectory folder;
        const auto shared = folder / "Vantrel";
        if (c.existingMode) {
            std::filesystem::create_directory(shared);
            // The folder is only given the mode. The two files are first created empty and then
            // given the same mode.
            for (const auto& path : {shared, shared / "crv_settings.config", shared / "crv_data.json"}) {
                if (path != shared) {
                    writeFile(path, "");
                }
                ASSERT_EQ(::chmod(path.c_str(), *c.existingMode), 0);
            }
        }
        SecureStorage storage(shared, folder / "Tessmark", std::make_unique<testing::FakeAuthority>(), c.access);
        // Both files are written, so their modes are checked after a write, not only after
        // opening.
        ASSERT_TRUE(storage.setConfig(SettingsMessage()));
        ASSERT_TRUE(storage.setData(Json::object()));
        EXPECT_EQ(modeOf(shared), c.folderMode);
        EXPECT_EQ(modeOf(*storage.getConfigUrl()), c.fileMode);
        EXPECT_EQ(modeOf(*storage.getDataUrl()), c.fileMode);
    }
}

// Another account may put a link in place of either file, towards a file it may not read or change: it is
// neither read, nor written, nor narrowed through the link, and a write puts a file of the store's own in its place.
TEST_F(SecureStorageTest, ALinkInPlaceOfEitherFileIsNeitherFollowedNorNarrowed)
{
    SettingsMessage signedIn;
    signedIn.stnAuthToken = "the-token";
    ASSERT_TRUE(m_storage->setConfig(signedIn));
    ASSERT_TRUE(m_storage->setData(Json{{"F", Json::object()}}));
    struct Case {
        const char* name;
        std::filesystem::path file;
        std::function<bool(const SecureStorage&)> readsLinkedContent;
        std::function<Result<void>(const SecureStorage&)> write;
    };
    const Case cases[] = {
        {"settings", *m_storage->getConfigUrl(),
         [](const SecureStorage& store) { return isPresent(store.getConfig().stnAuthToken); },
         [&signedIn](const SecureStorage& store) { return store.setConfig(signedIn); }},
        {"forwards", *m_storage->getDataUrl(),
         [](const SecureStorage& store) { return store.getData() != Json::object(); },
         [](const SecureStorage& store) { return store.setData(Json::object()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The linked file holds what the store itself wrote, so only the link can stop it from being read.
        const auto elsewhere = folder / (std::string("private-") + c.name);
        // Moving the real file away and linking to it keeps the store's own content. A read that
        // followed the link would therefore succeed and show a token or forwards.
        std::filesystem::rename(c.file, elsewhere);
        // 06604 includes setuid, setgid and read for others. Any chmod made through the link would
        // change it, which the checks below catch.
        ASSERT_EQ(::chmod(elsewhere.c_str(), 06604), 0);
        std::filesystem::create_symlink(elsewhere, c.file);

        // A new instance opens the folder with the link already there, as a program would at
        // start.
        SecureStorage another(folder / "Vantrel", folder / "Tessmark", std::make_unique<testing::FakeAuthority>());
        EXPECT_FALSE(c.readsLinkedContent(another));
        EXPECT_EQ(modeOf(elsewhere), 06604u) << "narrowed through the link";

        const std::string linked = fileContent(elsewhere);
        ASSERT_TRUE(c.write(another));
        // The content and mode behind the link are unchanged, and the path is now a regular 0600
        // file. The write replaced the link instead of writing through it.
        EXPECT_EQ(fileContent(elsewhere), linked);
        EXPECT_EQ(modeOf(elsewhere), 06604u);
        EXPECT_FALSE(std::filesystem::is_symlink(c.file));
        EXPECT_EQ(modeOf(c.file), 0600u);
    }
}

TEST_F(SecureStorageTest, TemporaryFilesLeftByAKilledWriterAreRemovedAtStart)
{
    const std::filesystem::path shared = folder / "Vantrel";
    // Hidden copies named after a shared file with a suffix are treated as temporary files left by
    // an interrupted write.
    writeFile(shared / ".crv_settings.config.Ab12Cd", "encrypted token");
    writeFile(shared / ".crv_data.json.Ab12Cd", "{}");
    SecureStorage restarted(shared, folder / "Tessmark", std::make_unique<testing::FakeAuthority>());
    EXPECT_FALSE(std::filesystem::exists(shared / ".crv_settings.config.Ab12Cd"));
    EXPECT_FALSE(std::filesystem::exists(shared / ".crv_data.json.Ab12Cd"));
    // Only the two real files remain in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(shared), {}), 2);
}

TEST_F(SecureStorageTest, ForwardsFileThatIsNotAnObjectReadsAsEmpty)
{
    // setDataString stores the text as given, and getData turns any content that is not a JSON
    // object into an empty object.
    for (const char* content : {"[1,2]", "{\"a\":", "", "\"text\""}) {
        ASSERT_TRUE(m_storage->setDataString(content));
        EXPECT_EQ(m_storage->getData(), Json::object()) << content;
    }
    ASSERT_TRUE(m_storage->setData({{"ID-1", {{"id", "ID-1"}}}}));
    EXPECT_EQ(m_storage->getData()["ID-1"]["id"], "ID-1");
    ASSERT_TRUE(m_storage->clearData());
    // clearData writes an empty object, not an empty file.
    EXPECT_EQ(fileContent(*m_storage->getDataUrl()), "{}");
}

TEST_F(SecureStorageTest, AFailedWriteLeavesTheOldFileWhole)
{
    ASSERT_TRUE(m_storage->setDataString(R"({"old":{}})"));
    // A full file system: nothing larger than a few bytes can be written by this process.
    struct ResourceLimit {
        rlimit saved{};
        ResourceLimit()
        {
            ::getrlimit(RLIMIT_FSIZE, &saved);
            rlimit small = saved;
            small.rlim_cur = 4;
            ::signal(SIGXFSZ, SIG_IGN);
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        // Restores the limit when the scope ends, so the reads below and the later tests write
        // freely again.
        ~ResourceLimit() { ::setrlimit(RLIMIT_FSIZE, &saved); }
    };
    {
        ResourceLimit limit;
        const Result<void> written = m_storage->setDataString(R"({"new":{"a":"much longer content"}})");
        EXPECT_FALSE(written);
    }
    // The old content is whole and exactly two entries remain, so the failed write left neither a
    // partial file nor a temporary file.
    EXPECT_EQ(fileContent(*m_storage->getDataUrl()), R"({"old":{}})");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "Vantrel"), {}), 2);
}

TEST_F(SecureStorageTest, WritesWithoutAFolderFailAndReadsGiveDefaults)
{
    // With no folder there is no file path at all. Writes fail, and reads give defaults instead of
    // failing.
    SecureStorage homeless(std::nullopt, folder / "Tessmark", std::make_unique<testing::FakeAuthority>());
    EXPECT_FALSE(homeless.setConfigString("{}"));
    EXPECT_FALSE(homeless.getConfigUrl());
    EXPECT_EQ(homeless.getData(), Json::object());
    EXPECT_FALSE(isPresent(homeless.getConfig().stnAuthToken));
}

TEST_F(SecureStorageTest, TheLoggedSettingsLineHidesSecretsTheEmailAndTheMachinesSerial)
{
    // The secrets are the auth token, the serial, the email, the install token and the install
    // command. Only the counter and the name may appear in clear.
    const std::string settings = R"({"auth_token":"secret-token","forwards_created":2,)"
                                 R"("installation_to_track":"secret-serial","user":{"email":"ann@b.c",)"
                                 R"("install_token":"secret-install","install_command":"curl secret-command","name":"Ann"}})";
    std::vector<std::string> lines;
    {
        LogCapture capture([&lines](std::string_view line) { lines.emplace_back(line); });
        ASSERT_TRUE(m_storage->setConfigString(settings));
        // Text that is not JSON is still logged as a second line, but none of its secret may
        // appear in it.
        ASSERT_TRUE(m_storage->setConfigString(R"(not json "auth_token":"secret-token")"));
    }
    ASSERT_EQ(lines.size(), 2u);
    // The logged object has its keys sorted, with install_command before install_token, and every
    // secret value replaced by <redacted>.
    EXPECT_EQ(lines[0], R"(set settings: {"auth_token":"<redacted>","forwards_created":2,)"
                        R"("installation_to_track":"<redacted>","user":{"email":"<redacted>",)"
                        R"("install_command":"<redacted>","install_token":"<redacted>","name":"Ann"}})");
    for (const char* secret : {"secret", "ann@b.c"}) {
        EXPECT_THAT(lines[0] + lines[1], Not(HasSubstr(secret)));
    }
}

TEST(SecureStorageAccess, AnotherAccountOutsideTheGroupCannotReadTheSettings)
{
    // Only root can start a process as the account nobody.
    if (::geteuid() != 0 || ::getpwnam("nobody") == nullptr) {
        GTEST_SKIP() << "needs root to read as the account nobody";
    }
    testing::TempDirectory folder;
    // The temporary folder is opened to everyone, so only the modes the store sets can keep nobody
    // out.
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0); // only the store's own modes keep others out
    SecureStorage storage(folder / "Vantrel", folder / "Tessmark", std::make_unique<testing::FakeAuthority>(),
                          SharedFolderAccess::shared());
    SettingsMessage settings;
    settings.stnAuthToken = "token-9";
    ASSERT_TRUE(storage.setConfig(settings));
    const std::string nobody = std::to_string(::getpwnam("nobody")->pw_uid);
    for (const auto& file : {*storage.getConfigUrl(), *storage.getDataUrl()}) {
        SCOPED_TRACE(file.filename().string());
        // setpriv runs cat as nobody, with nobody's group and no supplementary groups, so no group
        // right of the store's account applies.
        testing::ChildProcess reader("/usr/bin/setpriv", {"--reuid=" + nobody, "--regid=" + nobody,
                                                          "--clear-groups", "/bin/cat", file.string()});
        // cat must fail and print nothing, for both files.
        EXPECT_NE(reader.waitForExit(std::chrono::seconds(10)), 0);
        EXPECT_EQ(reader.standardOutput(), "");
    }
}

TEST(SecureStorageAdmin, RootAndAdminGroupsAsWholeWordsInAnyCase)
{
    struct Case {
        bool root;
        const char* output;
        bool admin;
    };
    // Group names match as whole words in any case: admins, sudoers and wheelhouse do not count.
    // The output root grants admin only when the root flag is set.
    const Case cases[] = {
        {false, "staff Admin everyone\n", true}, {false, "sudo", true}, {false, "users WHEEL", true},
        {false, "admins staff", false},          {false, "", false},    {false, "sudoers wheelhouse", false},
        {true, "root\n", true},                  {false, "root\n", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SecureStorage::grantsAdmin(c.root, c.output), c.admin) << c.root << " " << c.output;
    }
}

TEST_F(SecureStorageTest, PreauthorizationAsksForTheForwardsRightAndReportsTheStatus)
{
    AuthorizationRef authorization;
    // Zero means granted. The fake records that the forwards action was the one checked.
    EXPECT_EQ(m_storage->PreauthorizePrivilegedProcess(authorization), 0);
    EXPECT_EQ(m_authority->checkedActions, std::vector<std::string>{SecureStorage::kManageForwardsAction});
    EXPECT_EQ(m_storage->LaunchPreauthorizedProcess(authorization, "/bin/true"), 0);
    EXPECT_EQ(m_authority->ranTools, std::vector<std::string>{"/bin/true"});
    // The rights are gone after the launch.
    EXPECT_NE(m_storage->LaunchPreauthorizedProcess(authorization, "/bin/true"), 0);

    m_authority->answer = platform::AuthorizationStatus::Dismissed;
    // A refused authorization returns the status value itself as the result.
    EXPECT_EQ(m_storage->PreauthorizePrivilegedProcess(authorization),
              static_cast<std::int32_t>(platform::AuthorizationStatus::Dismissed));
}

TEST_F(SecureStorageTest, AskForSudoLogsADeniedRightAndStillTriesTheTool)
{
    m_authority->answer = platform::AuthorizationStatus::Dismissed;
    std::vector<std::string> lines;
    LogCapture capture([&lines](std::string_view line) { lines.emplace_back(line); });
    // A dismissed request is logged with its status number. The tool is run anyway, and askForSudo
    // reports failure.
    EXPECT_FALSE(m_storage->askForSudo());
    EXPECT_EQ(lines, std::vector<std::string>{"Copy Rights Unsuccessful: 2"});
    EXPECT_EQ(m_authority->ranTools, std::vector<std::string>{"/usr/bin/sudo"});
}

TEST_F(SecureStorageTest, RemoveFinalizerDeletesTheToolAndLogsTheOutcome)
{
    writeFile(folder / "Tessmark", "#!/bin/sh\n");
    std::vector<std::string> lines;
    LogCapture capture([&lines](std::string_view line) { lines.emplace_back(line); });
    m_storage->removeFinalizer();
    // The second call finds no file. It logs the system's error text rather than failing without a
    // word.
    m_storage->removeFinalizer();
    EXPECT_FALSE(std::filesystem::exists(folder / "Tessmark"));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Success");
    EXPECT_EQ(lines[1], "No such file or directory");
}

} // namespace
} // namespace vantrel
