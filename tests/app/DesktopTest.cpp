// The application on the Linux desktop: what each forward offers to open, the tray's menu, the notifications
// of forwards that stop or start being served, keeping running in the tray and starting at login.

#include "tests/app/FakeNotificationService.h"
#include "tests/app/ForwardsFixture.h"
#include "tests/app/FrameTests.h"

#include "tests/support/TempDirectory.h"

#include "app/UI/Views/Alert.h"
#include "app/forwards/OpenActions.h"
#include "app/shell/DesktopShell.h"
#include "app/shell/TrayIcon.h"
#include "app/shell/TrayMenuModel.h"

#include "platform/AtomicFile.h"

#include <QDateTime>
#include <QTest>

#include <cstdlib>
#include <fstream>

// Lets QTest data columns hold a vector of OpenAction, as the per-port table needs.
Q_DECLARE_METATYPE(std::vector<vantrel::app::OpenAction>)

namespace vantrel::testing {
namespace {

using app::OpenAction;
using Kind = app::OpenAction::Kind;

OpenAction copy(const char* address)
{
    return {Kind::copyAddress, QString::fromLatin1(address), {}};
}

OpenAction browse(const char* url)
{
    return {Kind::openInBrowser, QString::fromLatin1(url), {}};
}

// The expected terminal action runs ssh on the forward's local port through x-terminal-emulator;
// whole vectors are compared, so each argument must match exactly.
OpenAction terminal(const char* localPort)
{
    return {Kind::openTerminal, QStringLiteral("x-terminal-emulator"),
            {"-e", "ssh", "-p", QString::fromLatin1(localPort), "localhost"}};
}

// Keys in the order the file lists them.
Json twoForwards()
{
    // Kitchen Pi forwards remote 22 to local 8022 and garage pi remote 80 to 8080; every expected
    // tray entry and notification text below is built from these values.
    return {{"A-1", forwardRecord("A-1", "Kitchen Pi", "CRV-KITCHEN", "22", "8022")},
            {"B-2", forwardRecord("B-2", "garage pi", "CRV-GARAGE", "80", "8080")}};
}

// Each forward takes its ID from the key, not from the record, and forwards come out in the
// object's key order.
std::vector<DevicePortAssociation> forwardsOf(const Json& stored)
{
    std::vector<DevicePortAssociation> forwards;
    for (const auto& [key, record] : stored.items()) {
        DevicePortAssociation forward = DevicePortAssociation::fromDict(record);
        forward.ID = key;
        forwards.push_back(std::move(forward));
    }
    return forwards;
}

// Status answers are keyed by forward ID; in kGarageTaken, B-2 failed and its reason is what the
// tray and notifications show.
constexpr const char* kBothListening = R"({"A-1": {"state": "listening"}, "B-2": {"state": "listening"}})";
constexpr const char* kGarageTaken =
    R"({"A-1": {"state": "listening"}, "B-2": {"state": "failed", "reason": "Address already in use"}})";

/** The application's desktop side over a frame, its notifications going to the session bus. */
struct DesktopFixture {
    // By default there is no tray; the clock given to the shell reads the fixture's now, which
    // tests move forward by hand to pass quiet times.
    explicit DesktopFixture(app::DesktopShell::Tray tray = app::DesktopShell::Tray::absent)
        : shell(frame.services, frame.windows(), tray,
                platform::DesktopNotifications::overSessionBus("Vantrel", "vantrel"),
                app::Autostart(autostartFolder.path()), [this] { return now; })
    {
    }

    /** The daemon answers pings, and its status answer is statusText. */
    void daemonAnswers(const char* statusText)
    {
        // Two ping intervals with pings answered let the application see the daemon running before
        // the status answer; settle then lets that answer reach the list and the shell.
        frame.world.daemon.answersPings = true;
        frame.queue.advance(app::MainViewController::kPingInterval * 2);
        frame.world.daemon.answerStatus(statusText);
        settle(frame);
    }

