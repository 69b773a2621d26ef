#pragma once

#include "core/dispatch/SerialQueue.h"
#include "core/analytics/EventQueueFile.h"
#include "core/base/JsonValue.h"
#include "core/service/HttpClient.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace vantrel {

/**
 * Queues usage events per collection and uploads them in batches to the analytics service. The queue lives in a
 * file (EventQueueFile), so events survive the end of the process and an outage of the service, and several
 * processes of one program may share it; it holds at most kMaxQueuedEvents (the oldest go first when it is
 * full). Every file access and the building of an upload run on a background queue: the main queue only hands
 * events over. A successful upload removes exactly the events it carried. A failed upload is retried after a
 * pause that grows with each failure; new events wait for that retry instead of starting uploads of their own.
 * While the user does not allow usage analytics, no event is queued and nothing is sent. Every event gets the
 * global properties. Used on the main queue only.
 */
class AnalyticsClient {
public:
    using Completion = std::function<void()>;
    /** Whether the user allows usage analytics now; asked for every event and every upload. */
    using Consent = std::function<bool()>;

    static constexpr std::size_t kMaxQueuedEvents = 1000;
    static constexpr std::chrono::milliseconds kFirstRetryDelay{1000};
    static constexpr std::chrono::milliseconds kLongestRetryDelay{5 * 60 * 1000};

    /** A client whose queue is kept in queueFile, uploading to uploadUrl over client while consent holds. */
    AnalyticsClient(std::filesystem::path queueFile, std::string uploadUrl, http::Client& client,
                    Consent consent = [] { return true; });

    /** The client of the process: its queue sits beside the program's preferences. */
    static AnalyticsClient& sharedClient();

    /** The project and its keys; events are uploaded with the write key. Starts uploading what is queued. */
    void configure(std::string projectId, std::string writeKey, std::string readKey);
    /** A dictionary added to every event queued from now on (the event's own members win). */
    void setGlobalProperties(Json properties);

    /** Queues the event in the named collection (nothing without the user's consent). */
    void addEvent(const std::string& collection, Json event);
    /**
     * Uploads everything queued; finished runs on the main queue once an attempt that carried the events queued
     * before the call has ended, whatever its outcome (while an upload is running, the next one starts when it
     * ends). While a failed upload waits for its retry, which will carry every queued event, finished runs at
     * once and nothing more is sent. Without the user's consent, the queued events are discarded instead.
     */
    void upload(Completion finished = {});
    /** Removes the queued events whose member equals value (e.g. "username" = the e-mail of a user signing out). */
    void removeQueuedEvents(const std::string& member, const std::string& value, Completion finished = {});

    /** The events waiting for upload, as {"collection": [events...]}. Waits for the queue file work before it. */
    Json queuedEvents();

private:
    /** A batch ready to send: the request body and the identifiers of the events it carries. */
    struct Batch {
        std::string body;
        std::vector<std::string> ids;
    };

    void startUpload();
    /** On the background queue: hands the batch to the HTTP client. */
    void send(Batch batch, const std::string& writeKey, std::vector<Completion> finished);
    void onSent(const Result<http::Response>& outcome, std::vector<std::string> ids, std::vector<Completion> finished);
    void attemptEnded(bool delivered, std::vector<Completion> finished);
    void scheduleRetry();
    /** Runs work on the background queue, then finished (if any) on the main queue. */
    void inBackground(std::function<void(EventQueueFile&)> work, Completion finished);
    std::string newEventId();

    const std::string m_uploadUrl;
    http::Client& m_client;
    const Consent m_consent;
    std::string m_writeKey;
    Json m_globalProperties = Json::object();
    std::mt19937_64 m_ids{std::random_device{}()};
    bool m_uploading = false;
    bool m_uploadAgain = false; ///< an upload was asked for while one was running
    std::vector<Completion> m_waitingForUpload; ///< completions of the upload about to start
    bool m_retryPending = false;
    std::chrono::milliseconds m_retryDelay = kFirstRetryDelay;
    EventQueueFile m_queueFile; ///< touched on m_background only
    /** Declared last: its tasks use the members above until it has finished them, also those not started. */
    SerialQueue m_background{SerialQueue::AtDestruction::finishPending};
};

} // namespace vantrel
