#pragma once

#include "core/base/JsonValue.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <vector>

namespace vantrel {

/**
 * The file that keeps the usage events waiting for upload: one entry per line, each a compact JSON object
 * {"id": unique text, "collection": name, "event": {...}}, oldest first. Adding an event appends one line; only
 * removals and a full queue rewrite the file (atomically). Every operation holds the file's lock, so several
 * processes of one program may add, read and remove events at once without losing each other's. A line that
 * holds no entry (a write cut short by a crash) is skipped. Operations wait for the disk: call them off the
 * main queue. Not thread-safe: one thread uses one object.
 */
class EventQueueFile {
public:
    /** The queue kept in file; it holds at most capacity entries (the oldest go first). */
    EventQueueFile(std::filesystem::path file, std::size_t capacity);

    /** Adds entry at the end. */
    void append(const Json& entry);
    /** Every entry, oldest first. */
    std::vector<Json> entries() const;
    /** Removes each entry for which removed(entry) holds. */
    void removeIf(const std::function<bool(const Json& entry)>& removed);

private:
    std::vector<Json> readEntries() const;
    void rewrite(const std::vector<Json>& entries) const;

    const std::filesystem::path m_file;
    const std::filesystem::path m_lockFile;
    const std::size_t m_capacity;
};

} // namespace vantrel
