// The device loader against the sandbox service: what a screen is told, in which order, with which rows; the
// refresh; failures; and a loader that goes away while its work is under way.

#include "core/CoreData/AsyncOperation.h"
#include "core/CoreData/CoreDataManager.h"
#include "core/CoreData/DevicesLoader.h"
#include "core/CoreData/LocalRESTShellDevice.h"
#include "core/dispatch/NotificationCenter.h"
#include "core/dispatch/SerialQueue.h"
#include "core/service/ShellRESTAPI.h"
#include "core/store/ShellUserDefaults.h"

#include "tests/support/MainQueueFixture.h"
#include "tests/support/SandboxEnvironment.h"
#include "tests/support/TempDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <vector>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using sandbox::Fault;
using testing::SandboxEnvironment;
using DeviceList = DevicesLoader::DeviceList;

// gtest takes ownership of the environment and sets it up before any test; every test here works
// against its sandbox service.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment());

constexpr const char* kDemoToken = "demo-token-7f3a9c2e41b8";
// An hour between refresh ticks, so no tick fires during a test that does not ask for one.
constexpr auto kNoRefresh = std::chrono::hours(1);

/** The rows in short: a device by its serial ("x" after it when unavailable), the header as "|". */
std::string rowsOf(const DeviceList& list)
{
    // Rows become space-separated tokens: for example, device A, the header and an unavailable B
    // give "A | Bx", and "?" stands for a device whose serial is not text.
    std::string text;
    for (const auto& row : list) {
        text += text.empty() ? "" : " ";
        text += row.isOversubscribeHeader ? "|" : textOf(row.device->msgSerial).value_or("?");
        text += !row.isOversubscribeHeader && !row.available ? "x" : "";
    }
    return text;
}

/** A screen: records what the loader tells it, in order, and the lists it receives. */
struct Screen {
    // Every callback's name, in the order the loader made them; lastList is the list from the
    // latest callback that carried one.
    std::vector<std::string> events;
    DeviceList lastList;

    void attach(DevicesLoader& loader)
    {
        loader.setOnPreloadedDevices([this](DeviceList& list) { received("preloaded", list); });
        loader.setOnPreloadedDevicesSilently([this](DeviceList& list) { received("preloadedSilently", list); });
        loader.setOnLoadedDevices([this](DeviceList& list) { received("loaded", list); });
        loader.setOnNoMatchQuery([this] { events.emplace_back("noMatch"); });
        loader.setOnNoResult([this] { events.emplace_back("noResult"); });
        loader.setOnResult([this] { events.emplace_back("result"); });
        // progressOn(empty) is logged when the loader passes true, which the tests expect when the
        // cache is empty.
        loader.setOnProgressOn([this](bool empty) { events.emplace_back(empty ? "progressOn(empty)" : "progressOn"); });
        loader.setOnProgressOff([this] { events.emplace_back("progressOff"); });
        loader.setOnErrorLoading([this](const std::string& message) { events.push_back("error: " + message); });
    }

    void received(const char* event, const DeviceList& list)
    {
        events.emplace_back(event);
        lastList = list;
    }

    bool saw(const std::string& event) const { return count(event) > 0; }
    long count(const std::string& event) const { return std::count(events.begin(), events.end(), event); }
};

class DevicesLoaderTest : public ::testing::Test, protected testing::MainQueueFixture {
protected:
    // Each test starts with no sandbox faults, no user data and the demo token, so it is signed
    // in.
    DevicesLoaderTest()
    {
        SandboxEnvironment::sandbox().clearFaults();
        preferences().clearUserData();
        preferences().setAuthToken(kDemoToken, false);
    }

    ~DevicesLoaderTest() override
    {
        // Requests still under way (slow answers) end here, not in the shared HTTP client as the program exits.
        EXPECT_TRUE(runUntil([this] { return m_requestsReleased >= m_requestsStarted; }, 30s));
        // Background work of the test's loaders must not outlive the store it uses.
        std::promise<void> idle;
        // Posts a marker on the operations queue and waits up to 30 s for it. The fixture's
        // manager is destroyed only after this body, once the work queued before the marker has
        // run.
        SerialQueue::operations().post([&idle] { idle.set_value(); });
        idle.get_future().wait_for(30s);
    }

