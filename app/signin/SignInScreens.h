#pragma once

#include "app/shell/ScreenRegistry.h"

namespace vantrel::app {

/** Registers the sign-in screens and the saved-accounts dialog under their identifiers. */
void addSignInScreens(ScreenRegistry& registry);

} // namespace vantrel::app
