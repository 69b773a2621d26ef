// Usage events from the trackers to the sandbox's collector, through the analytics client's on-disk queue.

#include "core/analytics/AnalyticsClient.h"
#include "core/analytics/AnalyticsConsent.h"
#include "core/analytics/FinalizerTracker.h"
#include "core/analytics/ShellKeenTracker.h"
#include "core/base/Deployment.h"
#include "core/messaging/VantrelDaemonUtils.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "tests/support/FakeAuthority.h"
#include "tests/support/MainQueueFixture.h"
#include "tests/support/SandboxEnvironment.h"
#include "tests/support/ScopedEnvironment.h"

#include <gtest/gtest.h>

#include <memory>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using testing::SandboxEnvironment;

/** Every event the collector has received since the test began, per collection. */
class Collector {
public:
    // Remembers how many batches the sandbox had already received, so events() skips batches from
    // earlier tests. As the fixture's last member, it is built after the client and tracker.
    Collector()
        : m_seen(SandboxEnvironment::sandbox().analyticsBatches().size())
    {
    }

    // Scans only batches at indices m_seen and later, in arrival order. For example, with m_seen 2
    // and four batches, only batches 2 and 3 count. A batch without the collection adds nothing,
    // since value() falls back to an empty array.
    std::vector<Json> events(const std::string& collection) const
    {
        std::vector<Json> found;
        // The batch list is fetched again on every call, so a runUntil predicate that calls
        // events() sees batches that arrive while it polls.
        const auto batches = SandboxEnvironment::sandbox().analyticsBatches();
        for (std::size_t i = m_seen; i < batches.size(); ++i) {
            for (const Json& event : batches[i]["events"].value(collection, Json::array())) {
                found.push_back(event);
            }
        }
        return found;
    }

private:
    std::size_t m_seen;
};

/** How many uploads reached the collector since the test began, whatever it answered. */
class UploadCounter {
public:
    // Counts every POST to an events target, whether it succeeded or failed. This differs from
    // Collector, which sees only the batches the sandbox accepted.
    UploadCounter()
        : m_seen(uploads().size())
    {
    }

    std::size_t count() const { return uploads().size() - m_seen; }
    /** The events of the latest upload, per collection. */
    Json lastBatch() const { return parseJson(uploads().back().body).value_or(Json()); }

private:
    // Builds a fresh filtered list from the sandbox's recorded requests on each call. Only POSTs
    // whose target ends in "/events" are kept.
    static std::vector<sandbox::RecordedRequest> uploads()
    {
        std::vector<sandbox::RecordedRequest> found;
        for (sandbox::RecordedRequest& request : SandboxEnvironment::sandbox().requests()) {
            if (request.method == "POST" && request.target.ends_with("/events")) {
                found.push_back(std::move(request));
            }
        }
        return found;
    }

    std::size_t m_seen;
};

// Members are built in declaration order. The folder comes first because the store, storage and
// queue file live inside it. The preferences need the store and storage, and the tracker needs the
// client and preferences.
class UsageTrackerTest : public ::testing::Test, protected testing::MainQueueFixture {
protected:
    UsageTrackerTest()
    {
        // Faults left by an earlier test are dropped before the tracker is initialized, so uploads
        // succeed unless a test adds its own fault.
        SandboxEnvironment::sandbox().clearFaults();
        tracker.initializeWithProjectId(deployment::kAnalyticsProjectId, deployment::kAnalyticsWriteKey,
                                        deployment::kAnalyticsReadKey);
    }

    // The stored user has only an email. The tests expect that email in each event's "username"
    // field.
    void signIn(const char* email) { preferences.setRESTShellUser(RESTShellUser::createFromDict({{"email", email}})); }

