// bench_app: the application's frame with 10,000 cached devices, signed in, against the sandbox started here.
//   1. The real Vantrel program: time from its start to its first screen, and its peak memory after 8 s of
//      periodic jobs.
//   2. The frame in this process, with every GUI-thread event timed: launch, every screen three times, 12 s of
//      periodic jobs, and a sign-out that clears the 10,000 devices. Prints the longest event.
// Targets: first screen within 300 ms, peak memory under 80 MiB, no GUI-thread event over 16 ms.

#include "bench/TimedApp.h"

#include "app/Screens.h"
#include "app/shell/App.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/AppServices.h"
#include "app/shell/DesktopPreferences.h"
#include "app/shell/CorvaneWindow.h"
#include "app/shell/DaemonLink.h"
#include "app/shell/MainViewController.h"
#include "app/shell/QtMainQueue.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/Texts.h"

#include "core/CoreData/CoreDataManager.h"
#include "core/CoreData/LocalRESTShellDevice.h"
#include "core/account/SignOut.h"
#include "core/analytics/ShellKeenTracker.h"
#include "core/service/ShellRESTAPI.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/ProgramInfo.h"
#include "sandbox/Sandbox.h"

#include "tests/support/ChildProcess.h"
#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/TempDirectory.h"

#include <fmt/format.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

constexpr int kCachedDevices = 10'000;

