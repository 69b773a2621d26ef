// The status panel: daemon status, version checks, profile refresh, user line, logout, and the reactions to
// the sign-in announcements of other copies, on a clock the test moves.

#include "tests/app/FrameTests.h"
#include "tests/app/Frame.h"

#include "app/Screens.h"
#include "app/shell/Background.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/VersionOffer.h"

#include "core/account/SignOut.h"
#include "core/dispatch/NotificationCenter.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QTest>

using namespace std::chrono_literals;

namespace vantrel::testing {
namespace {

using app::MainViewController;
using app::VersionOffer;
using namespace app::screens;

// Returns the text of the panel's child with this object name. The child must exist and be a
// QLabel, since the lookup result is used without a check.
QString textOfView(Frame& frame, const char* name)
{
    return frame.panel().findChild<QLabel*>(QString::fromLatin1(name))->text();
}

bool shows(Frame& frame, const char* name)
{
    // isVisibleTo(&panel) asks whether the widget would be shown inside the panel, so the answer
    // does not depend on whether the top-level window itself has been shown.
    return frame.panel().findChild<QWidget*>(QString::fromLatin1(name))->isVisibleTo(&frame.panel());
}

SettingsMessage commandSettings(const IPCCommand& command)
{
    // Decodes the settings record carried by a daemon command: the command's data text is parsed
    // as JSON, and "{}" is used when the data has no text, which gives a record with no fields
    // set.
    return SettingsMessage::createFromDict(Json::parse(textOf(command.data).value_or("{}")));
}

RESTShellUser userNamed(const std::string& name)
{
    // Only the display name is set; every other field of the profile keeps its default.
    RESTShellUser user;
    user.msgName = name;
    return user;
}

/** The daemon stores settings with this announcement and tells every copy. */
void announce(Frame& frame, SettingsMessage settings, int announcement)
{
    // The record is taken by value, so setting the announcement here leaves the caller's copy
    // unchanged. It is stored before the change notice is raised, so the record is already in
    // place when the notice goes out.
    settings.stnVantrelAppChanged = announcement;
    FakeWorld::storeSettings(settings);
    frame.world.daemon.announceSettingsChanged();
}

void clickLogoutAndConfirm(Frame& frame)
{
    // The click starts work on the background threads. Waiting for them, then running the due
    // queue tasks, lets the confirmation box exist before it is looked up by name.
    frame.panel().findChild<QAbstractButton*>(QStringLiteral("logoutButton"))->click();
    app::backgroundThreads().waitForDone();
    frame.queue.runDue();
    auto* confirmation = frame.windows().window().findChild<QMessageBox*>(QStringLiteral("logoutConfirmation"));
    // The box is present only when the world's admin check passes (see
    // logoutAsksTheAdminThenConfirms), so callers need a frame where it does.
    confirmation->button(QMessageBox::Ok)->click();
    // Flushing deferred deletes here means a later lookup by the same object name cannot find this
    // box again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); // the confirmation goes
}

void expireSession(Frame& frame)
{
    // Runs the tasks that are due on the test queue, so whatever the notice scheduled takes effect
    // before the caller checks.
    NotificationCenter::defaultCenter().post(nSessionExpired);
    frame.queue.runDue();
}

/** What may cause a sign-out: the user, a 401 answer, another copy's announcement. */
const std::vector<std::function<void(Frame&)>>& signOutCauses()
{
    // The order is relied on by oneSignOutWhateverArrivesMeanwhile_data: 0 is the click, 1 the
    // expiry and 2 the announcement. The third entry announces the record currently stored, with
    // value 2.
    static const std::vector<std::function<void(Frame&)>> causes{
        clickLogoutAndConfirm,
        expireSession,
        [](Frame& frame) { announce(frame, FakeWorld::storedSettings(), 2); },
    };
    return causes;
}

class StatusPanelTest : public QObject {
    Q_OBJECT

private slots:
    void theDaemonLineFollowsThePongsOfEachWindow()
    {
        Frame frame;
        QCOMPARE(textOfView(frame, "daemonStatusView"), QStringLiteral("Daemon status: Stopped"));
        QCOMPARE(frame.world.daemon.pings, 1);

        // Status is judged per 400 ms window: a ping goes out at construction and then every 400
        // ms. At 400 ms the line still reads Stopped, because the first ping was sent while
        // answers were off. At 800 ms it reads Running, from the answer to the 400 ms ping. After
        // answers stop it takes two more windows to fall back, at 1600 ms.
        frame.world.daemon.answersPings = true;
        frame.queue.advance(399ms);
        QCOMPARE(frame.world.daemon.pings, 1); // not before 0.4 s
        frame.queue.advance(1ms);
        QCOMPARE(frame.world.daemon.pings, 2);
        QCOMPARE(textOfView(frame, "daemonStatusView"), QStringLiteral("Daemon status: Stopped"));
        frame.queue.advance(400ms);
        QCOMPARE(textOfView(frame, "daemonStatusView"), QStringLiteral("Daemon status: Running"));

        frame.world.daemon.answersPings = false;
        frame.queue.advance(400ms); // the pong of the last answered ping still counts
        QCOMPARE(textOfView(frame, "daemonStatusView"), QStringLiteral("Daemon status: Running"));
        frame.queue.advance(400ms);
        QCOMPARE(textOfView(frame, "daemonStatusView"), QStringLiteral("Daemon status: Stopped"));
    }