    /** Asks for an upload and runs the main queue until its attempt has ended. */
    bool uploadAndWait(AnalyticsClient& uploader)
    {
        // The completion callback is the only signal that the attempt ended. It flips the flag
        // whether the upload was accepted, failed or never sent.
        bool ended = false;
        uploader.upload([&ended] { ended = true; });
        return runUntil([&] { return ended; });
    }

    testing::TempDirectory folder;
    platform::PreferencesStore store{folder / "prefs.json"};
    SecureStorage storage{folder / "Vantrel", folder / "Tessmark", std::make_unique<testing::FakeAuthority>()};
    ShellUserDefaults preferences{store, storage};
    AnalyticsClient client{folder / "queue.json", SandboxEnvironment::sandbox().analyticsUrl(), http::Client::shared()};
    // The tracker's clock lambda reads this member on each call, so a test moves time by changing
    // it. For example, adding 1500 turns into 1500 ms of page time.
    double now = 1'700'000'000'000.0; ///< the trackers' clock, in milliseconds
    ShellKeenTracker tracker{client, preferences, [this] { return now; }};
    Collector collector;
};

TEST_F(UsageTrackerTest, PageViewsCarryTheUserAndTheGlobalProperties)
{
    tracker.setVersionString("2.0 (200)");
    signIn("ann@corvane.test");
    EXPECT_FALSE(tracker.trackRawEventForName("clickstream", Json::object()));
    tracker.trackPageViewForPage(""); // nothing for an empty page name
    tracker.trackPageViewForPage("ForwardsPage");
    ASSERT_TRUE(runUntil([&] { return !collector.events("clickstream").empty(); }));
    const Json event = collector.events("clickstream").front();
    EXPECT_EQ(event["page"], "ForwardsPage");
    EXPECT_EQ(event["event_type"], "macos_page_opened");
    EXPECT_EQ(event["username"], "ann@corvane.test");
    EXPECT_EQ(event["client"], "macOS");
    EXPECT_TRUE(event["os_version"].is_string());
    EXPECT_EQ(collector.events("clickstream").size(), 1u);
    // Each batch carries the write key that the fixture passed at initialization.
    EXPECT_EQ(SandboxEnvironment::sandbox().analyticsBatches().back()["key"], deployment::kAnalyticsWriteKey);
}

TEST_F(UsageTrackerTest, TheSessionSummaryCountsAttemptsAndPageTime)
{
    // Three increments give login_attempts 3, and the single reset_password increment gives 1.
    for (int i = 0; i < 3; ++i) {
        tracker.incrementSummaryNumericValueForKey("login_attempts");
    }
    tracker.incrementSummaryNumericValueForKey("reset_password_attempts");
    // Page time runs from unpause to pause. With the clock moved 1500 ms in between, the summary
    // reports 1500 for that key.
    tracker.sessionPageViewUnPause("time_login1_page");
    now += 1500;
    tracker.sessionPageViewPause("time_login1_page");
    tracker.updateAndFlushKeenSummaryMapWithCompletionHandler({});
    ASSERT_TRUE(runUntil([&] { return !collector.events("session_summary").empty(); }));
    const Json summary = collector.events("session_summary").front();
    EXPECT_EQ(summary["login_attempts"], 3);
    EXPECT_EQ(summary["reset_password_attempts"], 1);
    EXPECT_EQ(summary["time_login1_page"], 1500);
    EXPECT_FALSE(summary.contains("username")) << "nobody is signed in";

    // Nothing happened since: with nobody signed in, the next summary is empty and not even queued.
    ASSERT_TRUE(runUntil([&] { return client.queuedEvents().empty(); }));
    tracker.updateAndFlushKeenSummaryMapWithCompletionHandler({});
    EXPECT_TRUE(client.queuedEvents().empty());
}

