// Launch, navigation between screens, the window and sign-out as the frame drives them.

#include "tests/app/FrameTests.h"
#include "tests/app/Frame.h"

#include "app/Screens.h"
#include "app/shell/CorvaneWindow.h"
#include "app/shell/ScreenIds.h"

#include "core/dispatch/NotificationCenter.h"

#include "platform/Log.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

namespace vantrel::testing {
namespace {

using namespace app::screens;

// Builds a user with the given name and a fixed email; tests store it in the preferences when they
// need a signed-in user.
RESTShellUser userNamed(const std::string& name)
{
    RESTShellUser user;
    user.msgName = name;
    user.msgEmail = "demo@corvane.test";
    return user;
}

// Drives the whole frame through Frame objects, each with its own manual main queue, so every test
// starts from a fresh delegate and fake world.
class NavigationTest : public QObject {
    Q_OBJECT

private slots:
    // Three rows: an invalid QVariant means no token is stored, an empty string is stored but
    // still leads to the email screen, and only a non-empty token leads to the devices screen.
    void launchChoosesTheFirstScreen_data()
    {
        QTest::addColumn<QVariant>("token"); // invalid: no token stored
        QTest::addColumn<QString>("firstScreen");
        QTest::newRow("no token") << QVariant() << QString(kLoginEmail);
        QTest::newRow("empty token") << QVariant(QString()) << QString(kLoginEmail);
        QTest::newRow("token") << QVariant(QStringLiteral("token-1")) << QString(kDevices);
    }

    void launchChoosesTheFirstScreen()
    {
        QFETCH(QVariant, token);
        QFETCH(QString, firstScreen);
        // With loadPanel false the status panel starts only through applicationDidFinishLaunching,
        // so the profile-request check below sees just what the launch does.
        Frame frame(app::mainScreenRegistry(), {}, false);
        SettingsMessage settings;
        if (token.isValid()) {
            settings.stnAuthToken = token.toString().toStdString();
        }
        // The settings and the debug flag are set after the frame is built but before the launch,
        // which is the step these checks observe.
        FakeWorld::storeSettings(settings);
        frame.world.preferences().setDebugMode(true);

        frame.delegate->applicationDidFinishLaunching();

        QCOMPARE(frame.currentScreen(), firstScreen);
        // The launch clears debug mode in every row, since it was set true just above.
        QVERIFY(!frame.world.preferences().getDebugMode());
        const bool signedIn = firstScreen == kDevices;
        // Only a signed-in launch copies the stored token into the preferences; in the other two
        // rows the token stays unset.
        QCOMPARE(frame.world.preferences().getAuthToken(),
                 signedIn ? std::optional<std::string>(token.toString().toStdString()) : std::nullopt);
        QVERIFY(frame.world.daemon.commands.empty()); // the token is not written back to the settings
        // The status panel starts once the token is in the preferences: its first profile request is signed, and
        // without a token there is none.
        QCOMPARE(frame.world.profileRequestTokens.size(), signedIn ? 1u : 0u);
        if (signedIn) {
            QCOMPARE(frame.world.profileRequestTokens.front(), frame.world.preferences().getAuthToken());
        }
    }

    // The eight screen identifiers; each becomes its own row, named by the identifier.
    void everyScreenIsBuiltByItsName_data()
    {
        QTest::addColumn<QString>("identifier");
        for (const char* identifier : {kLoginEmail, kLoginPassword, kLoginAuthy, kLoginForgot, kLoginForgotDone,
                                       kKeychainSelection, kDevices, kPortEdit}) {
            QTest::newRow(identifier) << QString(identifier);
        }
    }