    void aLatePongCountsForTheNextWindow()
    {
        Frame frame;
        frame.queue.advance(400ms); // second ping sent, no answer yet
        frame.queue.advance(400ms);
        QCOMPARE(textOfView(frame, "daemonStatusView"), QStringLiteral("Daemon status: Stopped"));
        // The pong is delivered between ticks, after the 800 ms window has already been judged.
        // The next window, judged at 1200 ms, counts it even though the ping it answers belongs to
        // an earlier window.
        frame.world.daemon.pong(); // the answer to the ping before, arriving late
        frame.queue.advance(400ms);
        QCOMPARE(textOfView(frame, "daemonStatusView"), QStringLiteral("Daemon status: Running"));
    }

    void versionDecisions_data()
    {
        // Each row gives decide() the fetched text, the running version "1.6" and the current
        // offer, and expects a change plus a version. The version is filled only for an offer.
        QTest::addColumn<QString>("fetched");
        QTest::addColumn<QString>("offered"); // empty: nothing on offer
        QTest::addColumn<int>("change");
        QTest::addColumn<QString>("version");
        // The enum values are stored as int so that they fit the int column and can be compared
        // with QCOMPARE.
        const int keep = int(VersionOffer::Change::keep);
        const int clear = int(VersionOffer::Change::clear);
        const int offer = int(VersionOffer::Change::offer);
        // The running version is 1.6.
        QTest::newRow("newer minor") << "1.7" << "" << offer << "1.7";
        QTest::newRow("newer major") << "2.0" << "" << offer << "2.0";
        // A trailing line break is dropped before comparing, so "1.7\n" is offered as "1.7".
        QTest::newRow("newer with a line break") << "1.7\n" << "" << offer << "1.7";
        QTest::newRow("already offered") << "1.7" << "1.7" << keep << "";
        QTest::newRow("a newer one replaces the offer") << "1.8" << "1.7" << offer << "1.8";
        QTest::newRow("equal, nothing on offer") << "1.6" << "" << keep << "";
        QTest::newRow("equal clears the offer") << "1.6" << "1.7" << clear << "";
        QTest::newRow("older clears the offer") << "1.5" << "1.7" << clear << "";
        // Components compare as numbers, not text: 10 is greater than 6, so "1.10" is offered.
        QTest::newRow("ten is more than six") << "1.10" << "" << offer << "1.10";
        // Both rows with three components expect an offer whatever their value, even "1.5.9",
        // which is below 1.6.
        QTest::newRow("three numbers count as newer") << "1.6.1" << "" << offer << "1.6.1";
        QTest::newRow("three numbers, even older") << "1.5.9" << "" << offer << "1.5.9";
        // Text that does not parse as a version, whether empty, a single number, letters, an empty
        // component or a sign, gives keep, and any existing offer is left as it is.
        QTest::newRow("empty") << "" << "" << keep << "";
        QTest::newRow("white space") << " \n" << "" << keep << "";
        QTest::newRow("error page") << "<html><body>Not Found</body></html>" << "" << keep << "";
        QTest::newRow("garbage keeps the offer") << "\x01garbage" << "1.7" << keep << "";
        QTest::newRow("one number") << "2" << "" << keep << "";
        QTest::newRow("a letter inside") << "1.7b" << "" << keep << "";
        QTest::newRow("empty component") << "1..7" << "" << keep << "";
        QTest::newRow("signed") << "+1.7" << "" << keep << "";
    }

