/*
 * Stores queue entries as newline-separated JSON objects and guards each operation with a separate
 * lock file beside the queue, so processes sharing it take turns. append adds one line through
 * O_APPEND. Once the line count reaches capacity, append instead rewrites the file, trimming the
 * oldest entries. removeIf and that trim rewrite the file atomically from the entries readEntries
 * parsed, which skips any line that is not a valid entry.
 */
#include "core/analytics/EventQueueFile.h"

#include "platform/AtomicFile.h"
#include "platform/FileLock.h"
#include "platform/Log.h"
#include "platform/UniqueFd.h"

#include <algorithm>
#include <fcntl.h>

namespace vantrel {
namespace {

constexpr mode_t kQueueFileMode = 0600;

bool isEntry(const Json& entry)
{
    return entry.is_object() && entry.contains("id") && entry["id"].is_string() && entry.contains("collection")
        && entry["collection"].is_string() && entry.contains("event") && entry["event"].is_object();
}

std::string lineOf(const Json& entry)
{
    return entry.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

} // namespace

EventQueueFile::EventQueueFile(std::filesystem::path file, std::size_t capacity)
    : m_file(std::move(file))
    , m_lockFile(m_file.parent_path() / ("." + m_file.filename().string() + ".lock"))
    , m_capacity(capacity)
{
}

void EventQueueFile::append(const Json& entry)
{
    std::error_code ignored;
    // Creating the directory first lets the lock and queue files be made on the first run; errors
    // are ignored here.
    std::filesystem::create_directories(m_file.parent_path(), ignored);
    const platform::FileLock lock(m_lockFile, kQueueFileMode);
    std::string content;
    (void)platform::readWholeFile(m_file, content); // a missing file is an empty queue
    // Counts lines rather than valid entries, so this check needs no parsing.
    if (static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')) >= m_capacity) {
        std::vector<Json> kept = readEntries();
        // With capacity 1000 and 1000 valid entries, 1001 - 1000 = 1 is dropped. With 990 valid
        // entries among 1000 lines, none is dropped and the rewrite only sheds the broken lines.
        const std::size_t dropped = kept.size() + 1 - std::min(kept.size() + 1, m_capacity);
        if (dropped > 0) {
            logFormat("analytics queue is full; dropped the oldest {} of {} events", dropped, kept.size() + 1);
        }
        kept.erase(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(dropped));
        kept.push_back(entry);
        rewrite(kept);
        return;
    }
    // A line cut short by a crash is closed first, so that it spoils no other entry.
    const std::string line = (content.empty() || content.back() == '\n' ? "" : "\n") + lineOf(entry);
    const platform::UniqueFd out(::open(m_file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, kQueueFileMode));
    // writeAll yields a value that is true on failure, the same convention readWholeFile follows
    // below.
    if (!out || platform::posixFileSteps().writeAll(out.get(), line)) {
        logFormat("could not keep an analytics event in {}", m_file.string());
    }
}

std::vector<Json> EventQueueFile::entries() const
{
    const platform::FileLock lock(m_lockFile, kQueueFileMode);
    return readEntries();
}

void EventQueueFile::removeIf(const std::function<bool(const Json& entry)>& removed)
{
    const platform::FileLock lock(m_lockFile, kQueueFileMode);
    std::vector<Json> kept = readEntries();
    // remove_if keeps the remaining entries in order; the file is rewritten only when at least one
    // entry matched.
    const auto removedFrom = std::remove_if(kept.begin(), kept.end(), removed);
    if (removedFrom != kept.end()) {
        kept.erase(removedFrom, kept.end());
        rewrite(kept);
    }
}

std::vector<Json> EventQueueFile::readEntries() const
{
    std::string content;
    std::vector<Json> found;
    // Any read error, a missing file included, gives an empty list.
    if (platform::readWholeFile(m_file, content)) {
        return found;
    }
    std::string_view rest(content);
    while (!rest.empty()) {
        // find returns npos for a last line without a newline, and min turns that into the
        // remaining length.
        const std::size_t end = std::min(rest.find('\n'), rest.size());
        std::optional<Json> entry = parseJson(rest.substr(0, end));
        if (entry && isEntry(*entry)) {
            found.push_back(std::move(*entry));
        }
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return found;
}

void EventQueueFile::rewrite(const std::vector<Json>& entries) const
{
    std::string content;
    for (const Json& entry : entries) {
        content += lineOf(entry);
    }
    // A failure is only logged; callers are not told.
    if (const auto error = platform::writeFileAtomically(m_file, content, kQueueFileMode)) {
        logFormat("could not keep the analytics queue in {}: {}", m_file.string(), error.message());
    }
}

} // namespace vantrel
