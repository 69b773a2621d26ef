// vantrel_screen_probe SCREEN: opens the window on one screen with the tests' fake world and keeps it open until
// it is ended, for tools that look at it from outside (an accessibility walk, a compositor's screenshot).
// SCREEN is "forwards" (two forwards, the first checked) or "editor" (four devices, the account's device limit
// after the second, the first chosen). Prints "ready on PLATFORM" (Qt's platform, such as xcb or wayland) once the
// screen shows.

#include "tests/app/FakeWorld.h"

#include "app/Screens.h"
#include "app/forwards/DevicesViewController.h"
#include "app/forwards/PortEditViewController.h"
#include "app/shell/App.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/CorvaneWindow.h"
#include "app/shell/QtMainQueue.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/Texts.h"

#include "core/CoreData/CoreDataManager.h"
#include "core/CoreData/LocalRESTShellDevice.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/ProgramInfo.h"

#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/TempDirectory.h"

#include <QGuiApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>

using namespace vantrel;

namespace {

// Builds the JSON of one forward: both ports as decimal strings, restriction off, and the device
// as a nested name and serial.
Json forward(const std::string& key, const std::string& name, const std::string& serial, int remote, int local)
{
    return {{"id", key},
            {"local_port", std::to_string(local)},
            {"remote_port", std::to_string(remote)},
            {"is_unrestricted", false},
            {"device", {{"name", name}, {"serial", serial}}}};
}

// Writes what the screens read: a user with a device limit of 2, four devices saved through the
// data context, and forwards A and B keyed by their ids.
void storeWorld()
{
    RESTShellUser user = RESTShellUser::createFromDict({{"email", "demo@corvane.test"},
                                                        {"name", "Demo User"},
                                                        {"device_limit", 2},
                                                        {"port_forwarding_ports", Json::array({-1})}});
    ShellUserDefaults::sharedInstance().setRESTShellUser(user);
    LocalRESTShellDevice::devicesFromMessages(
        Json::array({{{"serial", "CRV-0001"}, {"name", "Gateway"}, {"description", "Lab"}, {"online", true}},
                     {{"serial", "CRV-0002"}, {"name", "Data logger"}, {"description", "Hall"}, {"online", false}},
                     {{"serial", "CRV-0003"}, {"name", "Camera hub"}, {"description", "Yard"}, {"online", true}},
                     {{"serial", "CRV-0004"}, {"name", "Weather station"}, {"description", "Roof"}, {"online", true}}}),
        CoreDataManager::instance().managedObjectContext());
    CoreDataManager::saveContext(CoreDataManager::instance().managedObjectContext());
    SecureStorage::sharedStorage().setData({{"A", forward("A", "Gateway", "CRV-0001", 22, 8022)},
                                            {"B", forward("B", "Data logger", "CRV-0002", 80, 8080)}});
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument is accepted; editor or forwards chooses the screen, and anything else
    // prints the usage and exits with 2.
    const bool editor = argc == 2 && std::strcmp(argv[1], "editor") == 0;
    if (argc != 2 || (!editor && std::strcmp(argv[1], "forwards") != 0)) {
        std::fprintf(stderr, "usage: vantrel_screen_probe forwards|editor\n");
        return 2;
    }
    // The temporary folder lives for the whole run, and the environment is pointed into it before
    // any application object is built.
    testing::TempDirectory folder;
    testing::isolateFromTheMachine(folder.path());
    platform::setCurrentProgram({"com.corvane.Vantrel", "1.6", "1.16"});

    app::App application(argc, argv);
    app::installStringTable(QLocale(QLocale::English));
    application.applyStyle();
    app::QtMainQueue mainQueue;
    // The Qt-backed main queue is installed for main's scope, before the fake world and delegate
    // are built.
    ScopedMainQueue installed(mainQueue);
    testing::FakeWorld world;
    app::AppServices services = world.services();
    app::AppDelegate delegate(services, app::mainScreenRegistry());
    app::CRVWindowController& windows = delegate.windowController();
    windows.window().resize(1024, 680);
    windows.window().show();
    delegate.applicationDidFinishLaunching();
    testing::FakeWorld::signIn();
    storeWorld();

    if (editor) {
        auto* screen =
            qobject_cast<app::PortEditViewController*>(windows.goToControllerWithName(app::screens::kPortEdit));
        // Row 0 is chosen half a second later; with screen as the timer's context, the call is
        // dropped if the screen is destroyed first.
        QTimer::singleShot(500, screen, [screen] { screen->tableViewSelectionDidChange(0); });
    } else {
        auto* list = qobject_cast<app::DevicesViewController*>(windows.goToDefaultController());
        // Announces changed settings, then clicks the first forward's cell.
        world.daemon.announceSettingsChanged();
        list->cellClicked(0);
    }
    // The ready line comes a second after setup; fflush pushes it out at once even when stdout is
    // a pipe, where it would otherwise sit in the buffer.
    QTimer::singleShot(1000, &application, [] {
        std::printf("ready on %s\n", qPrintable(QGuiApplication::platformName()));
        std::fflush(stdout);
    });
    // The event loop runs until the application quits, and its exit code becomes main's.
    return application.exec();
}