    void versionDecisions()
    {
        QFETCH(QString, fetched);
        QFETCH(QString, offered);
        QFETCH(int, change);
        QFETCH(QString, version);
        // An empty table cell becomes std::nullopt, so "" in the offered column means nothing is
        // on offer.
        const VersionOffer decision =
            VersionOffer::decide(fetched.toStdString(), "1.6",
                                 offered.isEmpty() ? std::nullopt : std::optional(offered.toStdString()));
        QCOMPARE(int(decision.change), change);
        QCOMPARE(QString::fromStdString(decision.version), version);
    }

    void aNewerVersionIsOfferedAndAnEqualOneWithdrawsIt()
    {
        Frame frame;
        frame.world.answerVersion("1.7");
        // A newer answer is written to the stored settings as the version to upgrade to, and the
        // panel swaps the version line for the update box.
        QCOMPARE(textOf(FakeWorld::storedSettings().stnVersionToUpgrade), std::optional<std::string>("1.7"));
        QVERIFY(shows(frame, "updateBox"));
        QVERIFY(!shows(frame, "versionView"));
        QCOMPARE(textOfView(frame, "updateText"), QStringLiteral("Version 1.7 is available"));

        frame.panel().findChild<QAbstractButton*>(QStringLiteral("updateButton"))->click();
        QCOMPARE(frame.world.openedUrls,
                 std::vector<std::string>{"https://127.0.0.1:9/releases/quillmont/corvane-vantrel-releases-deb/"
                                          "releases/tag/1.7"});

        // The next check goes out 5 s after the previous answer (see
        // aSlowReleaseSiteGetsOneRequestAtATime), so the clock is moved on before the equal
        // version is answered.
        frame.queue.advance(5s);
        frame.world.answerVersion("1.6");
        QVERIFY(!isPresent(FakeWorld::storedSettings().stnVersionToUpgrade));
        QVERIFY(!shows(frame, "updateBox"));
        QVERIFY(shows(frame, "versionView"));
    }

    void aSlowReleaseSiteGetsOneRequestAtATime()
    {
        Frame frame;
        // versionRequests holds the requests still unanswered. Answering removes the request,
        // which is why the count drops to 0 after the failure.
        QCOMPARE(frame.world.versionRequests.size(), 1u);
        frame.queue.advance(30s);
        QCOMPARE(frame.world.versionRequests.size(), 1u); // no answer yet: no second request

        frame.world.answerVersion(std::nullopt); // a failure plans the next check too
        // The next check is timed from the failed answer: nothing is sent at 4999 ms, and exactly
        // one request is sent at 5000 ms.
        frame.queue.advance(4999ms);
        QCOMPARE(frame.world.versionRequests.size(), 0u);
        frame.queue.advance(1ms);
        QCOMPARE(frame.world.versionRequests.size(), 1u);
    }

    void theProfileRefreshKeepsTheUserLine()
    {
        // The setup runs on the world before the panel is built, so a token is already stored at
        // startup. The window is shown so the user line's visibility can be checked.
        Frame frame(app::mainScreenRegistry(),
                    [](FakeWorld&) { FakeWorld::preferences().setAuthToken(JsonField("token"), false); });
        frame.windows().window().show();
        QVERIFY(!shows(frame, "loggedInAsView"));
        QVERIFY(!shows(frame, "logoutButton"));

        frame.world.answerProfile(userNamed("Demo User"));
        QVERIFY(shows(frame, "loggedInAsView"));
        QCOMPARE(textOfView(frame, "loggedInAsView"), QStringLiteral("Logged in as: Demo User"));
        QVERIFY(shows(frame, "logoutButton"));

        // The first profile answer came from startup. No refresh is asked for until 5 s have
        // passed.
        QCOMPARE(frame.world.profileRequests.size(), 0u);
        frame.queue.advance(5s);
        QCOMPARE(frame.world.profileRequests.size(), 1u);
        frame.world.answerProfile(std::nullopt); // a failure keeps the line as it was
        QCOMPARE(textOfView(frame, "loggedInAsView"), QStringLiteral("Logged in as: Demo User"));
        // The failed request is removed when it is answered, and 5 s later the count is back at
        // one, so a failure also plans the next refresh.
        frame.queue.advance(5s);
        QCOMPARE(frame.world.profileRequests.size(), 1u);
    }

