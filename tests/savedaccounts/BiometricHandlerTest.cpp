/*
 * Checks BiometricHandler against a fake keychain and a fake owner confirmation: which saved
 * accounts it offers and when it reads them again, that failed store calls are logged, how the
 * confirmation's availability decides the fingerprint flag, and how the owner's answer is
 * delivered. Each test sets the fakes first and only then builds a handler, because hasAccount
 * answers from the handler's last reading. Log output is collected into lines through the
 * fixture's LogCapture.
 */
#include "core/savedaccounts/BiometricHandler.h"

#include "platform/Log.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/FakeOwnerConfirmation.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace vantrel {
namespace {

using namespace std::chrono_literals;
using platform::AuthorizationStatus;
using platform::KeychainError;
using platform::KeychainErrorKind;
using platform::KeychainPasswordItem;
using platform::SecretString;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

class BiometricHandlerTest : public ::testing::Test {
protected:
    // Every handler in a test shares the fixture's two fakes, so a test can change their state or
    // errors after creation and the handler meets the change on its next call.
    std::shared_ptr<BiometricHandler> makeHandler() { return BiometricHandler::create(keychain, confirmation); }

    // Reduces getAvailableUsers to account names in the order returned, so ElementsAre checks
    // order as well as membership.
    std::vector<std::string> accounts(BiometricHandler& handler)
    {
        std::vector<std::string> names;
        for (const KeychainPasswordItem& item : handler.getAvailableUsers()) {
            names.push_back(item.account);
        }
        return names;
    }

    std::shared_ptr<testing::FakeKeychain> keychain = std::make_shared<testing::FakeKeychain>();
    std::shared_ptr<testing::FakeOwnerConfirmation> confirmation = std::make_shared<testing::FakeOwnerConfirmation>();
    std::vector<std::string> lines;
    // Declared after lines, so lines is built before the capture that appends to it and destroyed
    // after it.
    LogCapture capture{[this](std::string_view line) { lines.emplace_back(line); }};
};

TEST_F(BiometricHandlerTest, SavedAccountsOfTheServiceOnlyAndExactAddresses)
{
    keychain->savePassword({"Corvane", "ann@corvane.test"}, SecretString("a"));
    keychain->savePassword({"Elsewhere", "eve@corvane.test"}, SecretString("e"));
    keychain->savePassword({"Corvane", "bob@corvane.test"}, SecretString("b"));
    auto handler = makeHandler();

    EXPECT_THAT(accounts(*handler), ElementsAre("ann@corvane.test", "bob@corvane.test"));
    EXPECT_TRUE(handler->hasAccount("ann@corvane.test"));
    // Matching is exact: another letter case, a leading space or an account of another service all
    // miss.
    for (const char* other : {"Ann@corvane.test", " ann@corvane.test", "eve@corvane.test"}) {
        SCOPED_TRACE(other);
        EXPECT_FALSE(handler->hasAccount(other));
    }
    // hasAccount answers from the last reading; adding through the handler reads again.
    keychain->savePassword({"Corvane", "cy@corvane.test"}, SecretString("c"));
    EXPECT_FALSE(handler->hasAccount("cy@corvane.test"));
    // addUser reads the keychain again after saving, so cy, saved directly into the keychain,
    // becomes visible as well.
    handler->addUser("dee@corvane.test", SecretString("d"));
    EXPECT_TRUE(handler->hasAccount("cy@corvane.test"));
    EXPECT_TRUE(handler->hasAccount("dee@corvane.test"));
    EXPECT_EQ(handler->readPassword({"Corvane", "dee@corvane.test"}).value().view(), "d");
}

TEST_F(BiometricHandlerTest, StoreFailuresAreLoggedAndLeaveNoSavedAccount)
{
    keychain->savePassword({"Corvane", "ann@corvane.test"}, SecretString("a"));
    // Listing fails from creation on, so even the saved ann is not offered.
    keychain->listError = KeychainError{KeychainErrorKind::unexpectedItemData, 0, "an item without account"};
    auto handler = makeHandler();
    EXPECT_TRUE(handler->getAvailableUsers().empty());
    EXPECT_FALSE(handler->hasAccount("ann@corvane.test"));
    // Both captured lines must carry the listing error's text, and there must be exactly two of
    // them.
    EXPECT_THAT(lines, ElementsAre(HasSubstr("an item without account"), HasSubstr("an item without account")));

    keychain->listError.reset();
    keychain->saveError = KeychainError{KeychainErrorKind::unhandledError, -1, "no usable password store"};
    lines.clear();
    handler->addUser("bob@corvane.test", SecretString("b"));
    EXPECT_FALSE(handler->hasAccount("bob@corvane.test"));
    // A failed save is logged as kind, code in parentheses and text, and the account stays absent.
    EXPECT_THAT(lines, ElementsAre("error: unhandledError (-1): no usable password store"));

    keychain->deleteError = KeychainError{KeychainErrorKind::unhandledError, 5, "refused"};
    // A refused delete leaves ann listed; the same call succeeds once the error is cleared.
    handler->removeUser("ann@corvane.test");
    EXPECT_TRUE(handler->hasAccount("ann@corvane.test"));
    keychain->deleteError.reset();
    handler->removeUser("ann@corvane.test");
    EXPECT_FALSE(handler->hasAccount("ann@corvane.test"));
}

TEST_F(BiometricHandlerTest, AFingerCountsOnlyWhereTheOwnerCanBeAskedAtAll)
{
    // The fingerprint flag is true only when the confirmation is available and a finger is
    // enrolled; an enrolled finger counts for nothing while unavailable.
    const struct {
        bool available;
        bool enrolled;
        bool touchId;
    } cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "available " << c.available << ", enrolled " << c.enrolled);
        confirmation->available = c.available;
        confirmation->enrolledFinger = c.enrolled;
        auto handler = makeHandler();
        EXPECT_EQ(handler->isBiometryAvailable(), c.available);
        EXPECT_EQ(handler->isTouchIdAvailable(), c.touchId);
    }
}

