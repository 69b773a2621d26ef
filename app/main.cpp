// Vantrel: the desktop application. "--autostart" says the desktop started it at login: then the window stays
// hidden while the application lives in the tray.

#include "app/Screens.h"
#include "app/shell/App.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppServices.h"
#include "app/shell/CorvaneWindow.h"
#include "app/shell/DaemonLink.h"
#include "app/shell/DesktopPreferences.h"
#include "app/shell/DesktopShell.h"
#include "app/shell/QtMainQueue.h"
#include "app/shell/Texts.h"

#include "core/CoreData/CoreDataManager.h"
#include "core/account/SignOut.h"
#include "core/analytics/ShellKeenTracker.h"
#include "core/service/ShellRESTAPI.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/Log.h"
#include "platform/ProgramInfo.h"

#include <QSystemTrayIcon>

#include <chrono>
#include <csignal>

using namespace vantrel;

int main(int argc, char** argv)
{
    platform::setCurrentProgram({"com.corvane.Vantrel", "1.6", "1.16"});
    std::signal(SIGPIPE, SIG_IGN);
    app::App qtApp(argc, argv);
    if (!app::installStringTable(QLocale())) {
        logLine("the string table is missing: texts show their keys");
    }
    qtApp.applyStyle();

    // The main queue, the daemon link and the sign-out outlive main(): network and bus threads may still hand
    // them late results while the process ends.
    static app::QtMainQueue mainQueue;
    MainQueue::install(&mainQueue);
    static const std::unique_ptr<app::DaemonLink> daemon = app::DaemonLink::overMessageBus();
    static const SignOut signOut(ShellRESTAPI::sharedAPI(), ShellKeenTracker::sharedTracker(),
                                 ShellUserDefaults::sharedInstance(),
                                 CoreDataManager::instance(), SecureStorage::sharedStorage(),
                                 [](const IPCCommand& command) { daemon->sendCommand(command); });
    app::DesktopPreferences desktop(app::DesktopPreferences::standardStore());
    app::AppServices services = app::AppServices::live(*daemon, signOut, desktop);

    app::AppDelegate delegate(services, app::mainScreenRegistry());
    app::DesktopShell desktopShell(
        services, delegate.windowController(),
        QSystemTrayIcon::isSystemTrayAvailable() ? app::DesktopShell::Tray::present : app::DesktopShell::Tray::absent,
        platform::DesktopNotifications::overSessionBus("Vantrel", "vantrel"), app::Autostart::forUser(),
        [] { return std::chrono::steady_clock::now(); });
    // The window ends the application itself when it closes; hidden in the tray, it does not.
    QApplication::setQuitOnLastWindowClosed(false);
    delegate.windowController().window().resize(1024, 680);
    if (!desktopShell.startsHidden(qtApp.arguments().contains(QStringLiteral("--autostart")))) {
        delegate.windowController().window().show();
    }
    delegate.applicationDidFinishLaunching();
    return qtApp.exec();
}