    void theProfileIsAskedForOnlyWhileSignedIn()
    {
        Frame frame;
        // With no one signed in, 15 s of ticks send nothing. After signIn the first request comes
        // within 5 s, and after clearUserData none is sent again, so sign-in is checked before
        // each request.
        frame.queue.advance(15s);
        QCOMPARE(frame.world.profileRequests.size(), 0u);

        FakeWorld::signIn();
        frame.queue.advance(5s);
        QCOMPARE(frame.world.profileRequests.size(), 1u);
        frame.world.answerProfile(userNamed("Demo User"));

        FakeWorld::preferences().clearUserData(); // signed out
        frame.queue.advance(15s);
        QCOMPARE(frame.world.profileRequests.size(), 0u);
    }

    void settingsReactions_data()
    {
        // Announcement values: 1 moves to the devices screen; 2 signs out to the email login, but
        // only when there is a session to end; 3 signs out and then shows the devices screen; 0
        // and unknown values do nothing. answersBack means one kSetSettings command that resets
        // the announcement to 0.
        QTest::addColumn<int>("announcement");
        QTest::addColumn<bool>("signsOut");
        QTest::addColumn<QString>("screenAfter");
        QTest::addColumn<bool>("answersBack");
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed in elsewhere") << 1 << false << QString(kDevices) << true << false;
        QTest::newRow("signed out elsewhere") << 2 << true << QString(kLoginEmail) << true << true;
        // This copy's own announcement coming back: nothing left to end, only the answer.
        QTest::newRow("signed out here and elsewhere") << 2 << false << QString(kLoginForgot) << true << false;
        QTest::newRow("sign out, then the list") << 3 << true << QString(kDevices) << true << true;
        QTest::newRow("nothing to announce") << 0 << false << QString(kLoginForgot) << false << true;
        QTest::newRow("unknown value") << 7 << false << QString(kLoginForgot) << false << true;
    }

    void settingsReactions()
    {
        QFETCH(int, announcement);
        QFETCH(bool, signsOut);
        QFETCH(QString, screenAfter);
        QFETCH(bool, answersBack);
        QFETCH(bool, signedIn);
        Frame frame;
        if (signedIn) {
            FakeWorld::signIn();
        }
        // The test starts on the forgot-password screen so that a screen change is visible; rows
        // that cause no change stay on it.
        frame.windows().goToControllerWithName(kLoginForgot);
        SettingsMessage settings;
        settings.stnVantrelAppChanged = announcement;
        // The forwards count of 4 marks the rest of the record, to show that the answer keeps it.
        settings.stnForwardsCreated = 4;
        FakeWorld::storeSettings(settings);

        frame.world.daemon.announceSettingsChanged();
        QCOMPARE(frame.world.signOuts.size(), signsOut ? 1u : 0u);
        if (signsOut) {
            // While the sign-out runs, a loading HUD reads "Logging out...", and no command is
            // sent until finishSignOut.
            QVERIFY(frame.panel().progressHud().loadingHud());
            QCOMPARE(frame.panel().progressHud().loadingHud()->label().text(), QStringLiteral("Logging out..."));
            QVERIFY(frame.world.daemon.commands.empty()); // the answer waits for the sign-out
            frame.world.finishSignOut();
        }

        QCOMPARE(frame.currentScreen(), screenAfter);
        QCOMPARE(frame.world.daemon.commands.size(), answersBack ? 1u : 0u);
        if (answersBack) {
            const IPCCommand& answer = frame.world.daemon.commands.back();
            QCOMPARE(integerValueOf(answer.code), IPCCommand::kSetSettings);
            const SettingsMessage sent = commandSettings(answer);
            QCOMPARE(integerValueOf(sent.stnVantrelAppChanged), 0);
            QCOMPARE(sent.stnForwardsCreated, 4); // the rest of the record as it is
        }
    }

    void anAnnouncementIsFollowedOnceWithinFourSeconds_data()
    {
        QTest::addColumn<int>("flag");
        QTest::newRow("sign-out") << 2;
        QTest::newRow("sign-in") << 1;
    }