// Runs a nested event loop for the duration, so timers, network replies and queued GUI events keep
// being handled, which a sleep would block.
void settle(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

Json deviceAnswer()
{
    Json answer = Json::array();
    // Device i gets serial SN-00000042 and name device 00042 for i 42; every device with i
    // divisible by 3 is offline, 3,334 of the 10,000.
    for (int i = 0; i < kCachedDevices; ++i) {
        answer.push_back({{"serial", fmt::format("SN-{:08}", i)},
                          {"name", fmt::format("device {:05}", i)},
                          {"online", i % 3 != 0},
                          {"url", fmt::format("https://apps.example/devices/{}/", i)},
                          {"ports_url", fmt::format("https://apps.example/devices/{}/ports/", i)},
                          {"port_forwarding_ports", {22, 80, 443}}});
    }
    return answer;
}

long peakMemoryKiB(pid_t pid)
{
    std::ifstream status(fmt::format("/proc/{}/status", pid));
    for (std::string line; std::getline(status, line);) {
        // A prefix test: rfind from position 0 can match only at the start of the line.
        if (line.rfind("VmHWM:", 0) == 0) {
            // strtol skips the spaces after the field name and stops before the unit, giving
            // kibibytes.
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    // No VmHWM line, or no readable status file, gives -1.
    return -1;
}

/** The real program, started as a child: its start to first screen, and its peak memory. */
void measureProgram()
{
    // Taken before the child starts, so the time includes the process launch.
    const auto start = std::chrono::steady_clock::now();
    testing::ChildProcess program(VANTREL_APP_PROGRAM, {}, {"QT_QPA_PLATFORM=offscreen"});
    // Waits up to 20 s for the line the program writes to its standard error when it shows its
    // devices screen.
    if (!program.waitForError("screen: DevicesViewController", 20s)) {
        std::printf("Vantrel did not show its first screen:\n%s\n", program.standardError().c_str());
        return;
    }
    const double firstScreen = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    settle(8s);
    std::printf("Vantrel start to first screen: %.1f ms (target 300 ms)\n", firstScreen);
    std::printf("Vantrel peak memory after 8 s: %.1f MiB (target 80 MiB)\n",
                static_cast<double>(peakMemoryKiB(program.pid())) / 1024.0);
    // Terminated only after the peak is read, since the status file exists only while the process
    // runs.
    program.terminate();
}

} // namespace

int main(int argc, char** argv)
{
    testing::TempDirectory folder;
    // Done before the sandbox starts, so everything created later lies under the temporary folder.
    testing::isolateFromTheMachine(folder.path());
    sandbox::SandboxOptions options;
    options.directory = folder / "sandbox";
    auto started = sandbox::Sandbox::start(std::move(options));
    if (!started) {
        std::fprintf(stderr, "the sandbox did not start: %s\n", started.error().text().c_str());
        return 1;
    }
    // The sandbox's variables go into this process's environment before any service client below
    // is made.
    for (const auto& [name, value] : started.value()->environment()) {
        setenv(name.c_str(), value.c_str(), 1);
    }
    platform::setCurrentProgram({"com.corvane.Vantrel", "1.6", "1.16"});

    bench::TimedApp application(argc, argv);
    app::installStringTable(QLocale(QLocale::English));
    application.applyStyle();
    app::QtMainQueue mainQueue;
    ScopedMainQueue installed(mainQueue);

    // The token and user saved here make the frame start signed in.
    SettingsMessage settings;
    settings.stnAuthToken = "demo-token-7f3a9c2e41b8";
    settings.stnUser = RESTShellUser::createFromDict({{"email", "demo@corvane.test"}, {"name", "Demo User"}});
    SecureStorage::sharedStorage().setConfig(settings);
    // Fills the local device cache from the same list shape the service returns; a failure ends
    // the run with 1.
    if (!LocalRESTShellDevice::devicesFromMessages(deviceAnswer(), CoreDataManager::instance().managedObjectContext())
             .ok()) {
        std::fprintf(stderr, "the device cache could not be filled\n");
        return 1;
    }
    // Saved so the devices are stored, not only held in the context.
    CoreDataManager::saveContext(CoreDataManager::instance().managedObjectContext());

    // The child runs while this process has no frame yet, so the two measurements do not overlap.
    measureProgram();

    // The frame in this process, every GUI-thread event timed.
    application.longest = 0;
    // Reset so that only events of the in-process frame are counted, not those of setup or of the
    // child's measurement.
    application.events = 0;
    // Declared before signOut, whose command lambda holds it by reference, so it is destroyed
    // after signOut.
    const std::unique_ptr<app::DaemonLink> daemon = app::DaemonLink::overMessageBus();
    const SignOut signOut(ShellRESTAPI::sharedAPI(), ShellKeenTracker::sharedTracker(),
                          ShellUserDefaults::sharedInstance(), CoreDataManager::instance(),
                          SecureStorage::sharedStorage(),
                          [&daemon](const IPCCommand& command) { daemon->sendCommand(command); });
    app::DesktopPreferences desktop(app::DesktopPreferences::standardStore());
    app::AppServices services = app::AppServices::live(*daemon, signOut, desktop);
    app::AppDelegate delegate(services, app::mainScreenRegistry());
    // A fixed window size keeps the layouts, and so the timed events, the same between runs.
    delegate.windowController().window().resize(1024, 680);
    delegate.windowController().window().show();
    delegate.applicationDidFinishLaunching();
    settle(1s);
    using namespace app::screens;
    // Three rounds of seven screens plus the default one, 50 ms each: 24 navigations, about 1.2 s.
    for (int round = 0; round < 3; ++round) {
        for (const char* identifier : {kLoginEmail, kLoginPassword, kLoginAuthy, kLoginForgot, kLoginForgotDone,
                                       kKeychainSelection, kPortEdit}) {
            delegate.windowController().goToControllerWithName(identifier);
            settle(50ms);
        }
        delegate.windowController().goToDefaultController();
        settle(50ms);
    }
    // Twelve seconds of periodic jobs with the devices cached.
    settle(12s);
    bool signedOut = false;
    delegate.signoutProcedureWithCompletion([&signedOut] { signedOut = true; });
    // Waits for the sign-out completion at most 200 times 50 ms, about 10 s.
    for (int waited = 0; !signedOut && waited < 200; ++waited) {
        settle(50ms);
    }
    std::printf("GUI thread, launch + navigation + 12 s of jobs + sign-out with %d cached devices: longest event "
                "%.2f ms (%s) of %ld events (target 16 ms)%s\n",
                kCachedDevices, application.longest, application.longestEvent.c_str(), application.events,
                signedOut ? "" : "; the sign-out did not finish");
    // The exit code reflects only whether the sign-out finished; the printed times are not checked
    // against their targets.
    return signedOut ? 0 : 1;
}
