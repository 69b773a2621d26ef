/*
 * Keeps the settings file and the forwards file in one folder and handles every read, write and
 * admin request on them. The constructor prepares the folder and files, narrowing their modes to
 * the chosen SharedFolderAccess, and removes leftover temporary copies. Each read goes through
 * readFile, which refuses files of the wrong owner or group. Each setter first reads the current
 * file, so damaged content is set aside before writeFile atomically replaces it. Admin questions
 * go through the injected Authority, and the only shared mutable state is the set of damage
 * reports, guarded by its mutex.
 */
#include "core/store/SecureStorage.h"

#include "core/records/SettingsForLog.h"
#include "core/store/StoredFileText.h"

#include "platform/DamagedFile.h"
#include "platform/Environment.h"
#include "platform/Log.h"
#include "platform/LogExcerpt.h"
#include "platform/Paths.h"
#include "platform/ProcessRunner.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vantrel {
namespace {

constexpr const char* kSettingsFileName = "crv_settings.config";
constexpr const char* kForwardsFileName = "crv_data.json";
constexpr const char* kGroupsProgram = "/usr/bin/groups";
constexpr const char* kSudoProgram = "/usr/bin/sudo";
constexpr const char* kAdminAction = "org.freedesktop.policykit.exec";
// Each word of the groups output is lowercased before it is compared with these names, so "Wheel"
// counts too.
constexpr const char* kAdminGroups[] = {"admin", "sudo", "wheel"};

void createEmptyFile(const std::filesystem::path& file, mode_t mode)
{
    // O_EXCL leaves an existing file untouched and O_NOFOLLOW refuses a link as the final name, so
    // only a file this call creates gets its mode set here.
    const platform::UniqueFd created(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (created) {
        ::fchmod(created.get(), mode); // the umask must not narrow the mode
    }
}

// Takes from the file or folder open as fd every read, write or search right that mode does not give; never adds
// one. The set-group-ID bit an installation gives the folder (so that files any member creates belong to the
// group) stays.
void narrowMode(int fd, mode_t mode)
{
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        return;
    }
    // Example: a file at 0644 with mode 0600 has 0044 beyond the mode, so it becomes 0644 & 07600
    // = 0600; a folder at 02775 with mode 0770 becomes 02770 and keeps its set-group-ID bit.
    const mode_t current = info.st_mode & 07777;
    if ((current & 0777 & ~mode) != 0) {
        ::fchmod(fd, current & (mode | 07000));
    }
}

// Opened where it is, never through a link, and without waiting on a pipe: for fstat and fchmod only.
platform::UniqueFd openInPlace(const std::filesystem::path& path, int kind)
{
    // O_NONBLOCK keeps the open from hanging when a FIFO sits where a file is expected.
    return platform::UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | kind));
}

bool mayDelete(const std::filesystem::path& path)
{
    // Removing or replacing an entry needs write and search rights on the folder that holds it;
    // access() checks them for the real user and group IDs.
    return ::access(path.parent_path().c_str(), W_OK | X_OK) == 0;
}

std::string lowercase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

SecureStorage::SecureStorage(std::optional<std::filesystem::path> directory, std::filesystem::path finalizerTool,
                             std::unique_ptr<platform::Authority> authority, SharedFolderAccess access,
                             platform::FileSteps& fileSteps)
    : m_directory(std::move(directory))
    , m_finalizerTool(std::move(finalizerTool))
    , m_authority(std::move(authority))
    , m_access(access)
    , m_fileSteps(fileSteps)
{
    // Runs first so that the folder and files exist before the temporary copies beside them are
    // looked for; the file paths below exist only when a folder was given.
    checkAndCreateCacheDirIfNeeded();
    if (m_directory) {
        // A process killed while writing leaves its temporary copy, which may hold the encrypted token.
        platform::removeStaleTemporaryFiles(*getConfigUrl());
        platform::removeStaleTemporaryFiles(*getDataUrl());
    }
}

