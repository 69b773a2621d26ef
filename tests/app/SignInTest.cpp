// The sign-in screens against the sandbox service: its demo, second-factor and restricted accounts, an unknown
// address, a wrong password and a reset; saved sign-ins in a password store in memory, confirmed as told.

#include "tests/app/Frame.h"

#include "app/Screens.h"
#include "app/UI/Views/Fade.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/Texts.h"
#include "app/signin/BehavingSecureField.h"
#include "app/signin/ErrorDisplay.h"
#include "app/signin/KeychainSelectionViewController.h"
#include "app/signin/LoginAuthyViewController.h"
#include "app/signin/LoginEmailViewController.h"
#include "app/signin/LoginForgotDoneViewController.h"
#include "app/signin/LoginForgotViewController.h"
#include "app/signin/LoginPasswordViewController.h"

#include "core/analytics/AnalyticsClient.h"
#include "core/analytics/ShellKeenTracker.h"
#include "core/records/SettingsKeys.h"
#include "core/savedaccounts/BiometricHandler.h"

#include "platform/Log.h"

#include "tests/platform/SecretServiceFixture.h"
#include "tests/support/FakeKeychain.h"
#include "tests/support/FakeOwnerConfirmation.h"
#include "tests/support/SandboxEnvironment.h"

#include <QElapsedTimer>
#include <QMessageBox>
#include <QPropertyAnimation>
#include <QTest>

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace vantrel::app {
namespace {

using testing::SandboxEnvironment;

// Drives the sign-in screens end to end: each TEST_F builds a fresh Frame with the main screen
// registry, a fake daemon that stores settings, and saved sign-ins backed by an in-memory keychain
// and a fake owner confirmation. The tests type into the real widgets, then wait until the screen,
// an error label, the request log or the keychain shows the outcome. The sandbox service is
// registered once here as a GoogleTest global environment. Each fixture clears its faults, and
// request counts are mostly taken as a difference from a count taken first. waitUntil is how time
// passes, and a subclass swaps the in-memory keychain for a Secret Service keyring.
const auto* const environment = ::testing::AddGlobalTestEnvironment(new SandboxEnvironment());

constexpr const char* kDemo = "demo@corvane.test";
constexpr const char* kDemoPassword = "demo-password";
constexpr const char* kTwoFactor = "twofactor@corvane.test";
constexpr const char* kTwoFactorPassword = "twofactor-password";
constexpr const char* kTwoFactorCode = "246810";

class SignInScreensTest : public ::testing::Test {
protected:
    SignInScreensTest()
    {
        // Faults added by an earlier test are cleared. cleanInput is called on the class, so the
        // password and code steps keep their input in shared state that would otherwise carry over
        // from one test to the next.
        SandboxEnvironment::sandbox().clearFaults();
        LoginPasswordViewController::cleanInput();
        LoginAuthyViewController::cleanInput();
        // The factory captures this and reads the keychain member when called. A test that assigns
        // a new keychain before the e-mail step asks for saved accounts gets the new one, as
        // TheSavedAccountButtonShowsForTheWayTheOwnerCanConfirm relies on.
        frame.services.savedAccounts = [this] { return BiometricHandler::create(keychain, confirmation); };
        frame.world.daemon.storesSettings = true; // a sign-in goes on once the daemon has the settings
        frame.windows().window().resize(1024, 680);
        frame.windows().window().show();
    }

    // Only hides the window; the frame member is destroyed after this body runs.
    ~SignInScreensTest() override { frame.windows().window().hide(); }

    /** Runs the main queue and the Qt loop until condition holds (at most 10 s of real time). */
    bool waitUntil(const std::function<bool()>& condition)
    {
        // The condition is checked before any step, so one already true returns at once. Each
        // round advances the main queue by 10 ms and sleeps 2 ms, so queue time runs ahead of real
        // time, while the 10000 ms limit is wall-clock time.
        QElapsedTimer timer;
        timer.start();
        while (!condition()) {
            if (timer.hasExpired(10000)) {
                return false;
            }
            frame.queue.advance(10ms);
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }

    // qobject_cast gives null when the controller reached is not a Screen, which callers check
    // with ASSERT_NE.
    template <class Screen>
    Screen* show(const char* identifier)
    {
        return qobject_cast<Screen*>(frame.windows().goToControllerWithName(identifier));
    }

    template <class Screen>
    Screen* current()
    {
        return qobject_cast<Screen*>(frame.windows().currentController());
    }

    // The check runs inside waitUntil, so a screen change that follows a service answer has up to
    // 10 s to happen.
    bool reaches(const char* identifier)
    {
        return waitUntil([&] { return frame.currentScreen() == identifier; });
    }

    // Focus first, then real key clicks, so the screen reacts through the same handlers as typing;
    // the text goes in at the caret, after whatever the field already holds.
    static void type(LoginInputScreen& screen, const QString& text)
    {
        screen.inputField->setFocus();
        QTest::keyClicks(screen.inputField, text);
    }

    /** The e-mail step, once it knows the saved sign-ins. */
    LoginEmailViewController* emailStep()
    {
        // Null when the saved sign-ins are not known within waitUntil's limit.
        auto* step = show<LoginEmailViewController>(screens::kLoginEmail);
        return waitUntil([&] { return step->savedAccountsKnown(); }) ? step : nullptr;
    }

    /** From the e-mail step to the password step of the address. */
    LoginPasswordViewController* passwordStepOf(const QString& email)
    {
        auto* emailStep = show<LoginEmailViewController>(screens::kLoginEmail);
        type(*emailStep, email);
        emailStep->nextButton->click();
        // Null when the password step is not reached, for example when the service refuses the
        // address.
        return reaches(screens::kLoginPassword) ? current<LoginPasswordViewController>() : nullptr;
    }

    /** Enters the password on the password step and presses Enter. */
    void enterPassword(LoginPasswordViewController& step, const QString& password)
    {
        type(step, password);
        QTest::keyClick(step.inputField, Qt::Key_Return);
    }

    /** The requests the sandbox got to the path, oldest first. */
    static std::vector<sandbox::RecordedRequest> requestsTo(const std::string& path)
    {
        // Matches by substring of the request target, so "/auth/" also matches longer targets that
        // contain it.
        std::vector<sandbox::RecordedRequest> found;
        for (auto& request : SandboxEnvironment::sandbox().requests()) {
            if (request.target.find(path) != std::string::npos) {
                found.push_back(std::move(request));
            }
        }
        return found;
    }

    static std::string savedPassword(testing::FakeKeychain& keychain, const std::string& email)
    {
        // A missing entry gives an empty string, so an unsaved password and an empty one compare
        // equal in the checks.
        auto password = keychain.readPassword({platform::KeychainPasswordItem::SERVICE, email});
        return password ? std::string(password.value().view()) : std::string();
    }

    // Held by shared pointers, so the factory and the test body see the same keychain and
    // confirmation objects.
    std::shared_ptr<testing::FakeKeychain> keychain = std::make_shared<testing::FakeKeychain>();
    std::shared_ptr<testing::FakeOwnerConfirmation> confirmation = std::make_shared<testing::FakeOwnerConfirmation>();
    testing::Frame frame{mainScreenRegistry(), {}, false};
};

TEST_F(SignInScreensTest, TheAddressGoesToTheServiceAsTypedAndToThePasswordStepTrimmed)
{
    // The count is taken first because the sandbox's log holds requests from earlier tests; the
    // step must add exactly one.
    const std::size_t before = requestsTo("/auth/").size();
    ASSERT_NE(passwordStepOf(QStringLiteral(" demo@corvane.test ")), nullptr);

    const auto checks = requestsTo("/auth/");
    ASSERT_EQ(checks.size(), before + 1);
    const Json body = Json::parse(checks.back().body);
    // The service gets the address with its spaces. No password goes with the address check: an
    // absent key and a null value both pass.
    EXPECT_EQ(body.value("email", ""), " demo@corvane.test ");
    EXPECT_FALSE(body.contains("password") && !body["password"].is_null());
    // The two steps keep separate current addresses: the password step's is trimmed, the e-mail
    // step's is the text as typed.
    EXPECT_EQ(LoginPasswordViewController::getCurrentEmail(), kDemo);
    EXPECT_EQ(LoginEmailViewController::getCurrentEmail(), " demo@corvane.test ");
}

TEST_F(SignInScreensTest, AnUnknownAddressShowsItsErrorAndTheFieldEndsWhereItStood)
{
    auto* step = show<LoginEmailViewController>(screens::kLoginEmail);
    type(*step, QStringLiteral("nobody@corvane.test"));
    // The field's resting position, taken before the refusal shakes it.
    const QPoint rest = step->inputField->pos();
    step->nextButton->click();

    ASSERT_TRUE(waitUntil([&] { return !step->errorLabel->text().isEmpty(); }));
    EXPECT_EQ(step->errorLabel->text(), text("crv_err_email_not_found"));
    EXPECT_EQ(opacityOf(*step->errorLabel), 1.0);
    EXPECT_EQ(frame.currentScreen(), screens::kLoginEmail);
    // Passes once the field has left rest at some moment while the shake runs.
    EXPECT_TRUE(waitUntil([&] { return step->inputField->pos() != rest; })) << "the field shakes";
    // A second refusal while the field still shakes starts the shake again from where the field stood.
    step->errorLabel->clear();
    step->nextButton->click();
    ASSERT_TRUE(waitUntil([&] { return !step->errorLabel->text().isEmpty(); }));
    // When no QPropertyAnimation remains on the field, its position must be exactly rest, not
    // where the second shake began.
    ASSERT_TRUE(waitUntil([&] { return step->inputField->findChildren<QPropertyAnimation*>().isEmpty(); }));
    EXPECT_EQ(step->inputField->pos(), rest);

    type(*step, QStringLiteral("x"));
    EXPECT_EQ(opacityOf(*step->errorLabel), 0.0) << "typing hides the error";
}

TEST_F(SignInScreensTest, TheNextButtonAnimatesOncePerChangeOfAcceptance)
{
    auto* step = show<LoginEmailViewController>(screens::kLoginEmail);
    // Counts the running fade animations on the next button's box; a finished animation is gone
    // from its children, which is how the count returns to 0.
    const auto fades = [&] {
        return step->nextButtonBox->findChildren<QPropertyAnimation*>().size();
    };
    EXPECT_FALSE(step->nextButton->isEnabled());
    EXPECT_DOUBLE_EQ(opacityOf(*step->nextButtonBox), LoginInputScreen::kDisabledOpacity);

    type(*step, QStringLiteral("a@b."));
    EXPECT_EQ(fades(), 0);
    type(*step, QStringLiteral("c"));
    EXPECT_TRUE(step->nextButton->isEnabled());
    EXPECT_EQ(fades(), 1);
    ASSERT_TRUE(waitUntil([&] { return fades() == 0; }));
    EXPECT_DOUBLE_EQ(opacityOf(*step->nextButtonBox), 1.0);

    type(*step, QStringLiteral("om"));
    EXPECT_EQ(fades(), 0) << "still acceptable: nothing to animate";
    QTest::keyClick(step->inputField, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(step->inputField, Qt::Key_Delete);
    EXPECT_FALSE(step->nextButton->isEnabled());
    EXPECT_EQ(fades(), 1);
}

TEST_F(SignInScreensTest, APasswordSignInHandsTheDaemonTheUserAndShowsTheForwards)
{
    confirmation->available = false;
    auto* step = passwordStepOf(QString::fromLatin1(kDemo));
    ASSERT_NE(step, nullptr);
    enterPassword(*step, QString::fromLatin1(kDemoPassword));

    ASSERT_TRUE(reaches(screens::kDevices));
    // Exactly one daemon command, a set-settings whose JSON carries the login-status flag, the
    // user's address and the token the sandbox issued.
    ASSERT_EQ(frame.world.daemon.commands.size(), 1u);
    const IPCCommand& command = frame.world.daemon.commands.front();
    EXPECT_EQ(command.code, IPCCommand::kSetSettings);
    const Json settings = Json::parse(textOf(command.data).value_or("{}"));
    EXPECT_EQ(settings.value(STN_VANTREL_APP_LOGIN_STATUS_CHANGED, Json()), 1);
    EXPECT_EQ(settings[STN_USER].value("email", ""), kDemo);
    EXPECT_EQ(settings.value(STN_AUTH_TOKEN, ""), "demo-token-7f3a9c2e41b8");
    ASSERT_TRUE(frame.world.preferences().getRESTShellUser());
    // After the sign-in, the password step's current address is empty.
    EXPECT_EQ(LoginPasswordViewController::getCurrentEmail(), "");

    // The password is gone from the process: the next password step starts empty.
    auto* again = show<LoginPasswordViewController>(screens::kLoginPassword);
    EXPECT_TRUE(again->inputField->text().isEmpty());
}

// The forwards run only once the daemon has the user: a sign-in it does not store is not shown as done.
TEST_F(SignInScreensTest, ASignInTheDaemonDoesNotStoreStaysOnTheScreenAndSaysWhy)
{
    confirmation->available = false;
    // With the fake daemon stopped, the settings are not stored; the sign-in must stay on the
    // password step and show the daemon's error.
    frame.world.daemon.stopped = true;
    auto* step = passwordStepOf(QString::fromLatin1(kDemo));
    ASSERT_NE(step, nullptr);
    enterPassword(*step, QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(waitUntil([&] { return !step->errorLabel->text().isEmpty(); }));
    EXPECT_EQ(step->errorLabel->text().toStdString(),
              "VantrelDaemon does not answer, so the change is not stored. Start it and try again.");
    EXPECT_EQ(frame.currentScreen(), screens::kLoginPassword);

    frame.world.daemon.stopped = false;
    step->inputField->clear();
    enterPassword(*step, QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(reaches(screens::kDevices)) << "once the daemon answers, signing in again works";
    // After the retry, the user is read back from secure storage's config, not only from the
    // daemon's command log.
    const auto stored = SecureStorage::sharedStorage().getConfig().stnUser;
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->msgEmail, kDemo);
}

TEST_F(SignInScreensTest, TheWaitingOverlayTakesTheKeyboard)
{
    confirmation->available = false;
    auto* step = passwordStepOf(QString::fromLatin1(kDemo));
    ASSERT_NE(step, nullptr);
    type(*step, QString::fromLatin1(kDemoPassword));
    // One delayed answer on auth/ (300 ms, once) keeps the waiting overlay up while the keys below
    // are pressed.
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::delayed("auth/", 300ms, 1));
    const std::size_t before = requestsTo("/auth/").size();
    // Keys go where a person's would: to the control that has the keyboard.
    const auto press = [&](Qt::Key key) { QTest::keyClick(frame.windows().window().focusWidget(), key); };

    // Four Returns during the wait must still produce a single auth request, checked against
    // before at the end.
    for (int i = 0; i < 4; ++i) {
        press(Qt::Key_Return);
    }
    // Each Tab must leave the focus off the back button and the field, since the overlay holds the
    // keyboard.
    for (int i = 0; i < 3; ++i) {
        press(Qt::Key_Tab);
        EXPECT_NE(frame.windows().window().focusWidget(), step->backButton.data());
        EXPECT_NE(frame.windows().window().focusWidget(), step->inputField);
    }
    ASSERT_TRUE(reaches(screens::kDevices));
    EXPECT_EQ(requestsTo("/auth/").size(), before + 1);
}

TEST_F(SignInScreensTest, MinimisingKeepsThePasswordAndCountsNoNewPageView)
{
    auto* step = passwordStepOf(QString::fromLatin1(kDemo));
    ASSERT_NE(step, nullptr);
    type(*step, QStringLiteral("typed so far"));
    // Counts the queued page-opened events for the password step's page, before and after the
    // minimise and restore.
    const auto pageViews = [] {
        const Json events = AnalyticsClient::sharedClient().queuedEvents().value("clickstream", Json::array());
        return std::count_if(events.begin(), events.end(), [](const Json& event) {
            return event.value("event_type", "") == "macos_page_opened" && event.value("page", "") == "Login2Page";
        });
    };
    const auto viewsBefore = pageViews();

    frame.windows().window().showMinimized();
    // runDue after each window change runs whatever the change queued before the checks.
    frame.queue.runDue();
    frame.windows().window().showNormal();
    frame.queue.runDue();

    EXPECT_EQ(step->inputField->text(), QStringLiteral("typed so far"));
    EXPECT_EQ(pageViews(), viewsBefore);
}

TEST_F(SignInScreensTest, AWrongPasswordShowsTheServicesErrorText)
{
    auto* step = passwordStepOf(QString::fromLatin1(kDemo));
    ASSERT_NE(step, nullptr);
    enterPassword(*step, QStringLiteral("not-the-password"));

    ASSERT_TRUE(waitUntil([&] { return !step->errorLabel->text().isEmpty(); }));
    EXPECT_EQ(step->errorLabel->text(), QStringLiteral("Invalid email or password"));
    EXPECT_EQ(frame.currentScreen(), screens::kLoginPassword);
    // A refused password sends nothing to the daemon and saves nothing in the keychain.
    EXPECT_TRUE(frame.world.daemon.commands.empty());
    EXPECT_TRUE(keychain->passwordItemsForService("Corvane").value().empty());
}

TEST_F(SignInScreensTest, AServiceErrorThatLooksLikeMarkupIsShownAsItsCharactersAndFitsItsLabel)
{
    const std::string markup = "<h1>Sign-in is paused</h1><p>See <a href=\"https://status.corvane.test/\">the status "
                               "page</a> for the maintenance window; your forwards keep running meanwhile.</p>";
    auto* step = passwordStepOf(QString::fromLatin1(kDemo));
    ASSERT_NE(step, nullptr);
    const QRect nextBefore = step->nextButtonBox->geometry();
    // A 503 answer whose detail is the markup string; the label must show it as plain characters.
    SandboxEnvironment::sandbox().addFault(sandbox::Fault::answer("auth/", 503, Json {{"detail", markup}}));
    enterPassword(*step, QString::fromLatin1(kDemoPassword));

    ASSERT_TRUE(waitUntil([&] { return !step->errorLabel->text().isEmpty(); }));
    QLabel& error = *step->errorLabel;
    EXPECT_EQ(error.text().toStdString(), markup);
    EXPECT_EQ(error.textFormat(), Qt::PlainText) << "a heading and a link stay characters";
    EXPECT_TRUE(error.wordWrap());
    EXPECT_GE(error.height(), error.heightForWidth(error.width())) << "every line of the text shows";
    EXPECT_GT(error.height(), 40) << "the label grew for the long text";
    EXPECT_GE(step->forgotButton->y(), error.geometry().bottom()) << "the controls under it moved down";
    // The next button's box moves down by the label's height above 40: a label grown to 100 shifts
    // the box by 60.
    EXPECT_EQ(step->nextButtonBox->y() - nextBefore.y(), error.height() - 40);
    EXPECT_LE(step->nextButtonBox->geometry().bottom(), error.parentWidget()->height()) << "the card grew with it";
}

TEST_F(SignInScreensTest, ASecondFactorAccountGetsItsProfileOnlyAfterTheCode)
{
    auto* step = passwordStepOf(QString::fromLatin1(kTwoFactor));
    ASSERT_NE(step, nullptr);
    // Profile requests are counted before the password, so the code step can be shown to come
    // before any profile request.
    const std::size_t profilesBefore = requestsTo("/profile/").size();
    enterPassword(*step, QString::fromLatin1(kTwoFactorPassword));
    ASSERT_TRUE(reaches(screens::kLoginAuthy));
    EXPECT_EQ(requestsTo("/profile/").size(), profilesBefore);
    EXPECT_EQ(LoginAuthyViewController::getCurrentEmail(), kTwoFactor);

    auto* codeStep = current<LoginAuthyViewController>();
    // Six zeros are refused first. The field is cleared before the right code is typed, because
    // type adds to what the field holds.
    type(*codeStep, QStringLiteral("000000"));
    QTest::keyClick(codeStep->inputField, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !codeStep->errorLabel->text().isEmpty(); }));
    EXPECT_EQ(codeStep->errorLabel->text(), QStringLiteral("Invalid code"));

    codeStep->inputField->clear();
    type(*codeStep, QString::fromLatin1(kTwoFactorCode));
    codeStep->nextButton->click();
    ASSERT_TRUE(reaches(screens::kDevices));
    ASSERT_EQ(frame.world.daemon.commands.size(), 1u);
    const Json settings = Json::parse(textOf(frame.world.daemon.commands.front().data).value_or("{}"));
    EXPECT_EQ(settings[STN_USER].value("email", ""), kTwoFactor);
    EXPECT_EQ(settings.value(STN_AUTH_TOKEN, ""), "twofactor-token-52d0e6a7c913");
    EXPECT_EQ(LoginAuthyViewController::getCurrentEmail(), "");
}

TEST_F(SignInScreensTest, BackFromThePasswordStepKeepsTheAddressAndDropsThePassword)
{
    auto* step = passwordStepOf(QString::fromLatin1(kDemo));
    ASSERT_NE(step, nullptr);
    type(*step, QStringLiteral("half-typed"));
    // Back keeps the address on the e-mail step. Going forward again must give an empty password
    // field, so the half-typed text was dropped.
    step->backButton->click();
    ASSERT_EQ(frame.currentScreen(), screens::kLoginEmail);
    EXPECT_EQ(current<LoginEmailViewController>()->inputText(), QString::fromLatin1(kDemo));

    current<LoginEmailViewController>()->nextButton->click();
    ASSERT_TRUE(reaches(screens::kLoginPassword));
    EXPECT_TRUE(current<LoginPasswordViewController>()->inputField->text().isEmpty());
}

TEST_F(SignInScreensTest, AResetLeadsBackToTheEmailStepWithTheAddressThatGotTheMail)
{
    auto* step = passwordStepOf(QStringLiteral("restricted@corvane.test"));
    ASSERT_NE(step, nullptr);
    // The forgot step starts with the address from the password step and its next button already
    // enabled.
    step->forgotButton->click();
    auto* forgot = current<LoginForgotViewController>();
    ASSERT_NE(forgot, nullptr);
    EXPECT_EQ(forgot->inputText(), QStringLiteral("restricted@corvane.test"));
    EXPECT_TRUE(forgot->nextButton->isEnabled());

    forgot->nextButton->click();
    ASSERT_TRUE(reaches(screens::kLoginForgotDone));
    auto* done = current<LoginForgotDoneViewController>();
    EXPECT_EQ(done->emailAddress(), "restricted@corvane.test");
    EXPECT_TRUE(done->titleView->text().endsWith(QStringLiteral("restricted@corvane.test")));
    EXPECT_EQ(requestsTo("/reset-password/").size(), 1u);

    // Reenter leads to the forgot step, and back from there to the e-mail step.
    done->reenterButton->click();
    ASSERT_EQ(frame.currentScreen(), screens::kLoginForgot);
    current<LoginForgotViewController>()->backButton->click();
    ASSERT_EQ(frame.currentScreen(), screens::kLoginEmail);

    // Through the confirmation's next, the e-mail step shows the address.
    LoginEmailViewController::setCurrentEmail({});
    auto* again = show<LoginForgotDoneViewController>(screens::kLoginForgotDone);
    again->setEmailAddress("restricted@corvane.test");
    again->nextButton->click();
    ASSERT_EQ(frame.currentScreen(), screens::kLoginEmail);
    EXPECT_EQ(current<LoginEmailViewController>()->inputText(), QStringLiteral("restricted@corvane.test"));
}

TEST_F(SignInScreensTest, TheSavedAccountButtonShowsForTheWayTheOwnerCanConfirm)
{
    // saved means a password stored for the demo address; available and finger are what the fake
    // confirmation reports; the last two fields are the buttons the e-mail step must show. In
    // these four cases the touch-id button needs all three, the key button needs a saved entry and
    // an available confirmation without a finger, and nothing shows otherwise.
    struct Case {
        bool saved;
        bool available;
        bool finger;
        bool touchIdShown;
        bool keyShown;
    };
    for (const Case c : {Case{false, true, true, false, false}, Case{true, true, false, false, true},
                         Case{true, true, true, true, false}, Case{true, false, true, false, false}}) {
        // A fresh keychain each round, picked up by the fixture's factory through this, so the
        // previous case's entries do not carry over.
        keychain = std::make_shared<testing::FakeKeychain>();
        if (c.saved) {
            ASSERT_TRUE(keychain->savePassword({"Corvane", kDemo}, platform::SecretString(kDemoPassword)));
        }
        confirmation->available = c.available;
        confirmation->enrolledFinger = c.finger;
        auto* step = emailStep();
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->buttonTouchId->isVisible(), c.touchIdShown) << c.saved << c.available << c.finger;
        EXPECT_EQ(step->buttonKey->isVisible(), c.keyShown) << c.saved << c.available << c.finger;
    }
}

TEST_F(SignInScreensTest, APasswordStoreThatDoesNotAnswerLeavesTheWindowFree)
{
    ASSERT_TRUE(keychain->savePassword({"Corvane", kDemo}, platform::SecretString(kDemoPassword)));
    // A Secret Service that is activatable but never answers: each call waits for the bus's own timeout.
    std::promise<void> storeAnswers;
    const std::shared_future<void> answered = storeAnswers.get_future().share();
    // The factory blocks for up to 3 s until storeAnswers is set. The step must still be built in
    // under 1 s, which holds only if the GUI thread does not wait for the factory.
    frame.services.savedAccounts = [this, answered] {
        answered.wait_for(3s);
        return BiometricHandler::create(keychain, confirmation);
    };

    QElapsedTimer built;
    built.start();
    auto* step = show<LoginEmailViewController>(screens::kLoginEmail);
    frame.queue.runDue();
    EXPECT_LT(built.elapsed(), 1000) << "the GUI thread waited for the password store";
    EXPECT_FALSE(step->savedAccountsKnown());
    EXPECT_FALSE(step->buttonKey->isVisible()) << "nothing is offered before it is known";
    type(*step, QStringLiteral("demo@corvane.test"));
    EXPECT_TRUE(step->nextButton->isEnabled()) << "the step works meanwhile";

    // Once the factory returns, the saved sign-ins become known and the key button shows for the
    // stored demo entry.
    storeAnswers.set_value();
    ASSERT_TRUE(waitUntil([&] { return step->savedAccountsKnown(); }));
    EXPECT_TRUE(step->buttonKey->isVisible());
}

TEST_F(SignInScreensTest, ASavedAccountSignsInAtOnceAfterTheOwnerConfirmed)
{
    ASSERT_TRUE(keychain->savePassword({"Corvane", "restricted@corvane.test"},
                                       platform::SecretString("restricted-password")));
    ASSERT_TRUE(keychain->savePassword({"Corvane", kDemo}, platform::SecretString(kDemoPassword)));
    auto* step = emailStep();
    ASSERT_NE(step, nullptr);
    // The key button asks the owner once, then lists both entries. buttons[1] is expected to be
    // the demo entry, which the daemon's settings confirm below.
    step->buttonKey->click();

    KeychainSelectionViewController* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = step->findChild<KeychainSelectionViewController*>()) != nullptr; }));
    EXPECT_EQ(confirmation->confirmations, 1);
    const auto buttons = dialog->scrollView->widget()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    buttons[1]->click();

    ASSERT_TRUE(reaches(screens::kDevices));
    const Json settings = Json::parse(textOf(frame.world.daemon.commands.back().data).value_or("{}"));
    EXPECT_EQ(settings[STN_USER].value("email", ""), kDemo);
    EXPECT_EQ(confirmation->confirmations, 1) << "an account already saved is not offered again";
}