TEST_F(UsageTrackerTest, EventsWaitOnDiskWhileTheCollectorIsDownAndArriveLater)
{
    // The final argument 1 limits the fault to one answer: only the first events upload gets 503,
    // and later uploads reach the collector.
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::answer("events", 503, Json(), 1));
    signIn("bob@corvane.test");
    tracker.trackHandledEventForName("clickstream", {{"page", "Login2Page"}, {"event_type", "macos_signin"}});
    // The event is in the queue right after tracking, before any upload outcome is known.
    EXPECT_EQ(client.queuedEvents()["clickstream"].size(), 1u);
    {
        // A program that ends now loses nothing: the next one finds the event in the queue file.
        AnalyticsClient restarted(folder / "queue.json", SandboxEnvironment::sandbox().analyticsUrl(),
                                  http::Client::shared());
        // A second client opened on the same queue file reads the event from disk. It was not
        // given the event in memory.
        EXPECT_EQ(restarted.queuedEvents()["clickstream"].size(), 1u);
    }
    // The longer timeout leaves room for the retry that follows the failed 503 attempt.
    ASSERT_TRUE(runUntil([&] { return !collector.events("clickstream").empty(); }, 15s));
    EXPECT_EQ(collector.events("clickstream").front()["username"], "bob@corvane.test");
    EXPECT_TRUE(runUntil([&] { return client.queuedEvents().empty(); }));
}

TEST_F(UsageTrackerTest, TheQueueKeepsTheNewestEventsWhenItIsFull)
{
    // An empty count keeps the fault for every upload, so nothing leaves the queue during the
    // loop.
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::answer("events", 503, Json(), {})); // down for good
    // Five events more than the cap: the five oldest (n 0 to 4) are dropped, and the queue starts
    // at n 5.
    for (std::size_t i = 0; i < AnalyticsClient::kMaxQueuedEvents + 5; ++i) {
        client.addEvent("clickstream", {{"n", i}});
    }
    const Json queued = client.queuedEvents()["clickstream"];
    ASSERT_EQ(queued.size(), AnalyticsClient::kMaxQueuedEvents);
    EXPECT_EQ(queued.front()["n"], 5);
    SandboxEnvironment::sandbox().clearFaults();
}

TEST_F(UsageTrackerTest, AnUploadRemovesExactlyTheEventsItCarried)
{
    ASSERT_TRUE(uploadAndWait(client)); // the start-up upload is over
    for (int i = 0; i < 3; ++i) {
        client.addEvent("clickstream", {{"sent", i}});
    }
    bool ended = false;
    client.upload([&ended] { ended = true; });
    // While the upload is on its way, the queue overflows: the sent events leave it and newer ones take their place.
    for (std::size_t i = 0; i < AnalyticsClient::kMaxQueuedEvents; ++i) {
        client.addEvent("clickstream", {{"kept", i}});
    }
    // After the upload, removal touches only the three events it carried. Those are already gone,
    // so the full run of "kept" events from 0 stays.
    ASSERT_TRUE(runUntil([&] { return ended; }));
    EXPECT_EQ(collector.events("clickstream").size(), 3u);
    const Json queued = client.queuedEvents()["clickstream"];
    ASSERT_EQ(queued.size(), AnalyticsClient::kMaxQueuedEvents);
    EXPECT_EQ(queued.front()["kept"], 0);
}

TEST_F(UsageTrackerTest, TwoProcessesSharingTheQueueFileKeepEachOthersEvents)
{
    // Two clients on one file stand for two processes of one program: their file locks exclude each other alike.
    constexpr int kEventsEach = 200;
    // Both clients use the same file path. Each iteration interleaves the other client's append
    // with one's append-and-remove rewrite.
    AnalyticsClient other(folder / "shared.jsonl", SandboxEnvironment::sandbox().analyticsUrl(), http::Client::shared());
    AnalyticsClient one(folder / "shared.jsonl", SandboxEnvironment::sandbox().analyticsUrl(), http::Client::shared());
    for (int i = 0; i < kEventsEach; ++i) {
        other.addEvent("clickstream", {{"from", "other"}, {"n", i}});
        // One records an event and removes it again (as an upload does): a rewrite of the file each time.
        one.addEvent("clickstream", {{"from", "one"}, {"n", i}});
        // Removes the events whose "from" field equals "one". These are only the events this
        // client just added, so none of the other client's events should disappear.
        one.removeQueuedEvents("from", "one");
    }
    (void)other.queuedEvents(); // its writes are done
    const Json queued = one.queuedEvents()["clickstream"];
    // Exactly 200 events in order from n 0 shows that no rewrite by one dropped an append by the
    // other.
    ASSERT_EQ(queued.size(), static_cast<std::size_t>(kEventsEach));
    for (int i = 0; i < kEventsEach; ++i) {
        EXPECT_EQ(queued[i], (Json{{"from", "other"}, {"n", i}}));
    }
}

