// VantrelDaemon: runs the forwards of the signed-in user. Takes no arguments; stops on SIGTERM or SIGINT.

#include "daemon/Daemon.h"

#include "ShellCore/IoContextPool.h"
#include "ShellCore/OpenChannelCount.h"

#include "core/base/Deployment.h"
#include "core/dispatch/AsioMainQueue.h"

#include "platform/AllowedSenders.h"
#include "platform/NetworkChangeWatch.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/ProcessLimits.h"
#include "platform/ProgramInfo.h"

#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/strand.hpp>

#include <algorithm>
#include <csignal>
#include <thread>

using namespace vantrel;

int main()
{
    platform::setCurrentProgram({"com.corvane.VantrelDaemon", "1.6", "1.16"});
    std::signal(SIGPIPE, SIG_IGN);
    if (const std::error_code error = platform::raiseOpenFileLimit()) {
        logFormat("[v:{}] could not raise the limit of open files: {}", Daemon::getAppVersion(), error.message());
    }
    logFormat("[v:{}] open files: up to {}; forwarded connections: up to {} across the forwards",
              Daemon::getAppVersion(), platform::openFileLimit(),
              OpenChannelCount::budgetForOpenFiles(platform::openFileLimit()));

    // The loops and the main queue outlive main(): the network and bus threads of the shared clients may still
    // hand results to the queue while the process ends. One loop per core, up to four: forwarded connections
    // spread over them; the daemon's own logic stays on a strand of the first.
    static IoContextPool loops(std::clamp(std::thread::hardware_concurrency(), 1u, 4u));
    static const auto mainStrand = boost::asio::make_strand(loops.mainContext());
    static AsioMainQueue mainQueue(mainStrand);
    MainQueue::install(&mainQueue);

    ForwardsGate forwardsGate(platform::paths::preferencesDirectory() / "accepted-forwards.json",
                              platform::SenderAuthority::polkitOn(deployment::busAddress()));
    Daemon daemon(loops, mainStrand, platform::AllowedSenders::ofThisProcess(), std::move(forwardsGate));
    boost::asio::post(mainStrand, [&daemon] { daemon.start(); });
    const auto networkChanges = platform::NetworkChangeWatch::start(deployment::busAddress(), [&daemon](const std::string& what) {
        boost::asio::post(mainStrand, [&daemon, what] { daemon.networkChanged(what); });
    });

    boost::asio::signal_set stopSignals(loops.mainContext(), SIGTERM, SIGINT);
    stopSignals.async_wait([&daemon](const boost::system::error_code& error, int signal) {
        if (error) {
            return;
        }
        logFormat("[v:{}] stopping on signal {}", Daemon::getAppVersion(), signal);
        boost::asio::post(mainStrand, [&daemon] {
            daemon.closeListeners();
            loops.stop();
        });
    });

    loops.startThreads();
    loops.runMain();
    loops.stop();
    // What the main queue still holds may hold requests of the shared HTTP client, a static made after these
    // loops and so destroyed before them: it goes now, while the client exists.
    loops.dropQueuedWork();
    return 0;
}