TEST_F(SignInScreensTest, ASavedAccountThatNoLongerSignsInIsRemoved)
{
    ASSERT_TRUE(keychain->savePassword({"Corvane", kDemo}, platform::SecretString("an-old-password")));
    // A saved entry with a stale password leads to the password step with the service's error, and
    // the entry is then removed from the keychain.
    emailStep()->didSelectUserToRecover(platform::KeychainPasswordItem{"Corvane", kDemo});
    ASSERT_TRUE(reaches(screens::kLoginPassword));
    auto* password = current<LoginPasswordViewController>();
    ASSERT_TRUE(waitUntil([&] { return !password->errorLabel->text().isEmpty(); }));
    EXPECT_EQ(password->errorLabel->text(), QStringLiteral("Invalid email or password"));
    EXPECT_TRUE(waitUntil([&] { return keychain->passwordItemsForService("Corvane").value().empty(); }));
}

TEST_F(SignInScreensTest, ASavedAccountsNameIsTrimmedBeforeItSignsIn)
{
    // The stored account name has a leading space and a trailing tab; the auth request must carry
    // the bare address.
    const std::string stored = " demo@corvane.test\t";
    ASSERT_TRUE(keychain->savePassword({"Corvane", stored}, platform::SecretString(kDemoPassword)));
    emailStep()->didSelectUserToRecover(platform::KeychainPasswordItem{"Corvane", stored});
    ASSERT_TRUE(reaches(screens::kDevices));
    const Json body = Json::parse(requestsTo("/auth/").back().body);
    EXPECT_EQ(body.value("email", ""), kDemo);
}

