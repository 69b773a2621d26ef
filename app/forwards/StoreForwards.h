#pragma once

#include "app/shell/DaemonLink.h"

#include <QString>

#include <string>

namespace vantrel::app {

struct AppServices;

/**
 * Hands the daemon the complete forwards text (command 101) and answers done once it has stored it, refused it,
 * or not answered within DaemonLink::kStoreTimeout: unless stored, the change is lost unless the screen keeps it,
 * so the screen says so (unstoredChangeText). GUI thread only.
 */
void storeForwards(AppServices& services, const std::string& forwardsText, DaemonLink::StoreAnswer done);

/**
 * Why a change was not stored: the daemon refused it (its reason), does not answer, or does not hear this user (not
 * in its group).
 */
QString unstoredChangeText(const DaemonLink::StoreOutcome& outcome);

} // namespace vantrel::app
