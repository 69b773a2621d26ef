/*
 * Keeps usage events in a file-backed queue and uploads them as one JSON body grouped by
 * collection. addEvent and every queue file operation are posted to m_background, so the file is
 * only touched there. The upload flags, the waiting completions and the retry timer are read and
 * written on the main queue. An upload runs startUpload, which reads the queue and builds the body
 * in the background, then send, then onSent back on the main queue. attemptEnded then resets the
 * back-off or schedules a retry, may start the next upload, and runs the completions last.
 */
#include "core/analytics/AnalyticsClient.h"

#include "core/analytics/AnalyticsConsent.h"
#include "core/base/Deployment.h"
#include "core/dispatch/MainQueue.h"
#include "core/store/UserDefaults.h"

#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ProgramInfo.h"

#include <algorithm>
#include <fmt/format.h>
#include <iterator>
#include <set>
#include <utility>

namespace vantrel {
namespace {

constexpr const char* kIdKey = "id";
constexpr const char* kCollectionKey = "collection";
constexpr const char* kEventKey = "event";

// Only a 2xx status counts; a Result without a value (a transport error) or any other status is a
// failure that leads to a retry.
bool succeeded(const Result<http::Response>& outcome)
{
    return outcome && outcome.value().status >= 200 && outcome.value().status < 300;
}

} // namespace

AnalyticsClient::AnalyticsClient(std::filesystem::path queueFile, std::string uploadUrl, http::Client& client,
                                 Consent consent)
    : m_uploadUrl(std::move(uploadUrl))
    , m_client(client)
    , m_consent(std::move(consent))
    , m_queueFile(queueFile, kMaxQueuedEvents)
{
    // A process killed while rewriting the queue leaves its temporary copy of the events.
    m_background.post([queueFile] { platform::removeStaleTemporaryFiles(queueFile); });
}

AnalyticsClient& AnalyticsClient::sharedClient()
{
    // Built on first use; the consent callback reads the core preferences on every call, so
    // switching analytics off affects the next event or upload.
    static AnalyticsClient client(
        platform::paths::preferencesDirectory() / (platform::currentProgram().identifier + ".analytics.jsonl"),
        deployment::analyticsUrl(), http::Client::shared(),
        [] { return usageAnalyticsAllowed(UserDefaults::coreInstance()); });
    return client;
}

void AnalyticsClient::configure(std::string, std::string writeKey, std::string)
{
    // Only the write key is kept; the project id and read key are not used by this client.
    m_writeKey = std::move(writeKey);
    upload(); // events an earlier run could not deliver
}

void AnalyticsClient::setGlobalProperties(Json properties)
{
    // A non-object such as null, an array or a number resets the properties to an empty object, so
    // the merge in addEvent always starts from a dictionary.
    m_globalProperties = properties.is_object() ? std::move(properties) : Json::object();
}

void AnalyticsClient::addEvent(const std::string& collection, Json event)
{
    if (!m_consent()) {
        return;
    }
    // Global properties come first and the event's own members overwrite them: globals {client:
    // macOS} with event {client: x} queue client x. A non-object event adds nothing, leaving only
    // the globals.
    Json merged = m_globalProperties;
    merged.update(event.is_object() ? event : Json::object());
    // A successful upload later uses this id to remove exactly this entry from the file.
    Json entry = {{kIdKey, newEventId()}, {kCollectionKey, collection}, {kEventKey, std::move(merged)}};
    // The entry is moved into the task and written on m_background, so addEvent returns before the
    // disk is touched.
    m_background.post([this, entry = std::move(entry)] { m_queueFile.append(entry); });
}

void AnalyticsClient::upload(Completion finished)
{
    if (!m_consent()) {
        // Without consent, everything queued is dropped in the background, and finished still runs
        // on the main queue after the removal.
        inBackground([](EventQueueFile& queue) { queue.removeIf([](const Json&) { return true; }); },
                     std::move(finished));
        return;
    }
    if (m_retryPending) {
        // The retry carries every queued event; new events do not make the failing service busier.
        if (finished) {
            finished();
        }
        return;
    }
    if (finished) {
        // Completions gather here until startUpload takes them; an upload already running holds
        // its own set.
        m_waitingForUpload.push_back(std::move(finished));
    }
    if (m_uploading) {
        m_uploadAgain = true; // events queued after the running upload read the queue go out right after it
        return;
    }
    startUpload();
}

void AnalyticsClient::startUpload()
{
    m_uploading = true;
    // Cleared here because this upload reads the whole queue, which covers every earlier request.
    m_uploadAgain = false;
    // Reading the queue, building the body and handing it to the HTTP client all stay off the main queue.
    m_background.post([this, writeKey = m_writeKey, finished = std::exchange(m_waitingForUpload, {})] {
        Batch batch;
        Json events = Json::object();
        for (Json& entry : m_queueFile.entries()) {
            batch.ids.push_back(entry[kIdKey].get<std::string>());
            // Groups by collection: entries for collections a and b become {"a": [...], "b":
            // [...]}, each list in queue order.
            events[entry[kCollectionKey].get<std::string>()].push_back(std::move(entry[kEventKey]));
        }
        if (batch.ids.empty()) {
            // An empty queue counts as a successful attempt with nothing sent, so the back-off is
            // reset and the completions run.
            MainQueue::postIfInstalled([this, finished] { attemptEnded(true, finished); });
            return;
        }
        // Invalid UTF-8 in a string is replaced instead of throwing, so one bad value cannot stop
        // the whole batch.
        batch.body = events.dump(-1, ' ', false, Json::error_handler_t::replace);
        send(std::move(batch), writeKey, finished);
    });
}

void AnalyticsClient::send(Batch batch, const std::string& writeKey, std::vector<Completion> finished)
{
    http::Request request;
    request.method = "POST";
    request.url = m_uploadUrl;
    request.headers = {{"Authorization", writeKey}, {"Content-Type", "application/json"}};
    request.body = std::move(batch.body);
    m_client.send(std::move(request),
                  [this, ids = std::move(batch.ids), finished = std::move(finished)](Result<http::Response> outcome) {
                      // The result is posted to the main queue because onSent and attemptEnded
                      // change state that lives there.
                      MainQueue::postIfInstalled([this, outcome = std::move(outcome), ids, finished]() mutable {
                          onSent(outcome, std::move(ids), std::move(finished));
                      });
                  });
}

void AnalyticsClient::onSent(const Result<http::Response>& outcome, std::vector<std::string> ids,
                             std::vector<Completion> finished)
{
    if (!succeeded(outcome)) {
        // A Result holding a response logs its status; one without a value logs its error text.
        logFormat("analytics upload failed: {}",
                  outcome ? "status " + std::to_string(outcome.value().status) : outcome.error().text());
        attemptEnded(false, std::move(finished));
        return;
    }
    // Exactly the events this upload carried: events queued meanwhile, by this process or another, stay.
    m_background.post([this, ids = std::move(ids)] {
        const std::set<std::string> sent(ids.begin(), ids.end());
        // Entries are matched by id, so any entry appended after the batch was read, by this
        // process or another, is kept.
        m_queueFile.removeIf([&sent](const Json& entry) { return sent.count(entry[kIdKey].get<std::string>()) > 0; });
    });
    attemptEnded(true, std::move(finished));
}

void AnalyticsClient::attemptEnded(bool delivered, std::vector<Completion> finished)
{
    m_uploading = false;
    if (delivered) {
        // Success resets the back-off, so the next failure waits kFirstRetryDelay again.
        m_retryDelay = kFirstRetryDelay;
    } else {
        scheduleRetry();
        // Those who asked meanwhile are told now: the retry carries their events, at a time not worth waiting for.
        m_uploadAgain = false;
        // Completions of callers who asked during the failed attempt join this attempt's list and
        // run below instead of starting another upload.
        std::move(m_waitingForUpload.begin(), m_waitingForUpload.end(), std::back_inserter(finished));
        m_waitingForUpload.clear();
    }
    if (m_uploadAgain) {
        // The new upload's queue read is posted before the completion task below, so it runs first
        // on m_background.
        startUpload();
    }
    // After the queue file work posted above, so that a finished upload's events are gone when it is told.
    inBackground([](EventQueueFile&) {}, [finished = std::move(finished)] {
        for (const Completion& completion : finished) {
            completion();
        }
    });
}

void AnalyticsClient::removeQueuedEvents(const std::string& member, const std::string& value, Completion finished)
{
    inBackground(
        [member, value](EventQueueFile& queue) {
            queue.removeIf([&](const Json& entry) {
                const Json& event = entry[kEventKey];
                return event.contains(member) && event[member] == value;
            });
        },
        std::move(finished));
}

Json AnalyticsClient::queuedEvents()
{
    Json batch = Json::object();
    // Blocks the caller until every task posted before it, such as pending appends and removals,
    // has run, so just-added events are included.
    m_background.runAndWait([this, &batch] {
        for (Json& entry : m_queueFile.entries()) {
            batch[entry[kCollectionKey].get<std::string>()].push_back(std::move(entry[kEventKey]));
        }
    });
    return batch;
}

void AnalyticsClient::scheduleRetry()
{
    if (m_retryPending) {
        return;
    }
    m_retryPending = true;
    // At most one timer is pending at a time. When it fires it clears the flag first, so its own
    // upload call is not turned away.
    MainQueue::shared().postAfter(m_retryDelay, [this] {
        m_retryPending = false;
        upload();
    });
    // The delay doubles after each scheduled retry up to the cap: 1 s, 2 s, 4 s, and so on to 256
    // s, then 300 s, because 512 s is capped.
    m_retryDelay = std::min(m_retryDelay * 2, kLongestRetryDelay);
}

void AnalyticsClient::inBackground(std::function<void(EventQueueFile&)> work, Completion finished)
{
    m_background.post([this, work = std::move(work), finished = std::move(finished)] {
        // finished is posted only after work returns, so it sees the queue file already changed.
        work(m_queueFile);
        if (finished) {
            MainQueue::postIfInstalled(finished);
        }
    });
}

std::string AnalyticsClient::newEventId()
{
    // Two 64-bit draws, each written as 16 zero-padded hex digits, form a 32-character id; the
    // generator is seeded from std::random_device when the client is built.
    return fmt::format("{:016x}{:016x}", m_ids(), m_ids());
}

} // namespace vantrel