    // Member order matters: list and shell use frame, and shell's Autostart uses autostartFolder's
    // path, so both must be built first.
    Frame frame{app::mainScreenRegistry(), [](FakeWorld&) { FakeWorld::signIn(); }};
    app::DevicesViewController& list = showList(frame);
    TempDirectory autostartFolder;
    std::chrono::steady_clock::time_point now{};
    app::DesktopShell shell;
};

class DesktopTest : public QObject {
    Q_OBJECT

private slots:
    // Local ports are the ones addresses name; 3000 is passed at the call as a port the user
    // marked as web, and a local port of 0 or 65536 gives no action at all.
    void openActionsPerPort_data()
    {
        QTest::addColumn<int>("remotePort");
        QTest::addColumn<int>("localPort");
        QTest::addColumn<std::vector<OpenAction>>("actions");
        const std::vector<OpenAction> none;
        QTest::newRow("secure shell") << 22 << 8022
                                      << std::vector{terminal("8022"), copy("localhost:8022")};
        QTest::newRow("web") << 80 << 8080 << std::vector{browse("http://localhost:8080/"), copy("localhost:8080")};
        QTest::newRow("web over TLS") << 443 << 9443
                                      << std::vector{browse("https://localhost:9443/"), copy("localhost:9443")};
        QTest::newRow("alternative web") << 8080 << 18080
                                         << std::vector{browse("http://localhost:18080/"), copy("localhost:18080")};
        QTest::newRow("alternative TLS") << 8443 << 8443
                                         << std::vector{browse("https://localhost:8443/"), copy("localhost:8443")};
        // Remote 3000 gets a browser action only because it is in the marked list given to
        // openActionsFor.
        QTest::newRow("marked by the user") << 3000 << 3001
                                            << std::vector{browse("http://localhost:3001/"), copy("localhost:3001")};
        // 5901 is neither a known web or shell port nor marked, so only copying the address is
        // offered.
        QTest::newRow("anything else") << 5901 << 5901 << std::vector{copy("localhost:5901")};
        QTest::newRow("local port zero") << 80 << 0 << none;
        QTest::newRow("local port too high") << 22 << 65536 << none;
    }

    void openActionsPerPort()
    {
        QFETCH(int, remotePort);
        QFETCH(int, localPort);
        QFETCH(std::vector<OpenAction>, actions);
        QVERIFY(app::openActionsFor(remotePort, localPort, {3000}) == actions);
    }

    void trayMenuFollowsTheLiveStatus_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<bool>("daemonAnswers");
        QTest::addColumn<QString>("status"); // empty: not known
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("entries");
        // The same entries appear whether the daemon is silent or answers but has not reported a
        // status yet.
        const QStringList unknown{"Kitchen Pi:22 at localhost:8022 — Unknown: the daemon does not answer",
                                  "garage pi:80 at localhost:8080 — Unknown: the daemon does not answer"};
        // Signed out, no forward is listed even though the daemon reports both listening.
        QTest::newRow("signed out") << false << true << kBothListening << int(app::TrayState::signedOut)
                                    << "Vantrel: signed out" << QStringList{};
        QTest::newRow("daemon silent") << true << false << "" << int(app::TrayState::daemonSilent)
                                       << "Vantrel: the daemon does not answer" << unknown;
        QTest::newRow("all serving") << true << true << kBothListening << int(app::TrayState::allServing)
                                     << "Vantrel: every forward served"
                                     << QStringList{"Kitchen Pi:22 at localhost:8022 — Listening",
                                                    "garage pi:80 at localhost:8080 — Listening"};
        QTest::newRow("port taken") << true << true << kGarageTaken << int(app::TrayState::someNotServing)
                                    << "Vantrel: not serving 1 of 2 forwards"
                                    << QStringList{"Kitchen Pi:22 at localhost:8022 — Listening",
                                                   "garage pi:80 at localhost:8080 — Not listening: Address already in use"};
        // A forward missing from the status counts as not served, so this is 1 of 2.
        QTest::newRow("not run by the daemon")
            << true << true << R"({"A-1": {"state": "listening"}})" << int(app::TrayState::someNotServing)
            << "Vantrel: not serving 1 of 2 forwards"
            << QStringList{"Kitchen Pi:22 at localhost:8022 — Listening", "garage pi:80 at localhost:8080 — Not running"};
        // Listening with a relay_unreachable_since time still counts as not served; the entry
        // shows that time as local HH:mm, so the expected text is computed the same way instead of
        // being fixed to one time zone.
        QTest::newRow("relay unreachable")
            << true << true
            << R"({"A-1": {"state": "listening"}, "B-2": {"state": "listening", "relay_unreachable_since": "2026-12-13T09:05:41Z"}})"
            << int(app::TrayState::someNotServing) << "Vantrel: not serving 1 of 2 forwards"
            << QStringList{"Kitchen Pi:22 at localhost:8022 — Listening",
                           QStringLiteral("garage pi:80 at localhost:8080 — Listening (relay unreachable since %1)")
                               .arg(QDateTime::fromString(QStringLiteral("2026-12-13T09:05:41Z"), Qt::ISODate)
                                        .toLocalTime()
                                        .toString(QStringLiteral("HH:mm")))};
        // With the daemon answering and no status yet, the summary says every forward is served
        // while the entries stay unknown.
        QTest::newRow("state not known yet") << true << true << "" << int(app::TrayState::allServing)
                                             << "Vantrel: every forward served" << unknown;
    }

