// Vantrel: the desktop application. Takes no arguments of its own.

#include "app/Screens.h"
#include "app/shell/App.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppServices.h"
#include "app/shell/CorvaneWindow.h"
#include "app/shell/DaemonLink.h"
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
    app::AppServices services = app::AppServices::live(*daemon, signOut);

    app::AppDelegate delegate(services, app::mainScreenRegistry());
    delegate.windowController().window().resize(1024, 680);
    delegate.windowController().window().show();
    delegate.applicationDidFinishLaunching();
    return qtApp.exec();
}