    static ShellUserDefaults& preferences() { return ShellUserDefaults::sharedInstance(); }

    std::unique_ptr<DevicesLoader> makeLoader(Screen& screen, std::chrono::milliseconds refresh = kNoRefresh)
    {
        // Every loader shares the fixture's manager, the shared API client and the shared
        // preferences; only the refresh interval differs.
        auto loader = std::make_unique<DevicesLoader>(manager, ShellRESTAPI::sharedAPI(), preferences(), refresh);
        screen.attach(*loader);
        return loader;
    }

    void seed(const std::vector<std::string>& serials)
    {
        Json answer = Json::array();
        for (const auto& serial : serials) {
            answer.push_back({{"serial", serial}, {"name", "device " + serial}});
        }
        // Replaces the main context's cache with devices named "device X", the way an answer would
        // be stored.
        ASSERT_TRUE(LocalRESTShellDevice::clearInContext(manager.managedObjectContext()).ok());
        ASSERT_TRUE(LocalRESTShellDevice::devicesFromMessages(answer, manager.managedObjectContext()).ok());
    }

    std::vector<std::string> cachedSerials()
    {
        std::vector<std::string> serials;
        for (const auto& device : LocalRESTShellDevice::getAllInContext(manager.managedObjectContext())) {
            serials.push_back(device.serial.value_or("?"));
        }
        return serials;
    }

    // A default JsonField leaves the user's device limit absent.
    static void setDeviceLimit(const JsonField& limit)
    {
        RESTShellUser user;
        user.msgDeviceLimit = limit;
        preferences().setRESTShellUser(user);
    }

    /** Runs the main queue until the background work queued so far has completed there. */
    void drainBackground()
    {
        bool done = false;
        // An operation with no block: its completion reaches the main queue only after the
        // operations queued before it, since the queue runs one operation at a time in order.
        AsyncOperation::initWithBlock(
            nullptr, [&done] { done = true; }, false, manager)
            ->enqueue();
        ASSERT_TRUE(runUntil([&] { return done; }, 30s));
    }

    static std::size_t deviceListRequests()
    {
        const auto requests = SandboxEnvironment::sandbox().requests();
        // Counts the sandbox's recorded requests for the device list path.
        return static_cast<std::size_t>(std::count_if(
            requests.begin(), requests.end(), [](const auto& request) { return request.target == "/apps/devices/"; }));
    }

    /** How many request operations have started so far. */
    int requestsStarted() const { return m_requestsStarted; }

    testing::TempDirectory documents;
    CoreDataManager manager {documents.path()};

private:
    // Every request operation announces its start and its release (on the main queue).
    int m_requestsStarted = 0;
    int m_requestsReleased = 0;
    NotificationCenter::Registration m_starts = NotificationCenter::defaultCenter().addObserver(
        nShowProgress, [this](const Notification&) { ++m_requestsStarted; });
    NotificationCenter::Registration m_releases = NotificationCenter::defaultCenter().addObserver(
        nHideProgress, [this](const Notification&) { ++m_requestsReleased; });
};