TEST_F(SignInScreensTest, SavingASignInIsAskedFirstAndConfirmedEveryTime)
{
    // Returns only a visible save question, skipping hidden boxes of the same name left by earlier
    // sign-ins in this test.
    const auto saveQuestion = [&]() -> QMessageBox* {
        for (auto* box : frame.windows().window().findChildren<QMessageBox*>(
                 QString::fromLatin1(LoginPasswordViewController::kSaveQuestionName))) {
            if (box->isVisible()) {
                return box;
            }
        }
        return nullptr;
    };
    // Signs in, then answers the save question; the owner confirmation must not have been asked
    // before the answer.
    const auto signInAndAnswer = [&](const char* email, const char* password, QMessageBox::StandardButton answer) {
        const int promptsBefore = confirmation->confirmations;
        auto* step = passwordStepOf(QString::fromLatin1(email));
        ASSERT_NE(step, nullptr);
        enterPassword(*step, QString::fromLatin1(password));
        ASSERT_TRUE(reaches(screens::kDevices));
        QMessageBox* question = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (question = saveQuestion()) != nullptr; }));
        EXPECT_EQ(question->text(), QStringLiteral("Save this sign-in for next time?"));
        EXPECT_EQ(confirmation->confirmations, promptsBefore) << "no prompt before the question is answered";
        question->button(answer)->click();
        frame.queue.runDue();
    };

    // Cancel asks no confirmation. OK with a dismissed confirmation then gives one prompt and
    // saves nothing.
    signInAndAnswer(kDemo, kDemoPassword, QMessageBox::Cancel);
    EXPECT_EQ(confirmation->confirmations, 0);

    confirmation->answer = platform::AuthorizationStatus::Dismissed;
    signInAndAnswer(kDemo, kDemoPassword, QMessageBox::Ok);
    ASSERT_TRUE(waitUntil([&] { return confirmation->confirmations == 1; }));
    EXPECT_EQ(savedPassword(*keychain, kDemo), "");

    // Each save is confirmed as a save of its own, also right after another one.
    confirmation->answer = platform::AuthorizationStatus::Granted;
    // Only confirmations restarts from 0: the two granted saves make it 2, while saveConfirmations
    // reaches 3 with the dismissed save counted too.
    confirmation->confirmations = 0;
    signInAndAnswer(kDemo, kDemoPassword, QMessageBox::Ok);
    ASSERT_TRUE(waitUntil([&] { return savedPassword(*keychain, kDemo) == kDemoPassword; }));
    signInAndAnswer("restricted@corvane.test", "restricted-password", QMessageBox::Ok);
    ASSERT_TRUE(waitUntil([&] { return savedPassword(*keychain, "restricted@corvane.test") == "restricted-password"; }));
    EXPECT_EQ(confirmation->confirmations, 2);
    EXPECT_EQ(confirmation->saveConfirmations, 3);
}