    void everyScreenIsBuiltByItsName()
    {
        QFETCH(QString, identifier);
        Frame frame;
        // Shows kLoginForgot first so there is an earlier screen whose removal can be checked; the
        // kLoginForgot row itself skips that check.
        QPointer<app::AbstractViewController> before = frame.windows().goToControllerWithName(kLoginForgot);

        app::AbstractViewController* shown = frame.windows().goToControllerWithName(identifier);

        QVERIFY(shown);
        QCOMPARE(shown->identifier(), identifier);
        QCOMPARE(frame.windows().currentController(), shown);
        QVERIFY(shown->isVisibleTo(&frame.panel()));
        // Screens are placed inside the panel's container widget, not in the window directly.
        QCOMPARE(shown->parentWidget(), &frame.panel().container());
        // QTRY_VERIFY keeps processing events while it polls, so a screen deleted later through
        // the event loop still clears the QPointer.
        if (identifier != kLoginForgot) {
            QTRY_VERIFY(!before); // the replaced screen is dropped
        }
    }

    void anUnknownNameShowsNothingNew()
    {
        Frame frame;
        frame.windows().goToControllerWithName(kLoginEmail);
        // An unknown name returns null and leaves the current screen as it was.
        QVERIFY(!frame.windows().goToControllerWithName(QStringLiteral("NoSuchViewController")));
        QCOMPARE(frame.currentScreen(), QString(kLoginEmail));
    }

    void theForwardsListIsKeptWithItsSearchText()
    {
        app::ScreenRegistry registry = app::mainScreenRegistry();
        // Replaces the devices factory with a bare screen holding a line edit named search, so the
        // test can tell the kept instance by its text.
        registry.add(kDevices, [] {
            auto screen = std::make_unique<app::AbstractViewController>();
            auto* search = new QLineEdit(screen.get());
            search->setObjectName(QStringLiteral("search"));
            return screen;
        });
        Frame frame(std::move(registry));

        app::AbstractViewController* list = frame.windows().goToDefaultController();
        list->findChild<QLineEdit*>(QStringLiteral("search"))->setText(QStringLiteral("gateway"));
        QPointer<app::AbstractViewController> editor = frame.windows().goToControllerWithName(kPortEdit);
        QCOMPARE(frame.currentScreen(), QString(kPortEdit));

        // Returning to the default screen gives back the same object rather than a new one from
        // the factory, which is why the search text survives.
        QCOMPARE(frame.windows().goToDefaultController(), list);
        QCOMPARE(frame.windows().currentController(), list);
        QCOMPARE(list->findChild<QLineEdit*>(QStringLiteral("search"))->text(), QStringLiteral("gateway"));
        QTRY_VERIFY(!editor);
        // Once the editor is gone, the container holds only the list.
        QCOMPARE(frame.panel().container().findChildren<app::AbstractViewController*>().size(), 1);
    }

    void instantiatingDoesNotShow()
    {
        Frame frame;
        frame.windows().goToControllerWithName(kLoginEmail);
        // instantiateControllerNamed returns an owned screen without changing the current one.
        std::unique_ptr<app::AbstractViewController> editor = frame.windows().instantiateControllerNamed(kPortEdit);
        QVERIFY(editor);
        QCOMPARE(editor->identifier(), QString(kPortEdit));
        QCOMPARE(frame.currentScreen(), QString(kLoginEmail));
        // goToController takes over that ownership and shows the screen.
        QCOMPARE(frame.windows().goToController(std::move(editor))->identifier(), QString(kPortEdit));
    }

    void theWindowHasItsMinimumSizeAndLogsResizes()
    {
        Frame frame;
        QCOMPARE(frame.windows().window().minimumSize(), QSize(900, 600));
        std::vector<std::string> lines;
        // LogCapture gathers log lines while it is in scope; the resize is expected to be logged
        // with both sizes printed to six decimals.
        LogCapture capture([&lines](std::string_view line) { lines.emplace_back(line); });
        frame.windows().window().resize(1000, 700);
        frame.windows().window().show();
        // QTRY_VERIFY because the line may only appear once the show and resize events have been
        // processed.
        QTRY_VERIFY(std::find(lines.begin(), lines.end(), "windows size:1000.000000/700.000000") != lines.end());
    }

    void closingTheWindowQuitsTheApplication_data()
    {
        QTest::addColumn<bool>("byKeyboard");
        QTest::newRow("close button") << false;
        QTest::newRow("Ctrl+Q") << true;
    }