TEST_F(UsageTrackerTest, NewEventsWaitForTheRetryOfAFailedUpload)
{
    // Clears the start-up upload first, so the counter below starts from a quiet client.
    ASSERT_TRUE(uploadAndWait(client));
    // A 400 answer with no count fails every upload until the faults are cleared.
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::answer("events", 400, Json(), {}));
    const UploadCounter uploads;
    constexpr int kEvents = 20;
    int told = 0;
    for (int i = 0; i < kEvents; ++i) {
        tracker.trackHandledEventForName("clickstream", {{"n", i}}, [&told] { ++told; });
        // Each event's completion is awaited before the next one is tracked. So if an upload went
        // out per event, the counter would see it.
        ASSERT_TRUE(runUntil([&] { return told == i + 1; }));
    }
    EXPECT_EQ(uploads.count(), 1u) << "only the first event's upload went out";

    SandboxEnvironment::sandbox().clearFaults();
    // Once the fault is gone, the pending retry becomes the second upload and carries all 20
    // queued events in one batch.
    ASSERT_TRUE(runUntil([&] { return uploads.count() == 2; }));
    EXPECT_EQ(uploads.lastBatch()["clickstream"].size(), static_cast<std::size_t>(kEvents));
    EXPECT_TRUE(runUntil([&] { return client.queuedEvents().empty(); }));
}