/** What a confirmation ended with, and on which thread. */
struct Answer {
    bool confirmed = false;
    std::string reason;
    std::thread::id thread;
};

TEST_F(BiometricHandlerTest, TheOwnersAnswerArrivesOnceOnAThreadOfItsOwn)
{
    const struct {
        const char* name;
        bool available;
        AuthorizationStatus answer;
        bool confirmed;
        const char* logged;
    } cases[] = {
        {"confirmed", true, AuthorizationStatus::Granted, true, nullptr},
        {"prompt closed", true, AuthorizationStatus::Dismissed, false, "Error received: the owner closed the prompt"},
        {"not confirmed", true, AuthorizationStatus::Denied, false, "Error received: the owner was not confirmed"},
        {"unavailable", false, AuthorizationStatus::Granted, false, "Can not evaluate Touch ID"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        confirmation->available = c.available;
        confirmation->answer = c.answer;
        lines.clear();
        auto handler = makeHandler();
        std::promise<Answer> promise;
        // Each case expects exactly one of the two completions; a second set_value on the same
        // promise would throw std::future_error.
        handler->invokeBiometricWithSuccess(
            platform::OwnerAction::useSavedSignIn, [&promise] { promise.set_value({true, "", std::this_thread::get_id()}); },
            [&promise](const std::string& reason) { promise.set_value({false, reason, std::this_thread::get_id()}); });

        auto answer = promise.get_future();
        ASSERT_EQ(answer.wait_for(10s), std::future_status::ready);
        const Answer got = answer.get();
        EXPECT_EQ(got.confirmed, c.confirmed);
        // Only the unavailable case answers synchronously on the calling thread; the others answer
        // from another thread, so the future is waited on rather than the queue.
        EXPECT_EQ(got.thread == std::this_thread::get_id(), !c.available) << "unavailable answers at once";
        // Failures log exactly one line and pass a non-empty reason; the confirmed case checks
        // neither.
        if (c.logged != nullptr) {
            EXPECT_THAT(lines, ElementsAre(c.logged));
            EXPECT_FALSE(got.reason.empty());
        }
    }
}

TEST_F(BiometricHandlerTest, AConfirmationInProgressKeepsItsHandlerForTheFollowUp)
{
    // The fake holds its answer until release, so the last handle can be dropped while the
    // confirmation is still in progress.
    confirmation->holdAnswers = true;
    auto handler = makeHandler();
    // A weak reference lets the completion tell whether the handler outlived the caller's handle
    // without keeping it alive itself.
    std::weak_ptr<BiometricHandler> watched = handler;
    std::promise<bool> saved;
    // As the password step does: save once confirmed, with what it captured when it asked.
    handler->invokeBiometricWithSuccess(
        platform::OwnerAction::saveSignIn, [watched, &saved] {
            auto kept = watched.lock();
            if (kept) {
                kept->addUser("ann@corvane.test", SecretString("captured"));
            }
            // True only if the handler was still alive and the captured password was saved.
            saved.set_value(kept && kept->hasAccount("ann@corvane.test"));
        },
        [&saved](const std::string&) { saved.set_value(false); });
    handler.reset(); // the screen that asked is gone

    confirmation->release();
    auto outcome = saved.get_future();
    ASSERT_EQ(outcome.wait_for(10s), std::future_status::ready);
    // The confirmation in progress kept the handler alive after reset, and the save reached the
    // keychain.
    EXPECT_TRUE(outcome.get());
    EXPECT_EQ(keychain->readPassword({"Corvane", "ann@corvane.test"}).value().view(), "captured");
}

} // namespace
} // namespace vantrel