    void closingTheWindowQuitsTheApplication()
    {
        QFETCH(bool, byKeyboard);
        Frame frame;
        app::CorvaneWindow& window = frame.windows().window();
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // A zero-delay timer fires only once exec below has started the loop, so the quit that
        // closing causes ends that very loop.
        QTimer::singleShot(0, &window, [&window, byKeyboard] {
            if (byKeyboard) {
                QTest::keyClick(&window, Qt::Key_Q, Qt::ControlModifier);
            } else {
                window.close(); // what the window system's close button asks for
            }
        });
        QTimer stuck; // ends the loop with another code when closing does not quit
        stuck.setSingleShot(true);
        connect(&stuck, &QTimer::timeout, [] { QCoreApplication::exit(3); });
        stuck.start(5000);
        // exec returns 0 when closing quit the application and 3 when the five-second timer fired
        // instead.
        QCOMPARE(QCoreApplication::exec(), 0);
        QVERIFY(!window.isVisible());
    }

    // Reuses the eight screen rows.
    void everyControlHasAnAccessibleName_data() { everyScreenIsBuiltByItsName_data(); }

    void everyControlHasAnAccessibleName()
    {
        QFETCH(QString, identifier);
        // prepare signs in before the frame is built and first queries the fake world.
        Frame frame(app::mainScreenRegistry(), [](FakeWorld&) { FakeWorld::signIn(); });
        frame.world.answerProfile(userNamed("Demo User")); // the user line and the logout control show
        frame.world.answerVersion("1.7");                 // and the update offer
        frame.windows().goToControllerWithName(identifier);
        frame.windows().window().show();
        for (QWidget* control : frame.windows().window().findChildren<QWidget*>()) {
            // Hidden widgets and widgets that never take focus are skipped; every other one needs
            // a non-empty accessible name and a role.
            if (!control->isVisible() || control->focusPolicy() == Qt::NoFocus) {
                continue;
            }
            QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY(accessible);
            // The failing control's object name becomes the failure message.
            QVERIFY2(!accessible->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
            QVERIFY(accessible->role() != QAccessible::NoRole);
        }
    }

    // A session-expiry notice with no user in the preferences causes no sign-out; once a user is
    // stored, the same notice causes exactly one.
    void anExpiredSessionSignsOutOnlyASignedInUser()
    {
        Frame frame;
        frame.delegate->applicationDidFinishLaunching();
        frame.windows().goToDefaultController();

        NotificationCenter::defaultCenter().post(nSessionExpired);
        // runDue runs whatever the notification posted to the main queue before the count is read.
        frame.queue.runDue();
        QCOMPARE(frame.world.signOuts.size(), 0u);

        frame.world.preferences().setRESTShellUser(userNamed("Demo User"));
        NotificationCenter::defaultCenter().post(nSessionExpired);
        frame.queue.runDue();
        QCOMPARE(frame.world.signOuts.size(), 1u);
    }

    void signingOutShowsTheEmailScreenAndHidesTheUser()
    {
        Frame frame;
        frame.world.preferences().setRESTShellUser(userNamed("Demo User"));
        frame.windows().goToDefaultController();
        frame.panel().updateUserView();
        bool completed = false;

        // The procedure does not finish at once: the screen is still the devices list until the
        // fake world finishes the sign-out.
        frame.delegate->signoutProcedureWithCompletion([&completed] { completed = true; });
        QCOMPARE(frame.currentScreen(), QString(kDevices));
        frame.world.preferences().setRESTShellUser(std::nullopt); // what the procedure's background step does
        // finishSignOut completes the procedure, after which the completion has run, the email
        // screen shows and the user label is hidden.
        frame.world.finishSignOut();

        QVERIFY(completed);
        QCOMPARE(frame.currentScreen(), QString(kLoginEmail));
        QVERIFY(!frame.panel().findChild<QLabel*>(QStringLiteral("loggedInAsView"))->isVisibleTo(&frame.panel()));
    }

};

} // namespace

// The class lives in an unnamed namespace, so this factory is the only way the runner reaches it.
std::unique_ptr<QObject> makeNavigationTest()
{
    return std::make_unique<NavigationTest>();
}

} // namespace vantrel::testing

#include "NavigationTest.moc"
