#include "finalizer/FinalizationHandler.h"

#include "core/analytics/FinalizerTracker.h"
#include "core/messaging/VantrelDaemonUtils.h"

#include <boost/asio/executor_work_guard.hpp>

#include <memory>

namespace vantrel {

bool FinalizationHandler::finalize(boost::asio::io_context& loop, std::chrono::milliseconds patience)
{
    // Observed before the command goes out, so that a quick answer is not missed.
    const auto answered = std::make_shared<bool>(false);
    VantrelDaemonUtils::addObserverForSettingsChangedAsDaemon([answered] { *answered = true; }, false);
    FinalizerTracker::sharedTracker().markInstallationToTrack();

    // Keeps the loop waiting for the bus thread's deliveries instead of returning at once.
    const auto waiting = boost::asio::make_work_guard(loop);
    const auto giveUpAt = std::chrono::steady_clock::now() + patience;
    while (!*answered && std::chrono::steady_clock::now() < giveUpAt) {
        loop.restart();
        loop.run_one_until(giveUpAt);
    }
    return *answered;
}

} // namespace vantrel
