/*
 * Tests AsyncOperation against a fresh store. Each operation's block runs on the operation queue's
 * thread, and its completion is posted to the main queue, which the test thread pumps with
 * mainQueue.runUntil. Blocks write only into an EventLog held by shared pointer, and the test
 * reads what the queue thread wrote once the completion has been seen. Progress notices reach the
 * log through NotificationCenter observers, which stay alive as long as their registrations.
 * TearDown enqueues one last operation and waits for it, so no operation of the test still uses
 * the manager when the fixture destroys it.
 */
#include "tests/coredata/DeviceStoreFixture.h"

#include "core/CoreData/AsyncOperation.h"
#include "core/dispatch/NotificationCenter.h"

#include <boost/asio/executor_work_guard.hpp>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::testing {
namespace {

using Device = LocalRESTShellDevice;

/** Lines written from the queue's thread and read on the test's thread once the work has ended. */
class EventLog {
public:
    // Stores the line with the id of the calling thread, under the lock, so a test can check which
    // thread wrote each line. Both vectors grow together, so index i of one matches index i of the
    // other.
    void add(std::string line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
        m_threads.push_back(std::this_thread::get_id());
    }
    std::vector<std::string> lines()
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    std::vector<std::thread::id> threads()
    {
        std::lock_guard lock(m_mutex);
        return m_threads;
    }

private:
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::vector<std::thread::id> m_threads;
};

// Work steps keep what they write to in shared pointers: a test that fails early must not leave them pointing at
// its ended locals. Completions run only while the test runs the main queue, so they may use locals.
class BackgroundOperation : public DeviceStoreFixture {
protected:
    /** Waits (bounded) until the queue has run every operation of the test, which use the manager. */
    void TearDown() override
    {
        // The promise lives in a shared pointer because, if the ten-second wait below runs out,
        // TearDown returns while the block may still run, and the block must not set a promise
        // that has gone. With the queue running one operation at a time in enqueue order, this
        // block running means every earlier operation's block has ended.
        auto drained = std::make_shared<std::promise<void>>();
        auto done = drained->get_future();
        AsyncOperation::initWithBlock([drained](AsyncOperation&) { drained->set_value(); }, nullptr, false, *manager)
            ->enqueue();
        EXPECT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    }

    /** Records the four progress notices into log while the registrations live. */
    static std::vector<NotificationCenter::Registration> recordNotices(const std::shared_ptr<EventLog>& log)
    {
        // Each observer holds its own copy of the shared log, so a notice that arrives after the
        // test's locals have ended still writes into a live log.
        auto& center = NotificationCenter::defaultCenter();
        std::vector<NotificationCenter::Registration> registrations;
        registrations.push_back(center.addObserver(nShowProgress, [log](const Notification&) { log->add("show"); }));
        registrations.push_back(center.addObserver(nHideProgress, [log](const Notification&) { log->add("hide"); }));
        registrations.push_back(center.addObserver(nSetProgress, [log](const Notification& notice) {
            log->add(fmt::format("progress {}", std::get<float>(notice.object)));
        }));
        registrations.push_back(center.addObserver(
            nSetText, [log](const Notification& notice) { log->add("text " + std::get<std::string>(notice.object)); }));
        return registrations;
    }