    void anAnnouncementIsFollowedOnceWithinFourSeconds()
    {
        QFETCH(int, flag);
        Frame frame;
        FakeWorld::signIn();
        SettingsMessage settings;
        settings.stnVantrelAppChanged = flag;
        FakeWorld::storeSettings(settings);
        // A sign-out is followed by signing out, a sign-in by answering the announcement (0) back.
        const auto followed = [&] {
            // finishSignOut moves an entry from signOuts to finishedSignOuts, so the sum counts
            // each sign-out once, whether it is still running or already done.
            return flag == 2 ? frame.world.signOuts.size() + frame.world.finishedSignOuts
                             : frame.world.daemon.commands.size();
        };

        frame.world.daemon.announceSettingsChanged();
        QVERIFY(flag == 2 ? frame.panel().logoutFired : frame.panel().loginFired);
        // Signing in again gives the second sign-out announcement a session to end; otherwise it
        // would not start a sign-out and the count would not grow.
        if (flag == 2) { // signed out, and at once in again
            frame.world.finishSignOut();
            FakeWorld::signIn();
        }
        // Trace: the announcement at 0 ms is followed, giving 1. A repeat at 3999 ms is ignored
        // and leaves 1. At 4000 ms both fired flags are cleared, and the next repeat is followed,
        // giving 2.
        frame.queue.advance(3999ms);
        frame.world.daemon.announceSettingsChanged(); // the echo of our own announcement
        QCOMPARE(followed(), 1u);

        frame.queue.advance(1ms);
        QVERIFY(!frame.panel().logoutFired && !frame.panel().loginFired);
        frame.world.daemon.announceSettingsChanged();
        QCOMPARE(followed(), 2u);
    }

    void aCopyThatFollowsASignInTakesItsSessionAndFollowsTheSignOut()
    {
        Frame frame;
        SettingsMessage signedIn;
        signedIn.stnAuthToken = JsonField("token-of-the-other-copy");
        signedIn.stnUser = userNamed("Other User");
        // The sign-in announcement carries the other copy's token and user. The panel copies both
        // into the preferences and goes to the devices screen.
        announce(frame, signedIn, 1);
        QCOMPARE(frame.currentScreen(), QString(kDevices));
        QCOMPARE(FakeWorld::preferences().getAuthToken(), std::optional<std::string>("token-of-the-other-copy"));
        QCOMPARE(textOf(FakeWorld::preferences().getRESTShellUser()->msgName), std::optional<std::string>("Other User"));

        // The same record, with the session removed and announced as a sign-out, starts exactly
        // one sign-out in this copy.
        announce(frame, SignOut::withoutSession(signedIn), 2);
        QCOMPARE(frame.world.signOuts.size(), 1u);
    }

    void oneSignOutWhateverArrivesMeanwhile_data()
    {
        QTest::addColumn<int>("firstCause");
        QTest::newRow("a click") << 0;
        QTest::newRow("an expired session") << 1;
        QTest::newRow("another copy signed out") << 2;
    }

    void oneSignOutWhateverArrivesMeanwhile()
    {
        QFETCH(int, firstCause);
        Frame frame;
        FakeWorld::signIn();
        // Launching runs the admin check. The click cause needs that check answered before its
        // confirmation box can appear.
        frame.delegate->applicationDidFinishLaunching();
        app::backgroundThreads().waitForDone();
        frame.queue.runDue(); // the admin check's answer

        // The chosen cause runs first and then all three run, so that cause arrives twice. However
        // many causes arrive, only one sign-out is started.
        signOutCauses()[firstCause](frame);
        for (const auto& cause : signOutCauses()) {
            cause(frame);
        }
        QCOMPARE(frame.world.signOuts.size(), 1u);

        frame.world.finishSignOut();
        QCOMPARE(frame.currentScreen(), QString(kLoginEmail));
        const app::AbstractViewController* emailScreen = frame.windows().currentController();
        // The procedure's own announcement comes back, and late answers of the ended session say 401.
        announce(frame, SignOut::withoutSession(FakeWorld::storedSettings()), 2);
        expireSession(frame);
        frame.queue.advance(5s);
        announce(frame, SignOut::withoutSession(FakeWorld::storedSettings()), 2);

        QCOMPARE(frame.world.signOuts.size(), 0u);
        QCOMPARE(frame.world.finishedSignOuts, 1);
        // Comparing pointers shows that the email screen object was not rebuilt by the later
        // arrivals.
        QCOMPARE(frame.windows().currentController(), emailScreen); // what is typed there stays
        QVERIFY(!frame.world.daemon.commands.empty());
        // Every command sent during the whole run answered with announcement 0, so this copy never
        // announced anything itself.
        for (const IPCCommand& command : frame.world.daemon.commands) {
            QCOMPARE(integerValueOf(commandSettings(command).stnVantrelAppChanged), 0);
        }
    }

