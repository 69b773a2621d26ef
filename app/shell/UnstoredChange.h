#pragma once

#include "app/shell/DaemonLink.h"

#include <QString>

namespace vantrel::app {

/**
 * Why a change handed to the daemon was not stored: the daemon refused it (its reason), does not answer, or does
 * not hear this user (not in its group).
 */
QString unstoredChangeText(const DaemonLink::StoreOutcome& outcome);

} // namespace vantrel::app