    // Set when the fixture is built, on the thread that runs the test and pumps the main queue.
    const std::thread::id m_mainThread = std::this_thread::get_id();
};

TEST_F(BackgroundOperation, AnnouncesItselfOnTheQueueAndCompletesOnTheMainQueue)
{
    const auto work = [](const std::shared_ptr<EventLog>& log) {
        return [log](AsyncOperation& operation) {
            log->add("work");
            operation.updateProgress(0.5F);
        };
    };
    // notify selects the overload that takes a text; its expected notices show a progress of 0 and
    // the text before show. indicate alone gives show and hide around the work, and with neither
    // flag only the work and its progress are logged.
    const struct {
        const char* name;
        bool notify;
        bool indicate;
        std::vector<std::string> notices;
    } cases[] = {
        {"indicate", false, true, {"show", "work", "progress 0.5", "hide"}},
        {"notify", true, false, {"progress 0", "text Erasing", "show", "work", "progress 0.5", "hide"}},
        {"quiet", false, false, {"work", "progress 0.5"}},
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.name);
        auto log = std::make_shared<EventLog>();
        const auto registrations = recordNotices(log);
        std::thread::id completionThread;
        bool completed = false;
        // Captures locals by reference, since the completion runs on this thread inside runUntil,
        // before the iteration ends.
        auto completion = [&] {
            completionThread = std::this_thread::get_id();
            completed = true;
        };
        auto operation = entry.notify ? AsyncOperation::initWithBlock(work(log), completion, true, "Erasing", *manager)
                                      : AsyncOperation::initWithBlock(work(log), completion, entry.indicate, *manager);
        operation->enqueue();
        ASSERT_TRUE(mainQueue.runUntil([&] { return completed; }));

        EXPECT_EQ(log->lines(), entry.notices);
        // The block's line and every notice were logged away from the main thread.
        for (const auto& thread : log->threads()) {
            EXPECT_NE(thread, m_mainThread) << "work and notices belong to the queue's thread";
        }
        EXPECT_EQ(completionThread, m_mainThread);
    }
}

TEST_F(BackgroundOperation, RunsOneOperationAtATimeInEnqueueOrder)
{
    auto log = std::make_shared<EventLog>();
    std::vector<int> completions;
    constexpr int kOperations = 5;
    for (int i = 0; i < kOperations; ++i) {
        AsyncOperation::initWithBlock(
            [log, i](AsyncOperation&) {
                log->add(fmt::format("start {}", i));
                log->add(fmt::format("end {}", i));
            },
            [&completions, i] { completions.push_back(i); }, false, *manager)
            ->enqueue();
    }
    ASSERT_TRUE(mainQueue.runUntil([&] { return completions.size() == kOperations; }));

    std::vector<std::string> expected;
    for (int i = 0; i < kOperations; ++i) {
        expected.push_back(fmt::format("start {}", i));
        expected.push_back(fmt::format("end {}", i));
    }
    EXPECT_EQ(log->lines(), expected);
    EXPECT_EQ(completions, (std::vector<int> {0, 1, 2, 3, 4}));
    const auto threads = log->threads(); // a queue of several workers would spread the operations over them
    // All ten lines, two for each of the five operations, must carry the id of the first one.
    EXPECT_EQ(std::count(threads.begin(), threads.end(), threads.front()), static_cast<long>(threads.size()));
}

TEST_F(BackgroundOperation, WithoutACompletionNothingReachesTheMainQueue)
{
    bool completed = false;
    AsyncOperation::initWithBlock([](AsyncOperation&) {}, nullptr, true, *manager)->enqueue();
    AsyncOperation::initWithBlock([](AsyncOperation&) {}, [&completed] { completed = true; }, true, *manager)
        ->enqueue();

    // The first main-queue task to arrive must be the second operation's completion.
    auto guard = boost::asio::make_work_guard(mainQueue.context());
    mainQueue.context().restart();
    // Exactly one handler ran and it set completed, so the first operation, which has no
    // completion, posted nothing ahead of it.
    EXPECT_EQ(mainQueue.context().run_one_for(std::chrono::seconds(10)), 1U);
    EXPECT_TRUE(completed);
}