TEST_F(SignInScreensTest, TheDialogClosedWithoutAChoiceLeavesTheEmailStepAsItWas)
{
    ASSERT_TRUE(keychain->savePassword({"Corvane", kDemo}, platform::SecretString(kDemoPassword)));
    auto* step = emailStep();
    ASSERT_NE(step, nullptr);
    type(*step, QStringLiteral("someone@corvane.test"));
    step->buttonKey->click();
    KeychainSelectionViewController* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = step->findChild<KeychainSelectionViewController*>()) != nullptr; }));

    // Escape on the modal holder closes the dialog without a choice; the typed address stays and
    // nothing goes to the daemon.
    QTest::keyClick(dialog->modalHolder, Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return step->findChild<KeychainSelectionViewController*>() == nullptr; }));
    EXPECT_EQ(frame.currentScreen(), screens::kLoginEmail);
    EXPECT_EQ(step->inputText(), QStringLiteral("someone@corvane.test"));
    EXPECT_TRUE(frame.world.daemon.commands.empty());
}

/** The same screens over the desktop's real password store, a keyring daemon of the test's own. */
class SignInOnTheSecretServiceTest : public SignInScreensTest {
protected:
    // The session is kept in the fixture so it lasts for the test. The factory captures store by
    // value, so every call uses the same keychain object.
    void useSecretService(testing::SecretServiceSession::Keyring keyring)
    {
        session = std::make_unique<testing::SecretServiceSession>(keyring);
        std::shared_ptr<platform::Keychain> store = platform::makeSecretServiceKeychain();
        frame.services.savedAccounts = [this, store] { return BiometricHandler::create(store, confirmation); };
    }