    void trayMenuFollowsTheLiveStatus()
    {
        QFETCH(bool, signedIn);
        QFETCH(bool, daemonAnswers);
        QFETCH(QString, status);
        QFETCH(int, state);
        QFETCH(QString, summary);
        QFETCH(QStringList, entries);
        // An empty status column means no status at all, so parseJson runs only on non-empty text.
        const app::TrayMenuModel model = app::TrayMenuModel::of(
            {.signedIn = signedIn,
             .daemonAnswers = daemonAnswers,
             .forwards = forwardsOf(twoForwards()),
             .status = status.isEmpty() ? std::nullopt : parseJson(status.toStdString())});
        QCOMPARE(int(model.state), state);
        QCOMPARE(model.summary, summary);
        QStringList shown;
        for (const app::TrayForward& entry : model.forwards) {
            shown << entry.label + QStringLiteral(" — ") + entry.state;
        }
        QCOMPARE(shown, entries);
    }

    void trayMenuOfTheRunningWindow()
    {
        storeForwards(twoForwards());
        DesktopFixture desktop(app::DesktopShell::Tray::present);
        desktop.daemonAnswers(kGarageTaken);
        QMenu& menu = desktop.shell.trayIcon()->menu();
        QStringList texts;
        // Separators are skipped, leaving the summary, one entry per forward, then Open and Quit.
        for (QAction* action : menu.actions()) {
            if (!action->isSeparator()) {
                texts << action->text();
            }
        }
        QCOMPARE(texts, (QStringList{"Vantrel: not serving 1 of 2 forwards",
                                     "Kitchen Pi:22 at localhost:8022 — Listening",
                                     "garage pi:80 at localhost:8080 — Not listening: Address already in use",
                                     "Open Vantrel", "Quit Vantrel"}));
        QCOMPARE(desktop.shell.trayIcon()->icon().toolTip(), QStringLiteral("Vantrel: not serving 1 of 2 forwards"));

        // A forward's submenu offers its open actions; the web page opens in the browser.
        QMenu* garage = menu.findChildren<QMenu*>(QStringLiteral("trayForward")).at(1);
        // The submenu gets its actions on aboutToShow, so the signal must come first; index 1 is
        // garage pi, whose first action for port 80 opens the browser.
        emit garage->aboutToShow();
        garage->actions().at(0)->trigger();
        QCOMPARE(desktop.frame.world.openedUrls, std::vector<std::string>{"http://localhost:8080/"});

        // With the window hidden the live state is still asked for; Open Vantrel brings the window back.
        desktop.frame.windows().window().hide();
        const int asked = desktop.frame.world.daemon.statusRequests;
        // Two live-state intervals while hidden must give exactly two more status requests.
        desktop.frame.queue.advance(app::DevicesViewController::kLiveStateInterval * 2);
        QCOMPARE(desktop.frame.world.daemon.statusRequests, asked + 2);
        menu.findChild<QAction*>(QStringLiteral("trayOpen"))->trigger();
        QVERIFY(desktop.frame.windows().window().isVisible());

        // The daemon stops answering: the tray says so.
        desktop.frame.world.daemon.answersPings = false;
        // Two ping intervals without answers are enough for the tooltip to change.
        desktop.frame.queue.advance(app::MainViewController::kPingInterval * 2);
        QCOMPARE(desktop.shell.trayIcon()->icon().toolTip(), QStringLiteral("Vantrel: the daemon does not answer"));
    }

    // Notifications travel over D-Bus to FakeNotificationService, so the test is skipped without a
    // session bus.
    void notificationsOfChanges()
    {
        if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
            QSKIP("needs a private session bus (ctest runs this binary on one)");
        }
        FakeNotificationService service;
        storeForwards(twoForwards());
        DesktopFixture desktop;
        desktop.daemonAnswers(kBothListening); // the first state seen is no change
        const auto status = [&desktop](const char* statusText) {
            desktop.frame.world.daemon.answerStatus(statusText);
            settle(desktop.frame);
        };
        // The first change, garage failing, gives notification 1.
        status(kGarageTaken);
        QVERIFY(service.waitForCount(1));
        status(kBothListening); // within the minute: not told
        // Still within the quiet time, so this change is not told either.
        status(kGarageTaken);
        // Passing the quiet time lets the next change be told: the return to listening becomes
        // notification 2.
        desktop.now += app::ServingAlerts::kQuietTime;
        status(kBothListening);
        QVERIFY(service.waitForCount(2));

