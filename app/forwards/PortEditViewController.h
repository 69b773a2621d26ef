#pragma once

#include "app/forwards/DeviceListModel.h"
#include "app/shell/AbstractViewController.h"

#include "core/CoreData/DevicesLoader.h"
#include "core/forwards/LocalPortProbe.h"
#include "core/records/DevicePortAssociation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include <memory>
#include <optional>

namespace vantrel::app {

class AdminGate;
class CRVWindowController;
struct AppServices;

/**
 * The forward editor: the user picks one of the account's devices, the remote port (typed, or one of the ports
 * the account may forward), the local port and whether only this computer may connect, and assigns. The input is
 * checked by the forwards' shared rules (the same as vantrelctl's, the local port probed as the daemon listens),
 * the admin gate is passed, and the daemon gets the complete new forwards text; then the forwards list shows.
 * A new editor is made for every add or edit. GUI thread only.
 */
class PortEditViewController : public AbstractViewController {
    Q_OBJECT

public:
    PortEditViewController(AppServices& services, CRVWindowController& windows);
    ~PortEditViewController() override;

    /** Edit mode: the forward to change, its ports and switch shown; called before the screen shows. */
    void setSelectedAssociation(const DevicePortAssociation& forward);

    /** The device search changed: the loader filters its next list by it. */
    void controlTextDidChange();
    /** A list from the loader: the remote-port controls follow the account's allowed ports, the list is shown. */
    void updateDevices(const DevicesLoader::DeviceList& bundles);
    /** A click on a row (Space or Enter on the current one): chooses its device, or un-chooses the chosen one. */
    void tableViewSelectionDidChange(int row);
    void didTouchAssign();
    /** Checks the input; on success, past the admin gate, saves and returns to the list. */
    void validateAndAssign();
    void onBackClick();
    void didTouchUpgrade();

    const std::optional<RESTShellDevice>& selectedDevice() const { return m_selectedDevice; }
    bool useRemotePortDropdown() const { return m_useRemotePortDropdown; }
    const DeviceListModel& deviceList() const { return m_devices; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildDeviceColumn();
    QWidget* buildPortColumn();
    QWidget* buildUpgradeBox(QWidget* parent);
    void showAllowedPorts();
    /** Fills the dropdown with these ports (none: empty), keeping the chosen one where it is still there. */
    void showRemotePortItems(const JsonField& forwardingPorts);
    void showAssignable(bool enabled);
    void validationSucceeded(const DevicePortAssociation& forward);

    AppServices& m_services;
    CRVWindowController& m_windows;
    AdminGate* m_gate; // child
    std::optional<DevicePortAssociation> selectedAssociation;
    std::optional<RESTShellDevice> m_selectedDevice; // remembered whole, so a search that hides it keeps it chosen
    bool m_useRemotePortDropdown = false;
    bool m_portsGranted = true; // false while the account may forward no port at all
    bool m_storing = false;     // a change waits for the daemon to store it
    DeviceListModel m_devices;
    SocketPortProbe m_probe;
    std::unique_ptr<DevicesLoader> loader;

    // Views, owned through the parent chain.
    QLabel* titleView;
    QLineEdit* searchView;
    QTableView* tableView;
    QLabel* noResultBox;
    QLineEdit* remotePortView;
    QComboBox* remotePortComboBox;
    QLineEdit* localPortView;
    QCheckBox* unrestrictedSwitch;
    QLabel* portsPromptView;
    QWidget* assignBox;
    QPushButton* assignnButton;
    QWidget* upgradeBox;
    QPushButton* upgradeButton;
    QLabel* upgradeLabbel;
};

} // namespace vantrel::app