    // Null until useSecretService is called.
    std::unique_ptr<testing::SecretServiceSession> session;
};

TEST_F(SignInOnTheSecretServiceTest, ASavedSignInIsChosenAgainFromTheKeyring)
{
    useSecretService(testing::SecretServiceSession::Keyring::running);
    auto* step = passwordStepOf(QString::fromLatin1(kDemo));
    ASSERT_NE(step, nullptr);
    enterPassword(*step, QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(reaches(screens::kDevices));
    QMessageBox* question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        question = frame.windows().window().findChild<QMessageBox*>(
            QString::fromLatin1(LoginPasswordViewController::kSaveQuestionName));
        return question != nullptr;
    }));
    question->button(QMessageBox::Ok)->click();
    // Saving goes to the session's keyring: one item for the service, under the demo account.
    ASSERT_TRUE(waitUntil([&] { return session->itemsOfService("Corvane").size() == 1; }));
    EXPECT_EQ(session->itemsOfService("Corvane")[0].at("account"), kDemo);

    auto* email = emailStep();
    ASSERT_NE(email, nullptr);
    ASSERT_TRUE(email->buttonKey->isVisible());
    email->buttonKey->click();
    KeychainSelectionViewController* dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (dialog = email->findChild<KeychainSelectionViewController*>()) != nullptr; }));
    const auto buttons = dialog->scrollView->widget()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 1);
    EXPECT_EQ(buttons[0]->text(), QString::fromLatin1(kDemo));
    // Commands are cleared so the count below covers only the sign-in from the saved entry.
    frame.world.daemon.commands.clear();
    buttons[0]->click();
    ASSERT_TRUE(reaches(screens::kDevices));
    EXPECT_EQ(frame.world.daemon.commands.size(), 1u);
    // Signing in from the saved entry adds no second item.
    EXPECT_EQ(session->itemsOfService("Corvane").size(), 1u);
}