TEST_F(BackgroundOperation, ItsSaveReachesTheMainContextBeforeItsCompletion)
{
    EXPECT_TRUE(Device::getAllInContext(mainContext()).empty());
    std::vector<std::string> events;
    auto merged = NotificationCenter::defaultCenter().addObserver(nMainContextDidMerge, [&](const Notification& n) {
        // The default center is shared by every manager, so only merges for this test's manager
        // count.
        if (std::get<const void*>(n.object) == manager.get()) {
            events.push_back(std::this_thread::get_id() == m_mainThread ? "merged on main" : "merged elsewhere");
        }
    });
    std::vector<std::string> seenOnCompletion;
    Device::replaceAllInBackground(
        Json::array({deviceMessage("A", "a"), deviceMessage("B", "b")}),
        [&](const Result<void>& outcome) {
            events.push_back(outcome.ok() ? "completed" : "failed: " + outcome.error().text());
            seenOnCompletion = serialsOf(Device::getAllInContext(mainContext()));
        },
        *manager);
    // Expects the merge notice on the main thread before the completion, so the completion already
    // reads A and B through the main context.
    ASSERT_TRUE(mainQueue.runUntil([&] { return events.size() == 2; }));
    EXPECT_EQ(events, (std::vector<std::string> {"merged on main", "completed"}));
    EXPECT_EQ(seenOnCompletion, (std::vector<std::string> {"A", "B"}));

    // The main context's own saves are not merged into it; a later completion would follow any merge posted.
    events.clear();
    // Saves in the main context itself. The empty operation that follows is a marker whose
    // completion would come after any merge notice posted, and none is expected.
    replaceCache(Json::array({deviceMessage("C", "c")}));
    AsyncOperation::initWithBlock([](AsyncOperation&) {}, [&] { events.push_back("completed"); }, false, *manager)
        ->enqueue();
    ASSERT_TRUE(mainQueue.runUntil([&] { return !events.empty(); }));
    EXPECT_EQ(events, (std::vector<std::string> {"completed"}));
}

TEST_F(BackgroundOperation, AReplacementWhoseClearFailsChangesNothing)
{
    replaceCache(Json::array({deviceMessage("OLD-1", "old"), deviceMessage("OLD-2", "old")}));
    // Another program refuses every deletion: the clear fails while the refill alone would succeed.
    executeSql(documents / DB_NAME, "CREATE TRIGGER keep BEFORE DELETE ON LocalRESTShellDevice"
                                    " BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    std::optional<Result<void>> outcome;
    Device::replaceAllInBackground(
        Json::array({deviceMessage("NEW-1", "new")}), [&outcome](const Result<void>& done) { outcome = done; },
        *manager);
    ASSERT_TRUE(mainQueue.runUntil([&outcome] { return outcome.has_value(); }));
    EXPECT_FALSE(outcome->ok()) << "the refresh reports the failure";
    // The clear and the refill fail together: the old rows are still what the main context reads.
    EXPECT_EQ(serialsOf(Device::getAllInContext(mainContext())), (std::vector<std::string> {"OLD-1", "OLD-2"}));
}

TEST_F(BackgroundOperation, ClearsAllDataWhileTheMainContextIsInUse)
{
    replaceCache(Json::array({deviceMessage("A", "a"), deviceMessage("B", "b")}));
    ManagedObjectContext& inUse = mainContext();
    bool completed = false;
    std::vector<std::string> seenOnCompletion;
    AsyncOperation::initWithBlock(
        [this](AsyncOperation& operation) {
            // An ASSERT here ends only the block; the completion is still posted.
            ASSERT_EQ(Device::getAllInContext(operation.getThreadManagedObjectContext()).size(), 2U);
            manager->clearAllData();
            EXPECT_TRUE(Device::getAllInContext(operation.getThreadManagedObjectContext()).empty());
        },
        [&] {
            seenOnCompletion = serialsOf(Device::getAllInContext(mainContext()));
            completed = true;
        },
        true, *manager)
        ->enqueue();

    // Until the main queue runs again the context in use stays valid: it reads the old rows or, once the store
    // is removed, nothing, but never a half-closed connection.
    for (int read = 0; read < 200; ++read) {
        // Reads on the test thread while the queue thread clears the store; each read must see
        // either both old rows or none.
        const auto size = Device::getAllInContext(inUse).size();
        ASSERT_TRUE(size == 2U || size == 0U) << size;
    }
    ASSERT_TRUE(mainQueue.runUntil([&] { return completed; }));
    EXPECT_TRUE(seenOnCompletion.empty());
    EXPECT_TRUE(std::filesystem::exists(documents / DB_NAME)) << "the next use made a new store";
}

} // namespace
} // namespace vantrel::testing
