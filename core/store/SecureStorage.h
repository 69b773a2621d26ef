#pragma once

#include "core/base/JsonValue.h"
#include "core/base/Result.h"
#include "core/records/SettingsMessage.h"
#include "core/store/SharedFolderAccess.h"

#include "platform/AtomicFile.h"
#include "platform/Authorization.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vantrel {

/** Rights obtained from the authorization service, held until the privileged action has run. */
struct AuthorizationRef {
    std::vector<std::string> grantedActions;
};

/**
 * The two files the programs share on one computer: the settings file (one SettingsMessage, AES-256-CBC
 * encrypted, one line of Base64) and the forwards file (plain JSON object of forwards keyed by identifier).
 * Every read goes to disk and every write replaces a whole file atomically, so several processes may use the
 * files at once and a reader never sees half a file. A damaged file reads as defaults; it is moved aside (kept
 * beside the original with a time stamp, for recovery) and logged, before anything can write over it. Also
 * answers whether the user is an admin and runs the admin prompt. Safe to use from any thread.
 */
class SecureStorage {
public:
    /**
     * A store over the given folder (nothing: no folder, so reads give defaults and writes do nothing); creates
     * the folder and the empty files where missing. authority answers the admin prompt; access says who may use
     * the folder and its files; fileSteps performs the atomic writes.
     */
    SecureStorage(std::optional<std::filesystem::path> directory, std::filesystem::path finalizerTool,
                  std::unique_ptr<platform::Authority> authority,
                  SharedFolderAccess access = SharedFolderAccess::privateToAccount(),
                  platform::FileSteps& fileSteps = platform::posixFileSteps());

    /**
     * The process-wide store over the shared folder, created (with its folder and files) on first use. The
     * installed folder is shared with the group of the application's users; any other is private to this account.
     */
    static SecureStorage& sharedStorage();

    std::optional<std::filesystem::path> getConfigDir() const;
    std::optional<std::filesystem::path> getConfigUrl() const;
    std::optional<std::filesystem::path> getDataUrl() const;

    /**
     * Creates the folder and the two empty files where missing, with the modes of the store's access, and takes
     * from existing ones every right that access does not give (files left by an older, more open version).
     * Failures are ignored.
     */
    void checkAndCreateCacheDirIfNeeded() const;

    /**
     * The decrypted settings text; nothing when the file is missing, unreadable, empty or damaged (it does not
     * decrypt to a JSON object in UTF-8).
     */
    std::optional<std::string> getConfigString() const;
    /** Logs the text (secrets and the e-mail redacted), encrypts it and replaces the settings file. */
    Result<void> setConfigString(std::string_view jsonText) const;
    /** The stored settings; every field at its default when the file gives no usable record. */
    SettingsMessage getConfig() const;
    Result<void> setConfig(const SettingsMessage& settings) const;

    /** The forwards text; nothing when the file is missing, unreadable or damaged (not a JSON object). */
    std::optional<std::string> getDataString() const;
    Result<void> setDataString(std::string_view jsonText) const;
    /** The forwards as a JSON object; anything but a stored object gives an empty one. */
    Json getData() const;
    Result<void> setData(const Json& forwards) const;
    /** Leaves the forwards file holding exactly "{}". */
    Result<void> clearData() const;

    /**
     * Whether both files are ones the store may read: regular files with one name, of the expected owner or group,
     * no link. An error naming the first that is not. For root, who must not read what a link leads to.
     */
    Result<void> verifyFiles() const;

    /** Whether the current user may delete the settings folder. */
    bool canWriteToSettings() const;
    /** Whether the current user may delete the forwards file. */
    bool canWriteToData() const;

    /**
     * Whether the current user is an admin: root, or in an admin group ("admin", "sudo" or "wheel") as
     * /usr/bin/groups tells (it names no such group for root).
     */
    bool isAdmin() const;
    /** Whether a user is an admin: root, or a /usr/bin/groups output naming an admin group as a whole word. */
    static bool grantsAdmin(bool root, std::string_view groupsOutput);

    /** Asks, interactively, for the right to change the forwards; 0 when granted. */
    std::int32_t PreauthorizePrivilegedProcess(AuthorizationRef& authorization) const;
    /** Runs tool with admin rights under the authorization (no arguments), then drops its rights; 0 when it ran. */
    std::int32_t LaunchPreauthorizedProcess(AuthorizationRef& authorization, const std::string& tool) const;
    /** Asks for admin rights and runs "/usr/bin/sudo" with them; each failed step is logged. */
    Result<void> askForSudo() const;

    /** Deletes the installed finalizer tool and logs the outcome. */
    void removeFinalizer() const;

    /** The polkit action that guards changes of the forwards. */
    static constexpr const char* kManageForwardsAction = "com.corvane.vantrel.manage-forwards";

private:
    std::optional<std::filesystem::path> fileNamed(const char* name) const;
    Result<void> writeFile(const std::optional<std::filesystem::path>& file, std::string_view content) const;
    /** Whom the shared files must belong to: this account, or in a shared folder the folder's group. */
    platform::FileOwnership expectedOwnership() const;
    /** Reads one of the files, never through a link and only when it belongs as expected; logs a refusal. */
    std::error_code readFile(const std::filesystem::path& file, std::string& content) const;
    void setAsideDamaged(const std::filesystem::path& file, const std::string& content, const char* damage) const;

    const std::optional<std::filesystem::path> m_directory;
    const std::filesystem::path m_finalizerTool;
    const std::unique_ptr<platform::Authority> m_authority;
    const SharedFolderAccess m_access;
    platform::FileSteps& m_fileSteps;
    mutable std::mutex m_reportedMutex;
    /// damaged files (name and content hash) that could not be moved aside and were logged; guarded by m_reportedMutex
    mutable std::set<std::string> m_reportedDamage;
};

} // namespace vantrel