TEST_F(SignInOnTheSecretServiceTest, WithoutASecretServiceNoSavedSignInShowsAndPasswordsStillWork)
{
    // Without a keyring, neither button shows, and a password sign-in still reaches the list.
    useSecretService(testing::SecretServiceSession::Keyring::none);
    auto* email = emailStep();
    ASSERT_NE(email, nullptr);
    EXPECT_FALSE(email->buttonKey->isVisible());
    EXPECT_FALSE(email->buttonTouchId->isVisible());

    auto* step = passwordStepOf(QString::fromLatin1(kDemo));
    ASSERT_NE(step, nullptr);
    enterPassword(*step, QString::fromLatin1(kDemoPassword));
    ASSERT_TRUE(reaches(screens::kDevices));
    EXPECT_FALSE(emailStep()->buttonKey->isVisible());
}

TEST(SignInFieldsTest, FocusPutsTheCaretAfterTheTextWithNothingSelected)
{
    QWidget window;
    auto* other = new QLineEdit(&window);
    // The same checks run for the plain field and the secure one.
    for (BehavingTextField* field : std::initializer_list<BehavingTextField*>{new BehavingTextField(&window),
                                                                             new BehavingSecureField(&window)}) {
        field->setText(QStringLiteral("demo@corvane.test"));
        window.show();
        other->setFocus();
        field->selectAll(); // what the platform does when the focus comes by keyboard
        // A tab focus-in is sent directly; the field must drop the selection and put the caret
        // after the address's 17 characters.
        QFocusEvent focusIn(QEvent::FocusIn, Qt::TabFocusReason);
        QCoreApplication::sendEvent(field, &focusIn);
        EXPECT_FALSE(field->hasSelectedText());
        EXPECT_EQ(field->cursorPosition(), 17);
        EXPECT_EQ(field->palette().color(QPalette::Text), QColor(Qt::white)) << "the caret is white";
    }
}