TEST_F(DevicesLoaderTest, TheDeviceLimitMarksRowsAndPlacesTheHeader)
{
    seed({"A", "B", "C", "D"});
    // A limit that is absent or equal to the device count gives no header, 0 puts the header
    // first, and -1 marks every device unavailable with no header.
    const struct {
        JsonField limit;
        const char* rows;
        // For limit 2 the rows A B | C D get indexes 0 1, then 0 for the header, then 2 3, so the
        // devices keep counting past it.
        std::vector<std::int32_t> indexes; // devices count from 0, the header has 0
    } cases[] = {
        {JsonField(), "A B C D", {0, 1, 2, 3}}, {2, "A B | Cx Dx", {0, 1, 0, 2, 3}},
        {1, "A | Bx Cx Dx", {0, 0, 1, 2, 3}},   {0, "| Ax Bx Cx Dx", {0, 0, 1, 2, 3}},
        {-1, "Ax Bx Cx Dx", {0, 1, 2, 3}},      {4, "A B C D", {0, 1, 2, 3}},
    };
    Screen screen;
    auto loader = makeLoader(screen);
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.limit.dump());
        setDeviceLimit(entry.limit);
        // Clears the log so each case sees only its own preload.
        screen.events.clear();
        loader->preloadDevicesSilent(true, true, false);
        ASSERT_TRUE(runUntil([&] { return screen.saw("result"); }));
        EXPECT_EQ(screen.events, (std::vector<std::string> {"preloadedSilently", "result"}));
        EXPECT_EQ(rowsOf(screen.lastList), entry.rows);
        std::vector<std::int32_t> indexes;
        for (const auto& row : screen.lastList) {
            indexes.push_back(row.index);
            EXPECT_TRUE(row.preloaded);
            EXPECT_FALSE(row.loadError);
            // Only the header row has no device.
            EXPECT_EQ(row.device == nullptr, row.isOversubscribeHeader);
        }
        EXPECT_EQ(indexes, entry.indexes);
        // The loader's own collection matches what the screen received.
        EXPECT_EQ(rowsOf(loader->getDevicesCollection()), entry.rows);
    }
}

TEST_F(DevicesLoaderTest, AFirstLoadShowsTheCacheThenTheServiceListAndStartsTheRefresh)
{
    setDeviceLimit(2);
    Screen screen;
    auto loader = makeLoader(screen);
    loader->preloadDevicesSilent(true, true, false);
    ASSERT_TRUE(runUntil([&] { return screen.saw("result"); }));
    EXPECT_EQ(screen.events, (std::vector<std::string> {"preloadedSilently", "result"})) << "not noResult";
    EXPECT_TRUE(screen.lastList.empty());

    // A visible load gives progressOn(empty), since nothing is cached yet, then loaded and
    // progressOff.
    loader->loadDevices(false);
    EXPECT_TRUE(loader->isFetchingData());
    ASSERT_TRUE(runUntil([&] { return screen.saw("progressOff"); }, 30s));
    EXPECT_EQ(screen.events,
              (std::vector<std::string> {"preloadedSilently", "result", "progressOn(empty)", "loaded", "progressOff"}));
    // The sandbox answers with three devices, and the limit of 2 set at the start of the test puts
    // the header before the third.
    EXPECT_EQ(rowsOf(screen.lastList), "CRV-SANDBOX-0001 CRV-SANDBOX-0002 | CRV-SANDBOX-0003x");
    EXPECT_FALSE(screen.lastList.front().preloaded);
    EXPECT_EQ(screen.lastList.front().device->msgName, "Gateway");
    EXPECT_FALSE(loader->isFetchingData());
    // After the first load the refresh tick is planted.
    EXPECT_TRUE(loader->isPollingPlanted());
    // The cache holds every device of the answer, including the one past the limit.
    EXPECT_EQ(cachedSerials(), (std::vector<std::string> {"CRV-SANDBOX-0001", "CRV-SANDBOX-0002", "CRV-SANDBOX-0003"}));
}

TEST_F(DevicesLoaderTest, ASearchNarrowsEveryListAndOneWithoutMatchesSaysSo)
{
    Screen screen;
    auto loader = makeLoader(screen);
    loader->setSearchQuery("GATE");
    // The search also narrows the list from the service: only the Gateway device matches "GATE".
    loader->loadDevices(true);
    ASSERT_TRUE(runUntil([&] { return screen.saw("progressOff"); }, 30s));
    EXPECT_EQ(rowsOf(screen.lastList), "CRV-SANDBOX-0001");
    EXPECT_EQ(cachedSerials().size(), 3u) << "the whole answer is cached";

    const struct {
        const char* query;
        std::vector<std::string> events;
        const char* rows;
    } cases[] = {
        {"no such device", {"preloadedSilently", "noMatch"}, ""},
        {"bulk", {"preloadedSilently", "result"}, "CRV-SANDBOX-0002"},
        {"", {"preloadedSilently", "result"}, "CRV-SANDBOX-0001 CRV-SANDBOX-0002 CRV-SANDBOX-0003"},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.query);
        screen.events.clear();
        loader->setSearchQuery(entry.query);
        // Each query is applied to the cached rows by a preload. A query with no match gives
        // noMatch and an empty list, while an empty query gives all three rows.
        loader->preloadDevicesSilent(true, true, false);
        drainBackground();
        EXPECT_EQ(screen.events, entry.events);
        EXPECT_EQ(rowsOf(screen.lastList), entry.rows);
    }
}