SecureStorage& SecureStorage::sharedStorage()
{
    const std::filesystem::path directory = platform::paths::sharedCacheDirectory();
    // The local static is built by the first call only, so the folder and access worked out on
    // later calls are not used.
    const SharedFolderAccess access = directory == platform::paths::installedCacheDirectory()
                                          ? SharedFolderAccess::shared()
                                          : SharedFolderAccess::privateToAccount();
    static SecureStorage storage(directory, platform::paths::finalizerToolPath(), platform::makePolkitAuthority(),
                                 access);
    return storage;
}

std::optional<std::filesystem::path> SecureStorage::getConfigDir() const
{
    return m_directory;
}

std::optional<std::filesystem::path> SecureStorage::fileNamed(const char* name) const
{
    if (!m_directory) {
        return std::nullopt;
    }
    return *m_directory / name;
}

std::optional<std::filesystem::path> SecureStorage::getConfigUrl() const
{
    return fileNamed(kSettingsFileName);
}

std::optional<std::filesystem::path> SecureStorage::getDataUrl() const
{
    return fileNamed(kForwardsFileName);
}

void SecureStorage::checkAndCreateCacheDirIfNeeded() const
{
    if (!m_directory) {
        return;
    }
    std::error_code error;
    // An error from exists reads as false, so creation is still tried. The chmod sets the full
    // mode only on a folder made here; narrowMode below handles one that was already there.
    if (!std::filesystem::exists(*m_directory, error)) {
        if (std::filesystem::create_directories(*m_directory, error)) {
            ::chmod(m_directory->c_str(), m_access.folderMode);
        }
    }
    narrowMode(openInPlace(*m_directory, O_DIRECTORY).get(), m_access.folderMode);
    for (const auto& file : {*getConfigUrl(), *getDataUrl()}) {
        createEmptyFile(file, m_access.fileMode);
        // O_NOFOLLOW makes the open fail on a link, and the S_ISREG test keeps folders and devices
        // with these names from being changed.
        const platform::UniqueFd opened = openInPlace(file, 0);
        struct stat info {};
        if (opened && ::fstat(opened.get(), &info) == 0 && S_ISREG(info.st_mode)) {
            narrowMode(opened.get(), m_access.fileMode);
        }
    }
}

platform::FileOwnership SecureStorage::expectedOwnership() const
{
    // For a private folder the file must belong to this effective user, in any group. For a shared
    // one any owner will do, but the group must be the folder's, or this process's effective group
    // when the folder cannot be opened.
    if (!m_access.isShared()) {
        return {::geteuid(), std::nullopt};
    }
    // Whoever of the group wrote a file last owns it; the folder's group it must keep.
    struct stat folder {};
    const platform::UniqueFd opened = openInPlace(*m_directory, O_DIRECTORY);
    if (!opened || ::fstat(opened.get(), &folder) != 0) {
        return {std::nullopt, ::getegid()};
    }
    return {std::nullopt, folder.st_gid};
}

std::error_code SecureStorage::readFile(const std::filesystem::path& file, std::string& content) const
{
    const std::error_code error = platform::readWholeFile(file, content, expectedOwnership());
    // A missing file is still returned as an error but is not logged.
    if (error && error != std::errc::no_such_file_or_directory) {
        logFormat("{} is not read: {}", file.string(), error.message());
    }
    return error;
}

std::optional<std::string> SecureStorage::getConfigString() const
{
    const auto file = getConfigUrl();
    std::string encoded;
    // readFile returns a non-zero error_code on failure, which reads as true; an empty file gives
    // nothing and is not set aside.
    if (!file || readFile(*file, encoded) || encoded.empty()) {
        return std::nullopt;
    }
    DecryptedSettings decrypted = decryptSettings(encoded);
    if (!decrypted.text) {
        // The content that fails to decrypt is moved aside and the absent text is returned, so
        // callers see defaults.
        setAsideDamaged(*file, encoded, decrypted.damage);
    }
    return std::move(decrypted.text);
}

Result<void> SecureStorage::setConfigString(std::string_view jsonText) const
{
    logFormat("set settings: {}", excerptForLog(settingsTextForLog(jsonText)));
    (void)getConfigString(); // sets a damaged file aside before this write replaces it
    return writeFile(getConfigUrl(), encryptSettings(jsonText));
}

