#pragma once

#include "app/shell/DaemonLink.h"

#include <string>

namespace vantrel::app {

struct AppServices;

/**
 * Hands the daemon the complete forwards text (command 101) and answers done once it has stored it, refused it,
 * or not answered within DaemonLink::kStoreTimeout. A change not stored is lost unless the screen keeps it, so the
 * screen says why (unstoredChangeText). GUI thread only.
 */
void storeForwards(AppServices& services, const std::string& forwardsText, DaemonLink::StoreAnswer done);

} // namespace vantrel::app