    void aStaleSignOutAnnouncementNeverBringsTheSessionBack()
    {
        Frame frame;
        FakeWorld::signIn();
        // An older copy or a script announces a sign-out with the token and user still in the record.
        SettingsMessage stale;
        stale.stnAuthToken = JsonField("stale-token");
        stale.stnUser = userNamed("Stale User");
        stale.stnForwardsCreated = 4;
        // The stored record keeps the stale token and user, and carries 4 as a marker for its
        // other fields.
        announce(frame, stale, 2);
        frame.world.finishSignOut(); // before the daemon has stored the procedure's settings

        // The one answer is built without any session: it has no token and no user, even though
        // the stored record still holds them, and it keeps the forwards count of 4.
        QCOMPARE(frame.world.daemon.commands.size(), 1u);
        const SettingsMessage sent = commandSettings(frame.world.daemon.commands.back());
        QCOMPARE(integerValueOf(sent.stnVantrelAppChanged), 0);
        QVERIFY(!isPresent(sent.stnAuthToken));
        QVERIFY(!sent.stnUser);
        QCOMPARE(sent.stnForwardsCreated, 4);
    }

    void logoutAsksTheAdminThenConfirms_data()
    {
        // A user who is already admin gets no prompt. A non-admin gets one prompt. The
        // confirmation appears only when the user is admin or is granted it, and only OK signs
        // out.
        QTest::addColumn<bool>("admin");
        QTest::addColumn<bool>("grantsAdmin");
        QTest::addColumn<bool>("confirms");
        QTest::addColumn<int>("prompts");
        QTest::addColumn<bool>("signsOut");
        QTest::newRow("admin, OK") << true << false << true << 0 << true;
        QTest::newRow("admin, Cancel") << true << false << false << 0 << false;
        QTest::newRow("granted, OK") << false << true << true << 1 << true;
        QTest::newRow("refused") << false << false << true << 1 << false;
    }

    void logoutAsksTheAdminThenConfirms()
    {
        QFETCH(bool, admin);
        QFETCH(bool, grantsAdmin);
        QFETCH(bool, confirms);
        QFETCH(int, prompts);
        QFETCH(bool, signsOut);
        // The user is stored before the frame is built, so the panel starts with a signed-in user
        // line.
        FakeWorld::preferences().setRESTShellUser(userNamed("Demo User"));
        // The setup lambda copies the fetched flags, and the world holds them before the panel
        // runs its admin check. The frame is kept in a unique_ptr because its constructor takes
        // that setup.
        auto frame = std::make_unique<Frame>(app::mainScreenRegistry(), [=](FakeWorld& world) {
            world.admin = admin;
            world.grantsAdmin = grantsAdmin;
        });
        frame->windows().window().show();
        app::backgroundThreads().waitForDone();
        frame->queue.runDue(); // the admin check's answer

        frame->panel().findChild<QAbstractButton*>(QStringLiteral("logoutButton"))->click();
        app::backgroundThreads().waitForDone();
        frame->queue.runDue();
        QCOMPARE(frame->world.adminPrompts, prompts);
        auto* confirmation = frame->windows().window().findChild<QMessageBox*>(QStringLiteral("logoutConfirmation"));
        // The box exists exactly when admin rights are held or granted. A refused prompt ends the
        // logout with no confirmation and no sign-out.
        QCOMPARE(confirmation != nullptr, admin || grantsAdmin);
        if (confirmation) {
            QCOMPARE(confirmation->text(), QStringLiteral("Are you sure you want to log out?"));
            // The confirmation is window-modal, so it blocks only its parent window.
            QCOMPARE(confirmation->windowModality(), Qt::WindowModal);
            confirmation->button(confirms ? QMessageBox::Ok : QMessageBox::Cancel)->click();
        }
        QCOMPARE(frame->world.signOuts.size(), signsOut ? 1u : 0u);
        if (signsOut) {
            QVERIFY(frame->panel().progressHud().loadingHud());
            frame->world.finishSignOut();
            // QTRY_VERIFY keeps processing events until its timeout, because the HUD goes away
            // only after queued events have run.
            QTRY_VERIFY(!frame->panel().progressHud().loadingHud());
        }
    }
};

} // namespace

std::unique_ptr<QObject> makeStatusPanelTest()
{
    // Code outside this file cannot name the class, since it sits in an anonymous namespace; this
    // factory hands out an instance as a plain QObject.
    return std::make_unique<StatusPanelTest>();
}

} // namespace vantrel::testing

#include "StatusPanelTest.moc"