SettingsMessage SecureStorage::getConfig() const
{
    const auto text = getConfigString();
    const std::optional<Json> parsed = text ? parseJson(*text) : std::nullopt;
    // Missing or unparseable text builds the record from an empty object, so every field takes its
    // default.
    return SettingsMessage::createFromDict(parsed.value_or(Json::object()));
}

Result<void> SecureStorage::setConfig(const SettingsMessage& settings) const
{
    return setConfigString(toCompactJson(settings.toDictionary()));
}

std::optional<std::string> SecureStorage::getDataString() const
{
    const auto file = getDataUrl();
    std::string text;
    if (!file || readFile(*file, text)) {
        return std::nullopt;
    }
    const char* damage = text.empty() ? nullptr : recordDamage(text); // an empty file is a new one
    if (damage) {
        setAsideDamaged(*file, text, damage);
        return std::nullopt;
    }
    return text;
}

Result<void> SecureStorage::setDataString(std::string_view jsonText) const
{
    (void)getDataString(); // sets a damaged file aside before this write replaces it
    return writeFile(getDataUrl(), jsonText);
}

Json SecureStorage::getData() const
{
    const auto text = getDataString();
    std::optional<Json> parsed = text ? parseJson(*text) : std::nullopt;
    // Valid JSON that is not an object, such as an array, is replaced by an empty object.
    if (parsed && parsed->is_object()) {
        return std::move(*parsed);
    }
    return Json::object();
}

Result<void> SecureStorage::setData(const Json& forwards) const
{
    return setDataString(toCompactJson(forwards));
}

Result<void> SecureStorage::clearData() const
{
    return setData(Json::object());
}

Result<void> SecureStorage::writeFile(const std::optional<std::filesystem::path>& file, std::string_view content) const
{
    if (!file) {
        // Without a folder every write fails with code 1 and touches no disk.
        return Error{"vantrel.storage", 1, "No folder for the shared files", nullptr};
    }
    // Only the group from expectedOwnership is passed on. It is nothing for a private folder and
    // the folder's group for a shared one, so a file rewritten by another member keeps that group.
    const platform::FilePermissions permissions(m_access.fileMode, expectedOwnership().group);
    if (const std::error_code error = platform::writeFileAtomically(*file, content, permissions, m_fileSteps)) {
        logFormat("could not write {}: {}", file->string(), error.message());
        return Error{"vantrel.storage", error.value(), error.message(), nullptr};
    }
    return {};
}

void SecureStorage::setAsideDamaged(const std::filesystem::path& file, const std::string& content,
                                    const char* damage) const
{
    std::filesystem::path keptAs;
    if (const std::error_code error = platform::setAsideDamagedFile(file, content, m_access.fileMode, keptAs)) {
        // Every read finds the file again: one line for each damaged content is enough.
        std::lock_guard lock(m_reportedMutex);
        // The key joins the path and the content's hash with a newline. The same damaged bytes
        // read again fail to insert and log nothing, while new damage gives a new key.
        const std::string reported = file.string() + '\n' + std::to_string(std::hash<std::string>{}(content));
        if (m_reportedDamage.insert(reported).second) {
            logFormat("{} is damaged ({}); it reads as defaults; could not move it aside: {}", file.string(), damage,
                      error.message());
        }
        return;
    }
    logFormat("{} is damaged ({}); it reads as defaults and is kept as {}", file.string(), damage, keptAs.string());
}

Result<void> SecureStorage::verifyFiles() const
{
    for (const auto& file : {getConfigUrl(), getDataUrl()}) {
        std::string ignored;
        // readWholeFile is called directly, so nothing is logged here. A missing path gives an
        // empty error_code, so file->string() below is reached only for an error from an existing
        // path.
        const std::error_code error = file ? platform::readWholeFile(*file, ignored, expectedOwnership())
                                           : std::error_code();
        if (error && error != std::errc::no_such_file_or_directory) {
            return Error{"vantrel.storage", error.value(), file->string() + " is not used: " + error.message(),
                         nullptr};
        }
    }
    return {};
}

