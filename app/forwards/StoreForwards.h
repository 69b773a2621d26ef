#pragma once

#include "app/shell/DaemonLink.h"

#include <QString>

#include <string>

namespace vantrel::app {

struct AppServices;

/**
 * Hands the daemon the complete forwards text (command 101) and answers done(true) once it has stored it, or
 * done(false) when it does not within DaemonLink::kStoreTimeout: then the change is lost unless the screen keeps
 * it, so the screen says so (unstoredChangeText). GUI thread only.
 */
void storeForwards(AppServices& services, const std::string& forwardsText, DaemonLink::StoreAnswer done);

/** Why a change was not stored: the daemon does not answer, or does not hear this user (not in its group). */
QString unstoredChangeText();

} // namespace vantrel::app
