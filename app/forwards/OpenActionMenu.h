#pragma once

#include "app/forwards/OpenActions.h"

#include "core/records/DevicePortAssociation.h"

#include <QString>

class QMenu;
class QWidget;

namespace vantrel::app {

struct AppServices;

/** What an open action says in a menu ("Open in browser"). */
QString openActionLabel(const OpenAction& action);

/**
 * Does what the action says: copies the address, opens the page in the browser or starts the terminal; a terminal
 * that cannot be started is told in an alert over view.
 */
void runOpenAction(const OpenAction& action, AppServices& services, QWidget& view);

/** The open actions of forward, with the user's marked web ports. */
std::vector<OpenAction> openActionsOf(const DevicePortAssociation& forward, const AppServices& services);

/**
 * Adds forward's open actions to menu, and a check item that marks its remote port as a web page (for a port
 * that is not a well-known web port), which the next menu shows. Failures are told over view.
 */
void addOpenActions(QMenu& menu, const DevicePortAssociation& forward, AppServices& services, QWidget& view);

} // namespace vantrel::app
