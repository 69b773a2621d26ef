// vantrel_screenshots DIR: renders every screen of the application for real (under Xvfb, say) and writes one PNG
// per screen into DIR. The outside world is the tests' fake one: the daemon answers, the release site offers 1.7.

#include "tests/app/FakeWorld.h"

#include "app/Screens.h"
#include "app/UI/Views/Alert.h"
#include "app/forwards/DevicesViewController.h"
#include "app/forwards/PortEditViewController.h"
#include "app/shell/App.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/CorvaneWindow.h"
#include "app/shell/DesktopShell.h"
#include "app/shell/TrayIcon.h"
#include "app/shell/MainViewController.h"
#include "app/shell/QtMainQueue.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/Texts.h"
#include "app/signin/ErrorDisplay.h"
#include "app/signin/LoginEmailViewController.h"
#include "app/signin/LoginForgotDoneViewController.h"

#include "core/CoreData/CoreDataManager.h"
#include "core/CoreData/LocalRESTShellDevice.h"
#include "core/savedaccounts/BiometricHandler.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/ProgramInfo.h"

#include "tests/support/FakeKeychain.h"
#include "tests/support/FakeOwnerConfirmation.h"
#include "tests/support/TempDirectory.h"

#include <QAbstractButton>
#include <QDir>
#include <QLineEdit>
#include <QEventLoop>
#include <QMenu>
#include <QMessageBox>
#include <QTableView>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

using namespace vantrel;

namespace {

// Drives the real application window through every screen against the tests' fake daemon and
// release site, and writes one PNG per screen into the folder given on the command line. main
// points the cache, config, documents and bus paths into a temporary folder, then builds the
// delegate and the desktop shell over FakeWorld's services. The sign-in shots come first, while no
// user is stored. A token and the demo user are then stored, so the list, the forwards, the editor
// and the logout are shot signed in. Between a change and its shot, settle lets the event loop
// run; every result is folded into one bool, so main returns 1 if any file was not written.
constexpr const char* kDevicesName = app::screens::kDevices;
constexpr const char* kPortEditName = app::screens::kPortEdit;

/** Lets the event loop run for a while (animations end, the daemon's pongs arrive). */
void settle(int milliseconds)
{
    // A local loop quit by a single-shot timer: timers, animations and queued events keep running
    // while the caller waits, which a plain sleep would freeze.
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

/** Writes what the screen shows where the window is (dialogs over it included). */
bool shoot(const QWidget& window, const QDir& folder, const QString& name)
{
    // frameGeometry includes the title bar and border. grabWindow with window id 0 reads those
    // coordinates off the screen itself, which is why menus and message boxes lying over the
    // window appear in the picture.
    const QRect area = window.frameGeometry();
    const QPixmap picture = window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height());
    const QString file = folder.filePath(name + QStringLiteral(".png"));
    // A failed write is reported on stderr and gives false, but the caller goes on to the next
    // screen; the overall result only turns false.
    if (!picture.save(file)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(file));
        return false;
    }
    // Each written path goes to stdout, one per line, so whatever runs the tour can collect the
    // files.
    std::printf("%s\n", qPrintable(file));
    return true;
}

/** The tour's changes of state are made up: nobody is told of them. */
class NoNotifications final : public platform::DesktopNotifications {
public:
    // Both arguments are ignored; an instance is handed to the desktop shell in main in place of
    // real notifications.
    void show(const std::string&, const std::string&) override {}
};

/** Shows menu at where (a point of the window), then writes the window with the menu over it. */
bool shootMenu(const QWidget& window, QMenu& menu, const QPoint& where, const QDir& folder, const QString& name)
{
    // popup takes global coordinates, so the window-relative point is mapped first. The 300 ms
    // settle lets the menu be drawn before the grab.
    menu.popup(window.mapToGlobal(where));
    settle(300);
    const bool written = shoot(window, folder, name);
    // The menu is closed and given 100 ms to vanish, so it does not appear in the next shot.
    menu.close();
    settle(100);
    return written;
}

