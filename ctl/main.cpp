// vantrelctl: the forwards of Vantrel from a terminal. See `vantrelctl --help`.

#include "ctl/CommandLine.h"
#include "ctl/CtlContext.h"
#include "ctl/Dispatch.h"

#include "core/dispatch/AsioMainQueue.h"

#include "platform/Log.h"
#include "platform/ProgramInfo.h"

#include <boost/asio/executor_work_guard.hpp>

#include <csignal>
#include <exception>
#include <iostream>
#include <optional>

int main(int argc, char** argv)
{
    using namespace vantrel;
    const auto invocation = ctl::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    if (!invocation) {
        std::cerr << "vantrelctl: " << invocation.error().description
                  << "\nTry 'vantrelctl --help' for more information.\n";
        return ctl::kBadUsage;
    }
    try {
        platform::setCurrentProgram({"com.corvane.vantrelctl", "1.6", "1.16"});
        std::signal(SIGPIPE, SIG_IGN);
        // The libraries' log lines are for the daemon's journal; here they only show with --verbose.
        std::optional<LogCapture> quiet;
        if (!invocation.value().verbose) {
            quiet.emplace([](std::string_view) {});
        }
        // Static: the bus and network threads may still hand a late answer to the main queue while the process ends.
        static boost::asio::io_context loop;
        static const auto waiting = boost::asio::make_work_guard(loop);
        static AsioMainQueue mainQueue(loop.get_executor());
        MainQueue::install(&mainQueue);
        return ctl::runInvocation(invocation.value(), loop, std::cout, std::cerr);
    } catch (const std::exception& error) {
        std::cerr << "vantrelctl: " << error.what() << '\n';
        return ctl::kFailure;
    }
}