TEST_F(UsageTrackerTest, AnalyticsSwitchedOffRecordsAndSendsNothing)
{
    struct Case {
        const char* name;
        std::optional<std::string> variable;
        bool preference;
        bool allowed;
    };
    const Case cases[] = {
        {"nothing switched off", std::nullopt, false, true},
        {"switched off by the environment", "off", false, false},
        {"switched off in the preferences", std::nullopt, true, false},
        {"the variable with another value", "on", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case opens a fresh client on the same file with a consent check that reads the
        // preferences. Because each case ends with an empty queue, the next case starts from
        // nothing.
        AnalyticsClient consenting(folder / "consent.jsonl", SandboxEnvironment::sandbox().analyticsUrl(),
                                   http::Client::shared(), [this] { return usageAnalyticsAllowed(preferences); });
        consenting.configure(deployment::kAnalyticsProjectId, deployment::kAnalyticsWriteKey,
                             deployment::kAnalyticsReadKey);
        // Re-enables analytics first, because a previous case may have left the preference
        // disabled. This lets the "before the switch" event be recorded in every case.
        preferences.setAnalyticsDisabled(false);
        consenting.addEvent("clickstream", {{"recorded", "before the switch"}});

        // The environment variable holds its case value for the rest of the iteration. "off"
        // disables analytics, while "on" behaves like an unset variable.
        const testing::ScopedEnvironment variable(kAnalyticsSwitchVariable, c.variable);
        preferences.setAnalyticsDisabled(c.preference);
        consenting.addEvent("clickstream", {{"recorded", "after the switch"}});
        // With consent withdrawn, only the "before the switch" event is in the queue. The second
        // addEvent recorded nothing.
        EXPECT_EQ(consenting.queuedEvents()["clickstream"].size(), c.allowed ? 2u : 1u);

        const UploadCounter uploads;
        ASSERT_TRUE(uploadAndWait(consenting));
        // Without consent no upload goes out, yet the queue still ends empty: the event recorded
        // earlier is discarded unsent.
        EXPECT_EQ(uploads.count(), c.allowed ? 1u : 0u);
        EXPECT_TRUE(consenting.queuedEvents().empty()) << "sent, or discarded unsent";
    }
    // The choice is the person's at this computer: signing out keeps it.
    preferences.setAnalyticsDisabled(true);
    // Clearing user data leaves the analytics preference set.
    preferences.clearUserData();
    EXPECT_TRUE(preferences.getAnalyticsDisabled());
}

TEST_F(UsageTrackerTest, SigningOutRemovesTheQueuedEventsOfTheUser)
{
    ASSERT_TRUE(uploadAndWait(client));
    // The collector stays down so that every event remains queued for the removal below.
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::answer("events", 503, Json(), {}));
    signIn("bob@corvane.test");
    tracker.trackPageViewForPage("ForwardsPage");
    signIn("ann@corvane.test");
    tracker.trackPageViewForPage("ForwardsPage");
    tracker.trackPageViewForPage("EditForwardsPage");
    client.addEvent("clickstream", {{"page", "nobody's"}});

    bool removed = false;
    // Ann is signed in last, so her two page views go. Bob's view and the event with no username
    // stay, in their original order.
    tracker.removeQueuedEventsOfSignedInUser([&removed] { removed = true; });
    ASSERT_TRUE(runUntil([&] { return removed; }));
    const Json queued = client.queuedEvents()["clickstream"];
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0]["username"], "bob@corvane.test");
    EXPECT_FALSE(queued[1].contains("username"));
    SandboxEnvironment::sandbox().clearFaults();
}

TEST_F(UsageTrackerTest, AnInstallationIsMarkedWithTheSerialOrNotAvailable)
{
    SettingsMessage stored;
    stored.stnAuthToken = "token-9";
    // The token is stored beforehand so the test can check that it travels in the settings message
    // along with the installation marker.
    ASSERT_TRUE(storage.setConfig(stored));
    // This process plays the daemon, which receives the marker as a settings command.
    auto received = std::make_shared<std::vector<SettingsMessage>>();
    // The callback holds only a weak pointer. A command arriving after the test has released the
    // vector is then ignored rather than written to freed memory.
    VantrelDaemonUtils::addObserverForCommandAsDaemon(
        [weak = std::weak_ptr(received)](const std::optional<std::string>& text, const platform::SignalSender&) {
            // Each step from command text to IPC data to JSON falls back to empty on failure. A
            // message that does not parse as settings is skipped.
            const auto settings = parseJson(textOf(IPCCommand::fromString(text.value_or("")).data).value_or(""));
            if (const auto alive = weak.lock(); alive && settings) {
                alive->push_back(SettingsMessage::createFromDict(*settings));
            }
        },
        true);
    const std::pair<std::optional<std::string>, const char*> cases[] = {{"SERIAL-42", "SERIAL-42"},
                                                                         {std::nullopt, "Not available"}};
    for (const auto& [serial, marker] : cases) {
        SCOPED_TRACE(marker);
        received->clear();
        // The serial lambda gives this case's value. A missing serial should become the "Not
        // available" marker.
        FinalizerTracker finalizer(client, storage, [serial = serial] { return serial; });
        finalizer.markInstallationToTrack();
        // Each case clears the received list first, so this waits for the message sent by this
        // case's finalizer.
        ASSERT_TRUE(runUntil([&] { return !received->empty(); }));
        EXPECT_EQ(received->front().stnInstallationToTrack, marker);
        EXPECT_EQ(received->front().stnAuthToken, "token-9") << "the rest of the stored settings travels along";
    }
}

} // namespace
} // namespace vantrel