TEST_F(DevicesLoaderTest, AFailedLoadDeliversTheCacheWithLoadError)
{
    const struct {
        const char* name;
        Fault fault;
        bool silent;
        std::vector<std::string> cached;
        std::vector<std::string> events;
    } cases[] = {
        {"service error",
         Fault::answer("devices/", 500, {{"detail", "Down for maintenance."}}),
         false,
         {"A", "B"},
         {"progressOn", "error: Down for maintenance.", "preloaded", "result", "progressOff"}},
        {"silent refresh",
         Fault::answer("devices/", 500),
         true,
         {"A", "B"},
         {"preloadedSilently", "result", "progressOff"}},
        {"not a device list",
         Fault::answer("devices/", 200, {{"detail", "x"}}),
         false,
         {"A", "B"},
         {"progressOn", "error: The device list is not a list", "preloaded", "result", "progressOff"}},
        {"empty cache",
         Fault::closing("devices/", 2),
         false,
         {},
         {"progressOn(empty)", "error: *", "preloaded", "noResult", "result", "progressOff"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        // Each case seeds its cache and lets a first preload settle before the fault is added and
        // the log cleared.
        seed(entry.cached);
        Screen screen;
        auto loader = makeLoader(screen);
        loader->preloadDevicesSilent(true, true, false);
        drainBackground();
        screen.events.clear();

        SandboxEnvironment::sandbox().clearFaults();
        SandboxEnvironment::sandbox().addFault(entry.fault);
        loader->loadDevices(entry.silent);
        ASSERT_TRUE(runUntil([&] { return screen.saw("progressOff"); }, 30s));
        ASSERT_EQ(screen.events.size(), entry.events.size()) << ::testing::PrintToString(screen.events);
        for (std::size_t i = 0; i < entry.events.size(); ++i) {
            // "error: *" accepts any message longer than the prefix, because the text for a closed
            // connection is not fixed here.
            if (entry.events[i] == "error: *") {
                EXPECT_GT(screen.events[i].size(), std::string("error: ").size()) << "a clear message";
            } else {
                EXPECT_EQ(screen.events[i], entry.events[i]);
            }
        }
        // The delivered list is the cache marked with loadError, not as preloaded.
        EXPECT_EQ(screen.lastList.size(), entry.cached.size());
        for (const auto& row : screen.lastList) {
            EXPECT_TRUE(row.loadError);
            EXPECT_FALSE(row.preloaded);
        }
        EXPECT_EQ(cachedSerials(), entry.cached) << "a failure keeps the cache";
    }
}

TEST_F(DevicesLoaderTest, TheRefreshPlantsEachTickAsTheLastStartsAndStaysSilent)
{
    Screen screen;
    auto loader = makeLoader(screen, 100ms);
    // Every answer takes 2 s: ticks every 100 ms keep asking meanwhile, their requests overlap.
    SandboxEnvironment::sandbox().addFault(Fault::delayed("devices/", 2s));
    loader->loadDevices(true);
    ASSERT_TRUE(runUntil([&] { return screen.saw("loaded"); }, 30s));
    const std::size_t first = deviceListRequests();
    // Two more device list requests start while the answers take 2 s, and still only one loaded
    // has arrived.
    ASSERT_TRUE(runUntil([&] { return deviceListRequests() >= first + 2; }, 30s));
    EXPECT_EQ(screen.count("loaded"), 1) << "the ticks did not wait for the answers";

    SandboxEnvironment::sandbox().clearFaults();
    // Once answers are fast, later ticks deliver. Every tick is silent, so there is no progressOn,
    // and each loaded is followed by its progressOff.
    ASSERT_TRUE(runUntil([&] { return screen.count("loaded") >= 3; }, 30s));
    EXPECT_FALSE(screen.saw("progressOn") || screen.saw("progressOn(empty)"));
    EXPECT_EQ(screen.count("progressOff"), screen.count("loaded"));
}

TEST_F(DevicesLoaderTest, NothingIsAskedForWhileSignedOut)
{
    Screen screen;
    auto loader = makeLoader(screen, 50ms);
    loader->loadDevices(true);
    ASSERT_TRUE(runUntil([&] { return screen.saw("loaded"); }, 30s));

    preferences().clearUserData(); // signed out
    // Waits for a fetch already under way to end before counting.
    ASSERT_TRUE(runUntil([&] { return !loader->isFetchingData(); }, 30s));
    const std::size_t signedOut = deviceListRequests();
    runFor(300ms); // six ticks
    EXPECT_EQ(deviceListRequests(), signedOut);
    // The tick stays planted while signed out and asks again once a token returns.
    EXPECT_TRUE(loader->isPollingPlanted());

    preferences().setAuthToken(kDemoToken, false);
    EXPECT_TRUE(runUntil([&] { return deviceListRequests() > signedOut; }, 30s)) << "the refresh goes on";
}

TEST_F(DevicesLoaderTest, ADestroyedLoaderIsToldNothingMoreAndStopsRefreshing)
{
    // Destroyed while its list and its request are under way.
    std::vector<std::string> hidden;
    auto hide = NotificationCenter::defaultCenter().addObserver(
        nHideProgress, [&hidden](const Notification& notice) { hidden.push_back(notice.name); });
    // The device list answer is delayed by 300 ms, so the request is still under way at the reset.
    SandboxEnvironment::sandbox().addFault(Fault::delayed("devices/", 300ms, 1));
    Screen screen;
    auto loader = makeLoader(screen);
    loader->preloadDevicesSilent(true, true, false);
    loader->loadDevices(false);
    loader.reset();
    // The request operation still ends and posts its hide notice after its loader is gone.
    ASSERT_TRUE(runUntil([&] { return !hidden.empty(); }, 30s)) << "the request's completion has run";
    drainBackground();
    // Only the progressOn made by loadDevices itself reached the screen; neither the preload nor
    // the answer was delivered.
    EXPECT_EQ(screen.events, (std::vector<std::string> {"progressOn(empty)"}));

    // Destroyed by its screen from within a delivery: the rest of the delivery is not made.
    Screen closing;
    loader = makeLoader(closing);
    // Replaces the screen's callback with one that destroys the loader while it is delivering.
    loader->setOnPreloadedDevicesSilently([&](DeviceList&) {
        closing.events.emplace_back("preloadedSilently");
        loader.reset();
    });
    loader->preloadDevicesSilent(true, true, false);
    drainBackground();
    // The result callback that follows a preload in the other tests is not made.
    EXPECT_EQ(closing.events, (std::vector<std::string> {"preloadedSilently"}));

    // Destroyed with a refresh pending: no request follows.
    Screen refreshing;
    loader = makeLoader(refreshing, 50ms);
    loader->loadDevices(true);
    ASSERT_TRUE(runUntil([&] { return refreshing.saw("loaded"); }, 30s));
    ASSERT_TRUE(loader->isPollingPlanted());
    const std::size_t requests = deviceListRequests();
    // Both counts are taken after the first load, so any request started by a pending tick would
    // raise them.
    const int started = requestsStarted();
    loader.reset();
    // Every tick planted before the reset is due before this marker, planted two intervals after it.
    bool markerRan = false;
    queue().postAfter(100ms, [&markerRan] { markerRan = true; });
    ASSERT_TRUE(runUntil([&markerRan] { return markerRan; }));
    // No request operation started and no device list request reached the sandbox after the reset.
    EXPECT_EQ(requestsStarted(), started);
    EXPECT_EQ(deviceListRequests(), requests);
}

} // namespace
} // namespace vantrel
