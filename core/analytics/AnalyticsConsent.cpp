/*
 * Analytics is refused when the environment variable reads exactly "off" or the stored preference
 * disables it.
 */
#include "core/analytics/AnalyticsConsent.h"

#include "core/store/UserDefaults.h"

#include "platform/Environment.h"

namespace vantrel {

bool usageAnalyticsAllowed(const UserDefaults& preferences)
{
    return platform::environmentValue(kAnalyticsSwitchVariable) != "off" && !preferences.getAnalyticsDisabled();
}

} // namespace vantrel
