// bench_forwards: the forwards screens on the GUI thread, in process and offscreen, with 1,000 stored forwards and
// 10,000 cached devices.
//   1. The forwards list: each search keystroke, from the key press to the list repainted (50 keystrokes, typing
//      and erasing). Target: under 16 ms.
//   2. The forward editor: from the call that opens it to the screen shown (GUI thread work), and to its list of
//      10,000 devices shown (the cache is read off the GUI thread), with the longest GUI-thread event meanwhile.
//      Target: under 100 ms.
// Prints the median and the longest of each.

#include "bench/TimedApp.h"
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
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/ProgramInfo.h"

#include "tests/support/IsolatedEnvironment.h"
#include "tests/support/TempDirectory.h"

#include <fmt/format.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace vantrel;
using namespace std::chrono_literals;

namespace {

// Each count below is also checked or waited on later: the forwards list must show exactly
// kForwards rows, and the editor wait ends once its list has kCachedDevices rows.
constexpr int kForwards = 1'000;
constexpr int kCachedDevices = 10'000;
constexpr int kEditorOpenings = 10;

// Runs a nested event loop for the given time, so timers, posted tasks and repaints that are
// already queued run before the next step.
void settle(std::chrono::milliseconds duration)
{
    QEventLoop loop;
    QTimer::singleShot(duration, &loop, &QEventLoop::quit);
    loop.exec();
}

// Uses nanoseconds rather than elapsed(), so samples below one millisecond keep their fractions.
double millisecondsOf(const QElapsedTimer& timer)
{
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// Takes the samples by value and sorts that copy. For 66 samples the median is element 33, the
// upper of the two middle ones. The vector must not be empty, because element zero and back() are
// read.
void report(const char* what, std::vector<double> samples, double target)
{
    std::sort(samples.begin(), samples.end());
    std::printf("%s: median %.2f ms, longest %.2f ms of %zu (target %.0f ms)\n", what, samples[samples.size() / 2],
                samples.back(), samples.size(), target);
}

// Forward i points at device i*7, with a serial in the same SN-{:08} form as the cache, so the
// highest is 6993 and every forward names a cached device. All 1,000 are written to shared secure
// storage by one setData call.
void storeForwards()
{
    Json forwards = Json::object();
    for (int i = 0; i < kForwards; ++i) {
        const std::string key = fmt::format("{:08X}-0000-4000-8000-{:012X}", i, i);
        forwards[key] = {{"id", key},
                         {"local_port", std::to_string(10'000 + i)},
                         {"remote_port", "22"},
                         {"is_unrestricted", false},
                         {"device", {{"name", fmt::format("device {:05}", i * 7)}, {"serial", fmt::format("SN-{:08}", i * 7)}}}};
    }
    SecureStorage::sharedStorage().setData(forwards);
}

// Writes 10,000 minimal device messages into the main context and returns false if they cannot be
// converted. The editor's device-list wait relies on exactly this many rows.
bool cacheDevices()
{
    Json devices = Json::array();
    for (int i = 0; i < kCachedDevices; ++i) {
        devices.push_back({{"serial", fmt::format("SN-{:08}", i)}, {"name", fmt::format("device {:05}", i)},
                           {"description", "bench device"}, {"online", i % 3 != 0}});
    }
    ManagedObjectContext& context = CoreDataManager::instance().managedObjectContext();
    if (!LocalRESTShellDevice::devicesFromMessages(devices, context).ok()) {
        return false;
    }
    // Saving writes the rows to the store before any screen reads the cache.
    CoreDataManager::saveContext(context);
    return true;
}

// The typed text has 11 characters, so 3 rounds of typing and then erasing give 66 samples.
// repaint() paints the viewport at once instead of scheduling a paint, so each sample covers the
// filtering and the painting together.
std::vector<double> timeSearchKeystrokes(app::DevicesViewController& list)
{
    auto* search = list.findChild<QLineEdit*>(QStringLiteral("searchInputView"));
    auto* table = list.findChild<QTableView*>(QStringLiteral("tableView"));
    std::vector<double> samples;
    const QString typed = QStringLiteral("device 0012");
    for (int round = 0; round < 3; ++round) {
        for (QChar character : typed) {
            QElapsedTimer timer;
            timer.start();
            QTest::keyClick(search, character.toLatin1());
            table->viewport()->repaint();
            samples.push_back(millisecondsOf(timer));
        }
        for (int erased = 0; erased < typed.size(); ++erased) {
            QElapsedTimer timer;
            timer.start();
            // After typed.size() backspaces the field is empty again, so each round starts from
            // the full list.
            QTest::keyClick(search, Qt::Key_Backspace);
            table->viewport()->repaint();
            samples.push_back(millisecondsOf(timer));
        }
    }
    return samples;
}

} // namespace

int main(int argc, char** argv)
{
    testing::TempDirectory folder;
    testing::isolateFromTheMachine(folder.path());
    setenv("VANTREL_SERVICE_URL", "https://127.0.0.1:9/", 1);
    platform::setCurrentProgram({"com.corvane.Vantrel", "1.6", "1.16"});

    bench::TimedApp application(argc, argv);
    app::installStringTable(QLocale(QLocale::English));
    application.applyStyle();
    // This queue is installed before the fake world and the stores are made, so the tasks they
    // post run on the GUI thread's event loop.
    app::QtMainQueue mainQueue;
    ScopedMainQueue installed(mainQueue);
    testing::FakeWorld world;
    world.daemon.answersPings = true;
    storeForwards();
    if (!cacheDevices()) {
        std::fprintf(stderr, "the device cache could not be filled\n");
        return 1;
    }
    app::AppServices services = world.services();
    app::AppDelegate delegate(services, app::mainScreenRegistry());
    app::CRVWindowController& windows = delegate.windowController();
    windows.window().resize(1024, 680);
    windows.window().show();
    auto* list = qobject_cast<app::DevicesViewController*>(windows.goToDefaultController());
    // The half second lets the default screen load its forwards. The count check stops the run
    // rather than time a list of the wrong size.
    settle(500ms);
    if (list->associations().size() != kForwards) {
        std::fprintf(stderr, "the list shows %zu forwards\n", list->associations().size());
        return 1;
    }
    report(fmt::format("Forwards list, {} forwards: search keystroke to repainted list", kForwards).c_str(),
           timeSearchKeystrokes(*list), 16);

    std::vector<double> shown;
    std::vector<double> listed;
    std::vector<double> longestEvents;
    for (int opening = 0; opening < kEditorOpenings; ++opening) {
        QElapsedTimer timer;
        timer.start();
        // The first sample covers navigation plus one synchronous paint, which is GUI-thread work
        // only.
        auto* editor = qobject_cast<app::PortEditViewController*>(windows.goToControllerWithName(app::screens::kPortEdit));
        editor->repaint();
        shown.push_back(millisecondsOf(timer));
        // Resetting longest here limits the figure read after the wait to the events handled while
        // the device list arrives.
        application.longest = 0;
        // The wait blocks for at most 1 ms per call, so the row count is checked often. If 5 s
        // pass first, that sample is about 5,000 ms and the loop goes on without an error.
        while (editor->deviceList().rowCount() < kCachedDevices && timer.elapsed() < 5000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
        }
        editor->repaint();
        listed.push_back(millisecondsOf(timer));
        longestEvents.push_back(application.longest);
        // Going back and settling means each opening starts from the list screen with no work left
        // over.
        windows.goToDefaultController();
        settle(100ms);
    }
    report(fmt::format("Forward editor, {} devices: open to shown (GUI thread)", kCachedDevices).c_str(), shown, 100);
    report(fmt::format("Forward editor, {} devices: open to device list shown", kCachedDevices).c_str(), listed, 100);
    report("Forward editor: longest GUI-thread event while its list arrives", longestEvents, 16);
    return 0;
}