TEST(SignInFieldsTest, ABlinkingErrorEndsFullyVisible)
{
    QLabel label;
    label.show();
    setError(QStringLiteral("Something went wrong"), label);
    EXPECT_EQ(label.text(), QStringLiteral("Something went wrong"));
    double lowest = 1;
    QElapsedTimer timer;
    timer.start();
    // Opacity is sampled every 10 ms for five blink steps plus 300 ms; the lowest sample must drop
    // under 0.1 and the last must be 1.
    while (!timer.hasExpired(5 * kErrorBlinkStep.count() + 300)) {
        QTest::qWait(10);
        lowest = std::min(lowest, opacityOf(label));
    }
    EXPECT_LT(lowest, 0.1) << "it blinks";
    EXPECT_DOUBLE_EQ(opacityOf(label), 1.0);
}

TEST(KeychainSelectionTest, OneButtonPerAccountFortyPointsApart)
{
    KeychainSelectionViewController dialog;
    std::optional<std::optional<platform::KeychainPasswordItem>> closedWith;
    dialog.setOnClose([&](const auto& item) { closedWith = item; });
    // Three entries give buttons tagged 0, 1 and 2 at y 0, 40 and 80, each centred, in a content
    // widget 120 high.
    dialog.setUsers({{"Corvane", "a@corvane.test"}, {"Corvane", "bb@corvane.test"}, {"Corvane", "c@corvane.test"}});

    const auto buttons = dialog.scrollView->widget()->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->property("tag").toInt(), i);
        EXPECT_EQ(buttons[i]->y(), i * 40);
        EXPECT_EQ(buttons[i]->x(), dialog.scrollView->widget()->width() / 2 - buttons[i]->width() / 2);
    }
    EXPECT_EQ(dialog.scrollView->widget()->height(), 120);

    // A click inside keeps the dialog open. A click outside closes it with an empty inner
    // optional, while the outer optional records that the close callback ran.
    dialog.onClickInside();
    EXPECT_FALSE(closedWith);
    dialog.onClickOutside();
    ASSERT_TRUE(closedWith);
    EXPECT_FALSE(*closedWith);
}

