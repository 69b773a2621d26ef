// Tessmark: run once after installation. Marks the installation for the daemon to report, waits a few seconds
// for the daemon to confirm that it stored the marker, then ends. Takes no arguments (any given are ignored).
// Exits with 0 once the daemon has confirmed, and with 1 when it has not (it does not run, or the marker could
// not be sent), so that the installer can run it again.

#include "finalizer/FinalizationHandler.h"

#include "core/dispatch/AsioMainQueue.h"

#include "platform/Log.h"
#include "platform/ProgramInfo.h"

#include <exception>

int main()
{
    using namespace vantrel;
    try {
        platform::setCurrentProgram({"com.corvane.Tessmark", "1.6", "1.16"});
        // Static: the bus thread may still hand a late notice to the main queue while the process ends.
        static boost::asio::io_context loop;
        static AsioMainQueue mainQueue(loop.get_executor());
        MainQueue::install(&mainQueue);
        if (FinalizationHandler::finalize(loop, FinalizationHandler::kDaemonAnswerTimeout)) {
            return 0;
        }
        logFormat("Tessmark: VantrelDaemon did not confirm the installation marker within {} seconds; the "
                  "installation is not marked. Start VantrelDaemon and run Tessmark again.",
                  FinalizationHandler::kDaemonAnswerTimeout.count());
    } catch (const std::exception& error) {
        logFormat("Tessmark: {}", error.what());
    }
    return 1;
}
