#pragma once

#include "platform/AtomicFile.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string_view>
#include <system_error>

namespace vantrel::platform {

/**
 * A per-user, per-program key-value store kept as one JSON object in one file. Every change is written to
 * disk (atomically) before the call returns, so another process reading the file right after sees it.
 * Several processes of one program may share the file: a change re-reads the file and applies itself to what
 * is stored there, under a file lock, so no process overwrites another's keys. A value counts as stored only
 * once its file write succeeded; after a failed write the store keeps what the file holds, and storing the
 * value again writes again. A missing, unreadable or damaged file reads as an empty store, with a log line for
 * a damaged one. Thread-safe.
 */
class PreferencesStore {
public:
    /** A store over file; fileSteps performs the atomic writes. Removes temporary files a crash left behind. */
    explicit PreferencesStore(std::filesystem::path file, FileSteps& fileSteps = posixFileSteps());

    /** The store of the running program: <preferences folder>/<program identifier>.json. */
    static PreferencesStore& standard();

    /** The value under key as last read from or written to the file, or JSON null when the key is missing. */
    nlohmann::json value(std::string_view key) const;

    /**
     * Stores value under key; a JSON null value removes the key. Writes the file unless it already holds
     * exactly that; returns the write's error, after a log line.
     */
    std::error_code setValue(std::string_view key, nlohmann::json value);

    /** Removes every key of the program and deletes its file. */
    void removeAll();

    const std::filesystem::path& file() const { return m_file; }

private:
    /** Changes the stored values in place; returns whether it changed anything. */
    using Change = std::function<bool(nlohmann::json& values)>;

    std::error_code update(const Change& change);
    nlohmann::json readFile() const;

    const std::filesystem::path m_file;
    const std::filesystem::path m_lockFile;
    FileSteps& m_fileSteps;
    mutable std::mutex m_mutex;
    nlohmann::json m_values = nlohmann::json::object(); // guarded by m_mutex
};

} // namespace vantrel::platform
