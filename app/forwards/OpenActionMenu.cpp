/*
 * Puts a forward's open actions into the desktop UI. openActionsOf reads the forward's remote and
 * local port cells and asks openActionsFor, passing the user's marked web ports. openActionLabel
 * names each action, and runOpenAction carries it out through AppServices or the clipboard.
 * addOpenActions ties these into a context menu and adds a checkable item that stores the remote
 * port as marked.
 */
#include "app/forwards/OpenActionMenu.h"

#include "app/UI/Views/Alert.h"
#include "app/forwards/AssociationCell.h"
#include "app/shell/AppServices.h"
#include "app/shell/DesktopPreferences.h"
#include "app/shell/Texts.h"

#include "platform/Log.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

namespace vantrel::app {
namespace {

int remotePortOf(const DevicePortAssociation& forward)
{
    // Gives 0 when the cell text is not a port in 1..65535; addOpenActions reads that 0 as "offer
    // no mark item".
    return portNumber(AssociationCell::textOf(forward, AssociationCell::RemotePort));
}

} // namespace

QString openActionLabel(const OpenAction& action)
{
    switch (action.kind) {
    case OpenAction::Kind::openInBrowser:
        return text("crv_open_in_browser");
    case OpenAction::Kind::openTerminal:
        return text("crv_open_terminal");
    case OpenAction::Kind::copyAddress:
        break;
    }
    // copyAddress, and any value outside the enum, falls through to the copy label.
    return text("crv_open_copy_address");
}

void runOpenAction(const OpenAction& action, AppServices& services, QWidget& view)
{
    switch (action.kind) {
    case OpenAction::Kind::openInBrowser:
        services.openInBrowser(action.target.toStdString());
        return;
    case OpenAction::Kind::openTerminal:
        if (!services.startProgram(action.target, action.arguments)) {
            showAlert(view, text("crv_open_terminal_failed").arg(action.target));
        }
        return;
    case OpenAction::Kind::copyAddress:
        QGuiApplication::clipboard()->setText(action.target);
        return;
    }
}

std::vector<OpenAction> openActionsOf(const DevicePortAssociation& forward, const AppServices& services)
{
    return openActionsFor(remotePortOf(forward),
                          portNumber(AssociationCell::textOf(forward, AssociationCell::LocalPort)),
                          services.desktop.markedWebPorts());
}

void addOpenActions(QMenu& menu, const DevicePortAssociation& forward, AppServices& services, QWidget& view)
{
    for (const OpenAction& action : openActionsOf(forward, services)) {
        QAction* item = menu.addAction(openActionLabel(action));
        item->setObjectName(QStringLiteral("openAction"));
        // The action is copied into the lambda, so it outlives the loop. services and view are
        // captured by reference, so both must outlive the menu's items.
        QObject::connect(item, &QAction::triggered, &menu, [action, &services, &view] {
            runOpenAction(action, services, view);
        });
    }
    const int remotePort = remotePortOf(forward);
    // A well-known web port already opens in the browser, so marking it would change nothing.
    if (remotePort == 0 || kWellKnownWebPorts.contains(remotePort)) {
        return;
    }
    menu.addSeparator();
    QAction* mark = menu.addAction(text("crv_open_mark_web_port").arg(remotePort));
    mark->setObjectName(QStringLiteral("markWebPort"));
    mark->setCheckable(true);
    mark->setChecked(services.desktop.markedWebPorts().contains(remotePort));
    // A failed store is only logged. The checkmark stays as toggled, and the next menu reads the
    // stored marks again.
    QObject::connect(mark, &QAction::toggled, &menu, [remotePort, &services](bool marked) {
        if (const std::error_code error = services.desktop.setWebPortMarked(remotePort, marked)) {
            logFormat("could not store the web port {}: {}", remotePort, error.message());
        }
    });
}

} // namespace vantrel::app