/** Two saved sign-ins, confirmed by the owner's password. */
std::function<std::shared_ptr<BiometricHandler>()> savedAccountsOfDemo()
{
    // Both addresses go into one in-memory keychain with the same placeholder password. The lambda
    // captures the keychain and the confirmation by shared pointer, so every BiometricHandler it
    // creates sees the same two entries.
    auto keychain = std::make_shared<testing::FakeKeychain>();
    for (const char* email : {"demo@corvane.test", "restricted@corvane.test"}) {
        keychain->savePassword({platform::KeychainPasswordItem::SERVICE, email}, platform::SecretString("x"));
    }
    auto confirmation = std::make_shared<testing::FakeOwnerConfirmation>();
    return [keychain, confirmation] { return BiometricHandler::create(keychain, confirmation); };
}

/** The sign-in screens as a user meets them: typed text, an error after its shake, the saved sign-ins. */
bool shootSignInScreens(app::CRVWindowController& windows, const QDir& output)
{
    using namespace app::screens;
    // Goes to the named screen, treats it as a LoginInputScreen, puts the text in its field and
    // waits 400 ms for it to redraw. The screen is returned so the caller can cast it further.
    const auto typed = [&](const char* identifier, const char* text) {
        auto* screen = qobject_cast<app::LoginInputScreen*>(windows.goToControllerWithName(identifier));
        screen->inputField->setText(QString::fromUtf8(text));
        settle(400);
        return screen;
    };
    auto* email = qobject_cast<app::LoginEmailViewController*>(typed(kLoginEmail, "demo@corvane.test"));
    bool written = shoot(windows.window(), output, QString::fromLatin1(kLoginEmail));
    // The error is set only after the first shot, so the kLoginEmail shot shows the field without
    // it; the 800 ms wait lets the error's animation end before LoginEmailError is taken.
    app::setError(app::text("crv_err_email_not_found"), *email->errorLabel, *email->inputField);
    settle(800);
    // The shot stands left of && so it is taken even after an earlier failure. With the operands
    // swapped, a false written would skip every later shot.
    written = shoot(windows.window(), output, QStringLiteral("LoginEmailError")) && written;
    // The saved sign-ins dialog is opened directly with two entries, not through a button; its
    // shot is named after kKeychainSelection.
    email->presentUsersDialog({{platform::KeychainPasswordItem::SERVICE, "demo@corvane.test"},
                               {platform::KeychainPasswordItem::SERVICE, "restricted@corvane.test"}});
    settle(600);
    written = shoot(windows.window(), output, QString::fromLatin1(kKeychainSelection)) && written;

    typed(kLoginPassword, "demo-password");
    written = shoot(windows.window(), output, QString::fromLatin1(kLoginPassword)) && written;
    typed(kLoginAuthy, "2468");
    written = shoot(windows.window(), output, QString::fromLatin1(kLoginAuthy)) && written;
    typed(kLoginForgot, "demo@corvane.test");
    written = shoot(windows.window(), output, QString::fromLatin1(kLoginForgot)) && written;
    // The forgot-done screen is not filled through typed: it is cast to its own class and given
    // the address with setEmailAddress.
    auto* done = qobject_cast<app::LoginForgotDoneViewController*>(windows.goToControllerWithName(kLoginForgotDone));
    done->setEmailAddress("demo@corvane.test");
    settle(400);
    return shoot(windows.window(), output, QString::fromLatin1(kLoginForgotDone)) && written;
}

// Built from a dictionary holding only an email and a name; shootEditor sets msgForwardingPorts on
// its own copy.
RESTShellUser demoUser()
{
    return RESTShellUser::createFromDict({{"email", "demo@corvane.test"}, {"name", "Demo User"}});
}

// One stored forward in the shape the list reads: ports as strings, an unrestricted flag of false,
// and the device's name and serial nested. The remote port comes before the local one, so
// forward(k, "Gateway", "CRV-0001", 22, 8022) gives remote_port "22" and local_port "8022".
Json forward(const std::string& key, const std::string& name, const std::string& serial, int remote, int local)
{
    return {{"id", key}, {"local_port", std::to_string(local)}, {"remote_port", std::to_string(remote)},
            {"is_unrestricted", false}, {"device", {{"name", name}, {"serial", serial}}}};
}