TEST_F(SignInScreensTest, APasswordOrCodeNeverReachesALogLineOrAUsageEvent)
{
    std::mutex linesMutex;
    std::vector<std::string> lines;
    // Every log line is collected; the mutex guards the vector, since the callback and the checks
    // below may run on different threads.
    LogCapture capture([&](std::string_view line) {
        std::lock_guard lock(linesMutex);
        lines.emplace_back(line);
    });
    confirmation->available = false;
    auto* step = passwordStepOf(QString::fromLatin1(kTwoFactor));
    ASSERT_NE(step, nullptr);
    enterPassword(*step, QString::fromLatin1(kTwoFactorPassword));
    ASSERT_TRUE(reaches(screens::kLoginAuthy));
    auto* codeStep = current<LoginAuthyViewController>();
    type(*codeStep, QString::fromLatin1(kTwoFactorCode));
    codeStep->nextButton->click();
    ASSERT_TRUE(reaches(screens::kDevices));

    const Json queued = AnalyticsClient::sharedClient().queuedEvents();
    const auto recorded = [&](const std::string& eventType, const std::string& page) {
        for (const Json& event : queued.value("clickstream", Json::array())) {
            if (event.value("event_type", "") == eventType && event.value("page", "") == page) {
                return true;
            }
        }
        return false;
    };
    // Page-opened events must exist for all three steps, and a sign-in event for the code step's
    // page.
    for (const char* page : {"Login1Page", "Login2Page", "Login3Page"}) {
        EXPECT_TRUE(recorded("macos_page_opened", page)) << page;
    }
    EXPECT_TRUE(recorded("macos_signin", "Login3Page")) << "the sign-in is recorded for the code step";
    EXPECT_GE(ShellKeenTracker::sharedTracker().summary().at("login_attempts"), 1);
    // The whole queue is serialised and searched as text, so a secret in any field of any event is
    // caught.
    const std::string events = queued.dump();
    for (const std::string& secret : {std::string(kTwoFactorPassword), std::string(kTwoFactorCode)}) {
        EXPECT_EQ(events.find(secret), std::string::npos);
        std::lock_guard lock(linesMutex);
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(secret), std::string::npos) << line;
        }
    }
}

} // namespace
} // namespace vantrel::app
