#include "finalizer/FinalizationHandler.h"

#include "core/analytics/FinalizerTracker.h"

namespace vantrel {

void FinalizationHandler::finalize()
{
    FinalizerTracker::sharedTracker().markInstallationToTrack();
}

} // namespace vantrel