/** The editor with the account's allowed ports; shot once its device list has arrived. */
bool shootEditor(app::CRVWindowController& windows, const QDir& output, const QString& name, const Json& ports,
                 const std::function<void(app::PortEditViewController&)>& prepare = {})
{
    // Each call stores the demo user with ports as its allowed forwarding ports before the editor
    // opens. The four calls in shootForwards therefore differ only in that list and in prepare.
    RESTShellUser user = demoUser();
    user.msgForwardingPorts = ports;
    ShellUserDefaults::sharedInstance().setRESTShellUser(user);
    auto* editor = qobject_cast<app::PortEditViewController*>(windows.goToControllerWithName(kPortEditName));
    settle(400);
    // Once the editor's device list has had 400 ms to arrive, the row at index 1 is selected.
    editor->tableViewSelectionDidChange(1);
    // prepare defaults to an empty function, so a call without it skips this step.
    if (prepare) {
        prepare(*editor);
    }
    settle(300);
    return shoot(windows.window(), output, name);
}

/** The list with forwards (two checked, each with its live state), and the editor in its forms. */
bool shootForwards(testing::FakeWorld& world, app::CRVWindowController& windows, const app::DesktopShell& desktop,
                   const QDir& output)
{
    // Four devices, the third offline, are written into the data store and saved before the list
    // is shown.
    LocalRESTShellDevice::devicesFromMessages(
        Json::array({{{"serial", "CRV-0001"}, {"name", "Gateway"}, {"description", "Edge gateway in the lab"}, {"online", true}},
                     {{"serial", "CRV-0002"}, {"name", "Data logger"}, {"description", "Bulk transfer endpoints"}, {"online", true}},
                     {{"serial", "CRV-0003"}, {"name", "Camera hub"}, {"description", "Yard cameras"}, {"online", false}},
                     {{"serial", "CRV-0004"}, {"name", "Weather station"}, {"description", "Roof"}, {"online", true}}}),
        CoreDataManager::instance().managedObjectContext());
    CoreDataManager::saveContext(CoreDataManager::instance().managedObjectContext());
    // Four forwards, each keyed by its own id: two on the gateway (22 to 8022 and 80 to 8080), one
    // on the data logger and one on the offline camera hub.
    SecureStorage::sharedStorage().setData({{"1B6E0A52-0C1D-4F0E-9B1A-7D2C3E4F5A60", forward("1B6E0A52-0C1D-4F0E-9B1A-7D2C3E4F5A60", "Gateway", "CRV-0001", 22, 8022)},
                                            {"2C7F1B63-1D2E-4A1F-8C2B-8E3D4F5A6B71", forward("2C7F1B63-1D2E-4A1F-8C2B-8E3D4F5A6B71", "Gateway", "CRV-0001", 80, 8080)},
                                            {"3D802C74-2E3F-4B20-9D3C-9F4E5A6B7C82", forward("3D802C74-2E3F-4B20-9D3C-9F4E5A6B7C82", "Data logger", "CRV-0002", 5901, 5901)},
                                            {"4E913D85-3F40-4C31-AE4D-A05F6B7C8D93", forward("4E913D85-3F40-4C31-AE4D-A05F6B7C8D93", "Camera hub", "CRV-0003", 443, 8443)}});
    auto* list = qobject_cast<app::DevicesViewController*>(windows.goToDefaultController());
    // The fake daemon announces a settings change. Its status answer then gives a state per
    // forward id: two listening, one failed and one not allowed, so each kind of row appears.
    world.daemon.announceSettingsChanged();
    const char* const liveStates = R"({"1B6E0A52-0C1D-4F0E-9B1A-7D2C3E4F5A60": {"state": "listening"},
        "2C7F1B63-1D2E-4A1F-8C2B-8E3D4F5A6B71": {"state": "listening"},
        "3D802C74-2E3F-4B20-9D3C-9F4E5A6B7C82": {"state": "failed", "reason": "Address already in use"},
        "4E913D85-3F40-4C31-AE4D-A05F6B7C8D93": {"state": "not allowed", "reason": "the account may not forward remote port 443"}})";
    world.daemon.answerStatus(liveStates);
    settle(300);
    // A right-click on the secure shell's row, and the tray's menu (drawn over the window: Xvfb has no tray).
    const QRect firstRow = list->findChild<QTableView*>(QStringLiteral("tableView"))->visualRect(
        list->findChild<QTableView*>(QStringLiteral("tableView"))->model()->index(0, app::AssociationCell::DeviceName));
    // The device-name cell of row 0 lies in the table's viewport coordinates, so its centre is
    // mapped into the window to place the menu where a right-click on that row opens it.
    const QPoint rowInWindow = list->findChild<QTableView*>(QStringLiteral("tableView"))->viewport()->mapTo(
        &windows.window(), firstRow.center());
    // openActionsMenu(0) yields row 0's menu, popped at that row's centre.
    bool written = shootMenu(windows.window(), *list->openActionsMenu(0), rowInWindow, output,
                             QStringLiteral("OpenActionsMenu"));
    // The tray menu opens near the window's top-right: x is the window width less the menu's width
    // and 8, y is 40. With the 1024-wide window and a 200-wide menu, it opens at x 816.
    written = shootMenu(windows.window(), desktop.trayIcon()->menu(), QPoint(windows.window().width() - desktop.trayIcon()->menu().sizeHint().width() - 8, 40), output,
                        QStringLiteral("TrayMenu")) && written;

    // Rows 1 and 2 are clicked before the list's own shot; these are the two checked forwards.
    list->cellClicked(1);
    list->cellClicked(2);
    settle(300);
    written = shoot(windows.window(), output, QString::fromLatin1(kDevicesName)) && written;

    // The network changed and the service does not answer yet: the rows and the status panel say since when.
    world.daemon.answerStatus(R"({"1B6E0A52-0C1D-4F0E-9B1A-7D2C3E4F5A60": {"state": "listening", "service_unreachable_since": "2026-12-13T09:05:41Z"},
        "2C7F1B63-1D2E-4A1F-8C2B-8E3D4F5A6B71": {"state": "listening", "service_unreachable_since": "2026-12-13T09:05:41Z"},
        "3D802C74-2E3F-4B20-9D3C-9F4E5A6B7C82": {"state": "failed", "reason": "Address already in use"},
        "4E913D85-3F40-4C31-AE4D-A05F6B7C8D93": {"state": "not allowed", "reason": "the account may not forward remote port 443"}})");
    // The outage answer adds a since-time to the two listening forwards only; the failed and
    // not-allowed rows stay as they were.
    settle(300);
    written = shoot(windows.window(), output, QStringLiteral("DevicesViewController-outage")) && written;
    // The first answer is given again, so the editor shots start from the normal list.
    world.daemon.answerStatus(liveStates);
    settle(300);

    // The four editor shots differ in the allowed ports: [-1] with 22 and 9022 typed in, three
    // listed ports for the dropdown, an empty list, and [-1] again with a bad remote port.
    written = shootEditor(windows, output, QString::fromLatin1(kPortEditName), Json::array({-1}),
                          [](app::PortEditViewController& editor) {
                              editor.findChild<QLineEdit*>(QStringLiteral("remotePortView"))->setText(QStringLiteral("22"));
                              editor.findChild<QLineEdit*>(QStringLiteral("localPortView"))->setText(QStringLiteral("9022"));
                          }) && written;
    written = shootEditor(windows, output, QStringLiteral("PortEditViewController-dropdown"), Json::array({22, 80, 5901}))
        && written;
    written = shootEditor(windows, output, QStringLiteral("PortEditViewController-no-ports"), Json::array()) && written;
    written = shootEditor(windows, output, QStringLiteral("PortEditViewController-error"), Json::array({-1}),
                          [](app::PortEditViewController& editor) {
                              editor.findChild<QLineEdit*>(QStringLiteral("remotePortView"))->setText(QStringLiteral("abc 22"));
                              editor.findChild<QLineEdit*>(QStringLiteral("localPortView"))->setText(QStringLiteral("9022"));
                              // validateAndAssign runs on the remote text "abc 22", so its error
                              // is on screen when the shot is taken.
                              editor.validateAndAssign();
                          }) && written;
    // If that validation left an alert named kAlertName, it is dismissed with OK so it does not
    // cover later shots; findChild gives null when there is none.
    if (auto* alert = windows.window().findChild<QMessageBox*>(QString::fromLatin1(app::kAlertName))) {
        alert->button(QMessageBox::Ok)->click();
    }
    // Back on the list, so main's logout starts from the default screen.
    windows.goToDefaultController();
    settle(200);
    return written;
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the output folder. Anything else prints the usage and exits with 2,
    // unlike the 1 that means a file was not written.
    if (argc != 2) {
        std::fprintf(stderr, "usage: vantrel_screenshots DIR\n");
        return 2;
    }
    // The cache, config, documents, autostart and bus paths all lie under this temporary folder,
    // not the user's own.
    testing::TempDirectory folder;
    setenv("VANTREL_CACHE_DIR", (folder / "cache").c_str(), 1);
    setenv("VANTREL_CONFIG_DIR", (folder / "config").c_str(), 1);
    setenv("VANTREL_DOCUMENTS_DIR", (folder / "documents").c_str(), 1);
    setenv("VANTREL_ANALYTICS", "off", 1);
    // The bus address names a socket path in the temporary folder where no bus runs.
    setenv("VANTREL_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
    // The program identity is set before App is constructed. Its version, 1.6, is older than the
    // 1.7 the fake release site offers later.
    platform::setCurrentProgram({"com.corvane.Vantrel", "1.6", "1.16"});

    app::App application(argc, argv);
    app::installStringTable(QLocale(QLocale::English));
    application.applyStyle();
    const QDir output(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder already exists, so a rerun writes over the earlier
    // shots.
    if (!QDir().mkpath(output.path())) {
        std::fprintf(stderr, "could not make %s\n", argv[1]);
        return 1;
    }
    app::QtMainQueue mainQueue;
    // The Qt main queue stays installed for the rest of main, so work posted to it runs while
    // settle spins the event loop.
    ScopedMainQueue installed(mainQueue);
    testing::FakeWorld world;
    // answersPings makes the fake daemon reply to pings; these are the pongs settle waits for.
    world.daemon.answersPings = true;
    app::AppServices services = world.services();
    // The world's saved-accounts factory is replaced with the two demo sign-ins before the
    // delegate is built from services.
    services.savedAccounts = savedAccountsOfDemo();
    app::AppDelegate delegate(services, app::mainScreenRegistry());
    app::CRVWindowController& windows = delegate.windowController();
    app::DesktopShell desktop(services, windows, app::DesktopShell::Tray::present,
                              std::make_unique<NoNotifications>(),
                              app::Autostart(folder / "autostart"), [] { return std::chrono::steady_clock::now(); });
    // A fixed 1024 by 680 window at the origin, so every shot has the same size; shoot reads the
    // frame, so the title bar adds to that height.
    windows.window().setGeometry(0, 0, 1024, 680);
    windows.window().show();
    // Launch completes after show; the 1000 ms settle lets the first screen appear before anything
    // is shot.
    delegate.applicationDidFinishLaunching();
    settle(1000);

    using namespace app::screens;
    bool written = shootSignInScreens(windows, output);

    // Signed in, with an update on offer.
    testing::FakeWorld::preferences().setAuthToken(JsonField("token"), false);
    // With a token and the demo user in the preferences, updateUserView refreshes the main view;
    // the release site is set to answer 1.7 before the list is shown.
    testing::FakeWorld::preferences().setRESTShellUser(demoUser());
    windows.mainViewController().updateUserView();
    world.answerVersion("1.7");
    windows.goToDefaultController();
    settle(3000); // the offer's pulse ends
    written = shoot(windows.window(), output, QStringLiteral("DevicesViewController-empty")) && written;
    written = shootForwards(world, windows, desktop, output) && written;

    // grantedLogout brings up the box named logoutConfirmation. Its OK is clicked, and the
    // logging-out screen is shot 800 ms later; if no box is found, that shot is still taken.
    windows.mainViewController().grantedLogout();
    settle(500);
    written = shoot(windows.window(), output, QStringLiteral("LogoutConfirmation")) && written;
    if (auto* confirmation = windows.window().findChild<QMessageBox*>(QStringLiteral("logoutConfirmation"))) {
        confirmation->button(QMessageBox::Ok)->click();
    }
    settle(800);
    written = shoot(windows.window(), output, QStringLiteral("LoggingOut")) && written;
    // 0 only if every shot was written.
    return written ? 0 : 1;
}
