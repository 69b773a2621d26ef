#pragma once

namespace vantrel {

class UserDefaults;

/** The environment variable that switches usage analytics off for a program when it holds "off". */
inline constexpr const char* kAnalyticsSwitchVariable = "VANTREL_ANALYTICS";

/**
 * Whether the program may record and upload usage events: not when $VANTREL_ANALYTICS is "off", nor when the
 * user switched analytics off in the program's preferences ("analyticsDisabled").
 */
bool usageAnalyticsAllowed(const UserDefaults& preferences);

} // namespace vantrel
