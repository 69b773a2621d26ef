/*
 * Keeps a program's preferences as one JSON object, cached in memory and stored in one file. Every
 * change goes through update(): it takes the in-process mutex and then a lock file beside the
 * store, re-reads the file, and applies the change to a copy. It then writes the copy atomically,
 * and only after a good write does the copy replace the cache. value() answers from the cache
 * alone, so it may lag behind another process's writes until this process next changes a value.
 */
#include "platform/PreferencesStore.h"

#include "platform/FileLock.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ProgramInfo.h"

namespace vantrel::platform {
namespace {

constexpr mode_t kPreferencesFileMode = 0600;

std::filesystem::path lockFileOf(const std::filesystem::path& file)
{
    // Example: "/home/u/.config/corvane/app.json" gives "/home/u/.config/corvane/.app.json.lock",
    // a hidden file in the same folder.
    return file.parent_path() / ("." + file.filename().string() + ".lock");
}

} // namespace

PreferencesStore::PreferencesStore(std::filesystem::path file, FileSteps& fileSteps)
    : m_file(std::move(file))
    , m_lockFile(lockFileOf(m_file))
    , m_fileSteps(fileSteps)
{
    removeStaleTemporaryFiles(m_file);
    m_values = readFile();
}

PreferencesStore& PreferencesStore::standard()
{
    // Built once, on the first call; every later call returns the same store.
    static PreferencesStore store(paths::preferencesDirectory() / (currentProgram().identifier + ".json"));
    return store;
}

nlohmann::json PreferencesStore::value(std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    const auto found = m_values.find(key);
    return found == m_values.end() ? nlohmann::json() : *found;
}

std::error_code PreferencesStore::setValue(std::string_view key, nlohmann::json value)
{
    return update([key, &value](nlohmann::json& values) {
        const auto found = values.find(key);
        // A null value counts as unchanged when the key is absent; any other value counts as
        // unchanged when the key already holds an equal one.
        const bool unchanged = value.is_null() ? found == values.end() : found != values.end() && *found == value;
        if (unchanged) {
            return false; // the file already says so: no write (a profile refresh stores the same profile often)
        }
        if (value.is_null()) {
            values.erase(found);
        } else {
            values[std::string(key)] = std::move(value);
        }
        return true;
    });
}

void PreferencesStore::removeAll()
{
    std::lock_guard lock(m_mutex);
    const FileLock fileLock(m_lockFile, kPreferencesFileMode);
    m_values = nlohmann::json::object();
    std::error_code ignored;
    std::filesystem::remove(m_file, ignored);
}

std::error_code PreferencesStore::update(const Change& change)
{
    std::lock_guard lock(m_mutex);
    std::error_code error;
    // A failure here is not returned; the write below reports its own error if the folder is
    // missing.
    std::filesystem::create_directories(m_file.parent_path(), error);
    const FileLock fileLock(m_lockFile, kPreferencesFileMode);
    // What other processes of the program stored since this one last looked is kept: the change applies to it.
    m_values = readFile();
    nlohmann::json values = m_values;
    if (!change(values)) {
        return {};
    }
    // The output is compact and keeps non-ASCII text as UTF-8; invalid UTF-8 in strings is
    // replaced rather than thrown on.
    const std::string text = values.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    error = writeFileAtomically(m_file, text, kPreferencesFileMode, m_fileSteps);
    if (error) {
        logFormat("could not write preferences file {}: {}", m_file.string(), error.message());
        return error; // m_values keeps what the file holds, so storing the value again retries the write
    }
    m_values = std::move(values);
    return {};
}

nlohmann::json PreferencesStore::readFile() const
{
    std::string text;
    if (readWholeFile(m_file, text)) {
        return nlohmann::json::object(); // no file yet: an empty store
    }
    // With exceptions off, text that is not JSON yields a discarded value, which is not an object.
    // It takes the damaged path, as valid JSON of another type, such as an array, does.
    nlohmann::json parsed = nlohmann::json::parse(text, nullptr, false);
    if (!parsed.is_object()) {
        logFormat("preferences file {} is damaged; starting from defaults", m_file.string());
        return nlohmann::json::object();
    }
    return parsed;
}

} // namespace vantrel::platform
