#pragma once

#include "app/shell/ScreenRegistry.h"

namespace vantrel::app {

/**
 * The program's screens ("Main"), each built over the running application's services and window controller.
 * The one place that knows every feature: the shell shows screens by identifier and includes none of them.
 */
ScreenRegistry mainScreenRegistry();

} // namespace vantrel::app