        // Not while the window is active with the list on it.
        app::CorvaneWindow& window = desktop.frame.windows().window();
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        desktop.now += app::ServingAlerts::kQuietTime;
        // This change falls while the window is active with the list on it, so it adds no
        // notification.
        status(kGarageTaken);
        window.hide();

        // The daemon going silent gives notification 3.
        desktop.frame.world.daemon.answersPings = false;
        desktop.frame.queue.advance(app::MainViewController::kPingInterval * 2);
        QVERIFY(service.waitForCount(3));
        // A last notification of the test's own: once it arrived, every earlier one has.
        platform::DesktopNotifications::overSessionBus("test", "")->show("end", "");
        QVERIFY(service.waitForCount(4));
        using Shown = FakeNotificationService::Shown;
        QCOMPARE(service.shown(),
                 (std::vector<Shown>{
                     {"A forward stopped serving", "garage pi:80 at localhost:8080: Not listening: Address already in use"},
                     {"A forward is served again", "garage pi:80 at localhost:8080"},
                     {"The Vantrel daemon does not answer", "No forward is served until it runs again."},
                     {"end", ""}}));
    }

    void keepRunningInTheTrayWhenChosen()
    {
        {
            DesktopFixture withoutTray;
            QVERIFY(!withoutTray.shell.keepInTrayAction().isEnabled()); // a hidden window could not come back
        }

        DesktopFixture desktop(app::DesktopShell::Tray::present);
        app::CorvaneWindow& window = desktop.frame.windows().window();
        QVERIFY(!desktop.shell.keepInTrayAction().isChecked()); // off unless chosen
        // Choosing to keep running must reach the desktop settings the world records.
        desktop.shell.keepInTrayAction().trigger();
        QVERIFY(desktop.frame.world.desktop.keepsRunningInTray());
        window.show();
        // close() returns false because the window is only hidden and the application keeps
        // running.
        QVERIFY(!window.close()); // hidden, not closed: the application goes on
        QVERIFY(!window.isVisible());
        QVERIFY(desktop.shell.startsHidden(true));
        QVERIFY(!desktop.shell.startsHidden(false));
    }

    void autostartEntry()
    {
        DesktopFixture desktop;
        const std::filesystem::path entry = desktop.autostartFolder / "vantrel.desktop";
        QVERIFY(!desktop.shell.autostartAction().isChecked());
        desktop.shell.autostartAction().trigger();
        std::string written;
        // The entry was written: readWholeFile reports no failure, and the Exec line carries
        // --autostart.
        QVERIFY(!platform::readWholeFile(entry, written));
        QVERIFY(written.find("\nExec=Vantrel --autostart\n") != std::string::npos);
        desktop.shell.autostartAction().trigger();
        QVERIFY(!std::filesystem::exists(entry));

        // A folder that cannot be made: the choice stays off, and the window says why.
        std::filesystem::remove(desktop.autostartFolder.path());
        // A regular file at the folder's path makes creating the folder, and so the entry, fail.
        std::ofstream(desktop.autostartFolder.path()) << "a file where the folder belongs";
        desktop.shell.autostartAction().trigger();
        QVERIFY(!desktop.shell.autostartAction().isChecked());
        const auto* alert = desktop.frame.windows().window().findChild<QMessageBox*>(app::kAlertName);
        QVERIFY(alert);
        QVERIFY(alert->text().contains(QString::fromStdString(entry.string())));
        // Removes that file so nothing is left at the folder's path.
        std::filesystem::remove(desktop.autostartFolder.path());
    }

    // Surrounding spaces are accepted; anything else outside 1..65535, or not a number, gives 0.
    void portNumbersFromText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("port");
        QTest::newRow("port") << "8022" << 8022;
        QTest::newRow("spaces") << " 80 " << 80;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("too high") << "65536" << 0;
        QTest::newRow("negative") << "-22" << 0;
        QTest::newRow("no number") << "ssh" << 0;
        QTest::newRow("empty") << "" << 0;
    }

    void portNumbersFromText()
    {
        QFETCH(QString, text);
        QFETCH(int, port);
        QCOMPARE(app::portNumber(text), port);
    }
};

} // namespace

// DesktopTest lives in an anonymous namespace, so the test runner gets it only through this
// function.
std::unique_ptr<QObject> makeDesktopTest()
{
    return std::make_unique<DesktopTest>();
}

} // namespace vantrel::testing

#include "DesktopTest.moc"
