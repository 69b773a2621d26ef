/*
 * Tests how NotificationCenter delivers posts. Observers registered for a name receive each post
 * of that name with the posted object, in the order they registered. Each observer stays
 * registered while its Registration lives. Ending a Registration is checked in three places: from
 * inside the observer's own callback, between two observers of a single post, and from another
 * thread while the callback is running. In the last case, ending must block until the running call
 * returns.
 */
#include "core/dispatch/NotificationCenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vantrel {
namespace {

TEST(NotificationCenter, DeliversByNameInOrderWithTheObject)
{
    NotificationCenter center;
    std::vector<std::string> seen;
    // Both observers read the object as a std::string, so the post must carry the string it was
    // given, unchanged.
    auto first = center.addObserver(nSetText, [&seen](const Notification& n) {
        seen.push_back("first:" + std::get<std::string>(n.object));
    });
    auto second = center.addObserver(nSetText, [&seen](const Notification& n) {
        seen.push_back("second:" + std::get<std::string>(n.object));
    });
    // Held in other for the whole test, so the "show" entry is missing only because nShowProgress
    // was never posted, not because this observer ended.
    auto other = center.addObserver(nShowProgress, [&seen](const Notification&) { seen.emplace_back("show"); });
    center.post(nSetText, std::string("caption"));
    // Only the two nSetText observers ran, in the order they were added.
    EXPECT_EQ(seen, (std::vector<std::string>{"first:caption", "second:caption"}));
}

TEST(NotificationCenter, AnEndedRegistrationReceivesNothingAndMayEndInsideItsCallback)
{
    NotificationCenter center;
    int calls = 0;
    std::optional<NotificationCenter::Registration> registration;
    // The callback resets the optional that holds its own registration. Ending a registration
    // inside its own call must not deadlock or crash.
    registration = center.addObserver(nHideProgress, [&](const Notification&) {
        ++calls;
        registration.reset();
    });
    center.post(nHideProgress);
    // After the reset, this second post reaches no observer, so calls stays at 1.
    center.post(nHideProgress);
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ACallNotStartedWhenItsRegistrationEndsIsNotMade)
{
    NotificationCenter center;
    std::vector<std::string> calls;
    std::optional<NotificationCenter::Registration> second;
    // first runs before second because it registered first. Ending second partway through the post
    // must skip it, even though the post already began delivering.
    auto first = center.addObserver(nHideProgress, [&](const Notification&) {
        calls.emplace_back("first");
        second.reset(); // its owner goes away, with what its observer uses
    });
    second = center.addObserver(nHideProgress, [&](const Notification&) { calls.emplace_back("second"); });
    center.post(nHideProgress);
    EXPECT_EQ(calls, (std::vector<std::string>{"first"}));
}

TEST(NotificationCenter, EndingARegistrationWaitsForItsCallOnAnotherThread)
{
    NotificationCenter center;
    std::promise<void> entered;
    std::promise<void> ended;
    std::future<void> endedSeen = ended.get_future();
    // The plain bool needs no lock: poster.join() orders the observer's write before the read at
    // the end.
    bool endedDuringCall = false; // written by the posting thread, read after it is joined
    std::optional<NotificationCenter::Registration> registration;
    registration = center.addObserver(nSetText, [&](const Notification&) {
        entered.set_value();
        // Long enough for the test's thread to end the registration, unless ending waits for this call.
        endedDuringCall = endedSeen.wait_for(std::chrono::milliseconds(300)) == std::future_status::ready;
    });
    std::thread poster([&center] { center.post(nSetText, std::string("caption")); });
    // The wait is bounded, so an observer that is never called fails the assertion below instead
    // of hanging the test.
    const bool callStarted = entered.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;

    // This must block until the observer's 300 ms wait has returned. Only then is ended set, so
    // the observer sees the future still not ready.
    registration.reset();
    ended.set_value();
    poster.join();
    // The check comes after the join, so a failed assertion never returns while the poster thread
    // is still running.
    ASSERT_TRUE(callStarted);
    EXPECT_FALSE(endedDuringCall) << "the registration ended while its observer ran";
}

} // namespace
} // namespace vantrel