bool SecureStorage::canWriteToSettings() const
{
    // mayDelete checks the parent of the settings folder here, whereas canWriteToData checks the
    // settings folder itself.
    return m_directory && mayDelete(*m_directory);
}

bool SecureStorage::canWriteToData() const
{
    const auto file = getDataUrl();
    return file && mayDelete(*file);
}

bool SecureStorage::isAdmin() const
{
    // Root needs no group, and /usr/bin/groups names none of the admin groups for it.
    const bool root = platform::runsAsRoot();
    std::string groups;
    if (!root) {
        // When groups cannot be run, the output stays empty and only root counts as admin.
        if (const auto outcome = platform::runProcess(kGroupsProgram, {})) {
            groups = outcome->standardOutput;
        }
    }
    return grantsAdmin(root, groups);
}

bool SecureStorage::grantsAdmin(bool root, std::string_view groupsOutput)
{
    if (root) {
        return true;
    }
    std::size_t start = 0;
    // Splits on spaces, tabs and line breaks: "Staff WHEEL\n" yields "staff", "wheel" and a final
    // empty word, and "wheel" matches. Runs of separators give empty words, which match no group.
    while (start <= groupsOutput.size()) {
        std::size_t end = groupsOutput.find_first_of(" \t\r\n", start);
        if (end == std::string_view::npos) {
            end = groupsOutput.size();
        }
        const std::string group = lowercase(std::string(groupsOutput.substr(start, end - start)));
        if (std::find(std::begin(kAdminGroups), std::end(kAdminGroups), group) != std::end(kAdminGroups)) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

std::int32_t SecureStorage::PreauthorizePrivilegedProcess(AuthorizationRef& authorization) const
{
    const auto status = m_authority->checkAction(kManageForwardsAction, true);
    // Cleared before the result is looked at, so a denied or failed request leaves no action that
    // LaunchPreauthorizedProcess would accept.
    authorization.grantedActions.clear();
    if (status == platform::AuthorizationStatus::Granted) {
        authorization.grantedActions.emplace_back(kManageForwardsAction);
    }
    return static_cast<std::int32_t>(status);
}

std::int32_t SecureStorage::LaunchPreauthorizedProcess(AuthorizationRef& authorization, const std::string& tool) const
{
    auto status = platform::AuthorizationStatus::Denied;
    // Without a preceding grant the tool is not run and Denied is returned. Clearing afterwards
    // makes each launch need its own preauthorization.
    if (!authorization.grantedActions.empty()) {
        status = m_authority->runWithAdminRights(tool, {});
    }
    authorization.grantedActions.clear();
    return static_cast<std::int32_t>(status);
}

Result<void> SecureStorage::askForSudo() const
{
    Result<void> outcome;
    // Both steps run whatever the first returns; when both fail, the error of the second replaces
    // the first in the result.
    const auto rights = m_authority->checkAction(kAdminAction, true);
    if (rights != platform::AuthorizationStatus::Granted) {
        logFormat("Copy Rights Unsuccessful: {}", static_cast<std::int32_t>(rights));
        outcome = Error{"vantrel.authorization", static_cast<std::int32_t>(rights), "Copy Rights Unsuccessful", nullptr};
    }
    const auto ran = m_authority->runWithAdminRights(kSudoProgram, {});
    if (ran != platform::AuthorizationStatus::Granted) {
        logFormat("Error: {}", static_cast<std::int32_t>(ran));
        outcome = Error{"vantrel.authorization", static_cast<std::int32_t>(ran), "Error", nullptr};
    }
    return outcome;
}

void SecureStorage::removeFinalizer() const
{
    std::error_code error;
    // remove returns false with no error when nothing was there, and that case becomes
    // no_such_file_or_directory so the log says so. A removal that succeeds logs the message of an
    // empty error_code.
    if (!std::filesystem::remove(m_finalizerTool, error) && !error) {
        error = std::make_error_code(std::errc::no_such_file_or_directory);
    }
    logFormat("{}", error.message());
}

} // namespace vantrel
