/*
 * Runs the editor page where a forward is created or changed. On the left, a search field and a
 * device table are fed by a DevicesLoader; on the right, the port controls follow the user's port
 * grant. Assigning builds a ForwardEdit from the controls, checks it with checkForwardEdit and
 * passes the admin gate. It then stores the whole forward list through the daemon and returns to
 * the default page once the change is stored. The handlers share m_selectedDevice,
 * selectedAssociation, m_portsGranted and m_storing.
 */
#include "app/forwards/PortEditViewController.h"

#include "app/UI/Views/Alert.h"
#include "app/UI/Views/Fade.h"
#include "app/UI/Views/Utils.h"
#include "app/forwards/AssociationCell.h"
#include "app/forwards/ForwardRefusalText.h"
#include "app/forwards/RowTable.h"
#include "app/forwards/StoreForwards.h"
#include "app/shell/AdminGate.h"
#include "app/shell/AppServices.h"
#include "app/shell/CRVWindowController.h"
#include "app/shell/DaemonLink.h"
#include "app/shell/Texts.h"
#include "app/shell/UnstoredChange.h"

#include "core/analytics/ShellKeenTracker.h"
#include "core/base/Deployment.h"
#include "core/forwards/ForwardEditRules.h"
#include "core/forwards/ForwardKey.h"
#include "core/forwards/PortGrant.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/Log.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::app {
namespace {

constexpr const char* kPortListUrl =
    "https://www.iana.org/assignments/service-names-port-numbers/service-names-port-numbers.xhtml";
// Appended to the deployment's web base URL in didTouchUpgrade.
constexpr const char* kCheckoutPath = "subscriptions/checkout/";

QLabel* fieldLabel(const QString& caption, QWidget* parent)
{
    auto* label = new QLabel(caption, parent);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

// A granted port may be a JSON string or a number. A string shows without quotes and anything else
// by its JSON text, so 8080 gives "8080".
QString portText(const Json& port)
{
    return QString::fromStdString(port.is_string() ? port.get<std::string>() : port.dump());
}

} // namespace

// Builds both columns, wires the loader's callbacks and starts loading. m_gate's callback redraws
// the assign button from m_portsGranted, the grant last read by showAllowedPorts.
PortEditViewController::PortEditViewController(AppServices& services, CRVWindowController& windows)
    : m_services(services)
    , m_windows(windows)
    , m_gate(new AdminGate(services, [this] { showAssignable(m_portsGranted); }, *this))
    , loader(std::make_unique<DevicesLoader>())
{
    titleView = new QLabel(text("crv_edit_title_new"), this);
    titleView->setObjectName(QStringLiteral("titleView"));
    QFont titleFont = titleView->font();
    titleFont.setPointSize(15);
    titleView->setFont(titleFont);
    auto* backButton = new QPushButton(text("crv_edit_back"), this);
    backButton->setObjectName(QStringLiteral("backButton"));
    connect(backButton, &QPushButton::clicked, this, &PortEditViewController::onBackClick);

    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(backButton);
    titleRow->addWidget(titleView, 1);
    auto* columns = new QHBoxLayout;
    columns->setSpacing(24);
    columns->addWidget(buildDeviceColumn(), 3);
    columns->addWidget(buildPortColumn(), 2);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(12);
    layout->addLayout(titleRow);
    layout->addLayout(columns, 1);

    // Load.
    const auto show = [this](DevicesLoader::DeviceList& list) { updateDevices(list); };
    const auto showNoResult = [this] { noResultBox->setVisible(true); };
    // Both the silent preload and the full load feed updateDevices. An empty result, or a query
    // with no match, only reveals noResultBox, and the next list hides it again.
    loader->setOnPreloadedDevicesSilently(show);
    loader->setOnLoadedDevices(show);
    loader->setOnNoResult(showNoResult);
    loader->setOnNoMatchQuery(showNoResult);
    loader->preloadDevicesSilent(true, true, false);
    loader->loadDevices(false);
    // The button is enabled until the first device list arrives and showAllowedPorts reads the
    // real grant.
    showAssignable(true);
}

PortEditViewController::~PortEditViewController() = default;

QWidget* PortEditViewController::buildDeviceColumn()
{
    auto* column = new QWidget(this);
    searchView = makeSearchField(QStringLiteral("searchView"), text("crv_edit_search_placeholder"), column);
    connect(searchView, &QLineEdit::textEdited, this, &PortEditViewController::controlTextDidChange);

    tableView = makeRowTable(m_devices, column);
    tableView->setAccessibleName(text("crv_edit_devices"));
    tableView->horizontalHeader()->hide();
    tableView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    tableView->horizontalHeader()->setSectionResizeMode(DeviceCell::Description, QHeaderView::Stretch);
    tableView->horizontalHeader()->resizeSection(DeviceCell::Name, 200);
    tableView->horizontalHeader()->resizeSection(DeviceCell::Status, 70);
    // The filter lets Space, Return and Enter choose the current row as a click would (see
    // eventFilter).
    tableView->installEventFilter(this);
    // Clicking the chosen device again unchooses it, because tableViewSelectionDidChange toggles
    // the choice.
    connect(tableView, &QTableView::clicked, this,
            [this](const QModelIndex& index) { tableViewSelectionDidChange(index.row()); });

    noResultBox = new QLabel(text("crv_edit_no_devices"), column);
    noResultBox->setObjectName(QStringLiteral("noResultBox"));
    noResultBox->setAlignment(Qt::AlignCenter);
    noResultBox->hide();

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(searchView);
    layout->addWidget(tableView, 1);
    layout->addWidget(noResultBox);
    return column;
}

QWidget* PortEditViewController::buildPortColumn()
{
    auto* column = new QWidget(this);
    remotePortView = new QLineEdit(column);
    remotePortView->setObjectName(QStringLiteral("remotePortView"));
    remotePortView->setAccessibleName(text("crv_edit_remote_port"));
    remotePortComboBox = new QComboBox(column);
    remotePortComboBox->setObjectName(QStringLiteral("remotePortComboBox"));
    remotePortComboBox->setAccessibleName(text("crv_edit_remote_port"));
    // Hidden until showAllowedPorts finds a listed grant; from then on, at most one of the line
    // edit and this combo box is visible.
    remotePortComboBox->hide();
    localPortView = new QLineEdit(column);
    localPortView->setObjectName(QStringLiteral("localPortView"));
    localPortView->setAccessibleName(text("crv_edit_local_port"));
    // Return in the local port field assigns, just as the button does.
    connect(localPortView, &QLineEdit::returnPressed, this, &PortEditViewController::didTouchAssign);
    unrestrictedSwitch = new QCheckBox(text("crv_edit_restricted"), column);
    unrestrictedSwitch->setObjectName(QStringLiteral("unrestrictedSwitch"));
    unrestrictedSwitch->setChecked(true);

    portsPromptView = new QLabel(column);
    portsPromptView->setObjectName(QStringLiteral("portsPromptView"));
    portsPromptView->setWordWrap(true);
    portsPromptView->setTextFormat(Qt::RichText);
    portsPromptView->setTextInteractionFlags(Qt::TextBrowserInteraction);
    portsPromptView->setOpenExternalLinks(true);
    // The prompt and suffix texts are escaped because the label renders rich text; the middle part
    // is the link's HTML.
    portsPromptView->setText(text("crv_edit_ports_prompt").toHtmlEscaped()
                             + Utils::hyperlinkFromString(text("crv_edit_ports_link"),
                                                          QUrl(QString::fromLatin1(kPortListUrl)))
                             + text("crv_edit_ports_suffix").toHtmlEscaped());

    assignBox = new QWidget(column);
    auto* assignLayout = new QHBoxLayout(assignBox);
    assignLayout->setContentsMargins(0, 0, 0, 0);
    assignnButton = new QPushButton(text("crv_edit_assign"), assignBox);
    assignnButton->setObjectName(QStringLiteral("assignnButton"));
    assignLayout->addWidget(assignnButton);
    connect(assignnButton, &QPushButton::clicked, this, &PortEditViewController::didTouchAssign);

    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(fieldLabel(text("crv_edit_remote_port"), column));
    layout->addWidget(remotePortView);
    layout->addWidget(remotePortComboBox);
    layout->addWidget(portsPromptView);
    layout->addSpacing(8);
    layout->addWidget(fieldLabel(text("crv_edit_local_port"), column));
    layout->addWidget(localPortView);
    layout->addSpacing(8);
    layout->addWidget(unrestrictedSwitch);
    layout->addSpacing(12);
    layout->addWidget(assignBox);
    layout->addWidget(buildUpgradeBox(column));
    layout->addStretch(1);
    return column;
}

QWidget* PortEditViewController::buildUpgradeBox(QWidget* parent)
{
    upgradeBox = new QWidget(parent);
    upgradeBox->setObjectName(QStringLiteral("upgradeBox"));
    upgradeLabbel = new QLabel(text("crv_edit_upgrade_text"), upgradeBox);
    upgradeLabbel->setObjectName(QStringLiteral("upgradeLabbel"));
    upgradeLabbel->setWordWrap(true);
    upgradeLabbel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont underlined = upgradeLabbel->font();
    underlined.setUnderline(true);
    upgradeLabbel->setFont(underlined);
    upgradeButton = new QPushButton(text("crv_edit_upgrade"), upgradeBox);
    upgradeButton->setObjectName(QStringLiteral("upgradeButton"));
    upgradeButton->setCursor(Qt::PointingHandCursor);
    connect(upgradeButton, &QPushButton::clicked, this, &PortEditViewController::didTouchUpgrade);
    auto* layout = new QHBoxLayout(upgradeBox);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(upgradeLabbel, 1);
    layout->addWidget(upgradeButton);
    // Only showAllowedPorts shows this box, and only when the grant is known and is not the
    // unrestricted list.
    upgradeBox->hide();
    return upgradeBox;
}

// Fills the editor with an existing forward and switches it from creating to editing;
// validationSucceeded then stores under that forward's ID. If the forward's device has no serial,
// the device choice stays as it was.
void PortEditViewController::setSelectedAssociation(const DevicePortAssociation& forward)
{
    selectedAssociation = forward;
    titleView->setText(text("crv_edit_title_edit"));
    localPortView->setText(AssociationCell::textOf(forward, AssociationCell::LocalPort));
    remotePortView->setText(AssociationCell::textOf(forward, AssociationCell::RemotePort));
    // The switch reads "restricted", so it is checked for a forward that is not unrestricted;
    // validateAndAssign inverts it back.
    unrestrictedSwitch->setChecked(!forward.isUnrestricted);
    if (textOf(forward.device.msgSerial)) {
        m_selectedDevice = forward.device;
        m_devices.setChosenSerial(textOf(forward.device.msgSerial));
    }
}

// Each edit of the search text re-queries the loader. Results arrive through the callbacks wired
// in the constructor.
void PortEditViewController::controlTextDidChange()
{
    loader->setSearchQuery(searchView->text().toStdString());
    loader->preloadDevicesSilent(true, true, false);
}

void PortEditViewController::updateDevices(const DevicesLoader::DeviceList& bundles)
{
    // The grant is re-read on every list, so a profile that changed between loads updates the port
    // controls.
    showAllowedPorts();
    if (m_selectedDevice) {
        // The freshest record of the chosen device, where the list shows it.
        const std::optional<std::string> serial = textOf(m_selectedDevice->msgSerial);
        // If the chosen device is absent from this list, for example because the search filtered
        // it out, it keeps its previous record and stays chosen.
        for (const RESTShellDeviceBundle& bundle : bundles) {
            if (bundle.device && textOf(bundle.device->msgSerial) == serial) {
                m_selectedDevice = *bundle.device;
                break;
            }
        }
    }
    noResultBox->setVisible(false);
    m_devices.setDevices(bundles);
    m_devices.setChosenSerial(m_selectedDevice ? textOf(m_selectedDevice->msgSerial) : std::nullopt);
    // The device-limit header spans the whole row, so that none of its text is cut off.
    tableView->clearSpans();
    // Rows and bundles share indices, so a header at bundle i spans table row i across all
    // ColumnCount columns.
    for (std::size_t row = 0; row < bundles.size(); ++row) {
        if (bundles[row].isOversubscribeHeader) {
            tableView->setSpan(static_cast<int>(row), 0, 1, DeviceCell::ColumnCount);
        }
    }
}

void PortEditViewController::showAllowedPorts()
{
    const std::optional<RESTShellUser> user = m_services.preferences.getRESTShellUser();
    const JsonField forwardingPorts = user ? user->msgForwardingPorts : JsonField();
    const PortGrant grant(forwardingPorts);
    // The grants may change while the editor is open (the profile is re-read): every control is set anew.
    const bool listed = grant.isKnown() && !grant.allowsNothing() && !grant.isUnrestrictedList();
    // A grant that allows nothing disables both the remote port field and the assign button.
    m_portsGranted = !grant.allowsNothing();
    m_useRemotePortDropdown = listed;
    remotePortView->setVisible(!listed);
    remotePortView->setEnabled(m_portsGranted);
    remotePortComboBox->setVisible(listed);
    // Passing an empty field while the combo box is hidden clears its items, so a later list is
    // built fresh.
    showRemotePortItems(listed ? forwardingPorts : JsonField());
    portsPromptView->setVisible(!grant.isKnown() || grant.isUnrestrictedList());
    upgradeBox->setVisible(grant.isKnown() && !grant.isUnrestrictedList());
    showAssignable(m_portsGranted);
}

void PortEditViewController::showRemotePortItems(const JsonField& forwardingPorts)
{
    QStringList ports;
    if (forwardingPorts.is_array()) {
        for (const Json& port : forwardingPorts) {
            ports.append(portText(port));
        }
    }
    QStringList shown;
    for (int i = 0; i < remotePortComboBox->count(); ++i) {
        shown.append(remotePortComboBox->itemText(i));
    }
    if (shown == ports) {
        return; // the user's choice stays
    }
    // After a rebuild, the previous choice is kept if it is still listed. Otherwise the edited
    // forward's remote port is chosen if listed, and otherwise the first item.
    const QString chosen = remotePortComboBox->currentText();
    remotePortComboBox->clear();
    remotePortComboBox->addItems(ports);
    int index = remotePortComboBox->findText(chosen);
    if (index < 0 && selectedAssociation) {
        index = remotePortComboBox->findText(AssociationCell::textOf(*selectedAssociation, AssociationCell::RemotePort));
    }
    // findText gives -1 when neither text is listed; that is clamped to the first item.
    remotePortComboBox->setCurrentIndex(std::max(index, 0));
}

void PortEditViewController::showAssignable(bool enabled)
{
    assignnButton->setEnabled(enabled);
    // Dimmed where the assignment cannot go ahead, or needs the admin prompt first.
    setOpacity(*assignBox, enabled && m_gate->isAdmin() ? 1.0 : 0.5);
}

// Toggles the chosen device, so choosing the chosen device again clears the choice. Rows out of
// range, such as -1 from an invalid index, and the device-limit header row are ignored.
void PortEditViewController::tableViewSelectionDidChange(int row)
{
    logFormat("selected {}", row);
    if (row < 0 || row >= m_devices.rowCount()) {
        return;
    }
    const RESTShellDeviceBundle& bundle = m_devices.devices()[static_cast<std::size_t>(row)];
    if (!bundle.device) {
        return; // the device-limit header is no device
    }
    // Devices are compared by serial rather than by record, because updateDevices may have
    // replaced the record with a fresher one.
    const bool alreadyChosen = m_selectedDevice && textOf(m_selectedDevice->msgSerial) == textOf(bundle.device->msgSerial);
    if (alreadyChosen) {
        m_selectedDevice.reset();
    } else {
        m_selectedDevice = *bundle.device;
    }
    m_devices.setChosenSerial(m_selectedDevice ? textOf(m_selectedDevice->msgSerial) : std::nullopt);
}

void PortEditViewController::didTouchAssign()
{
    validateAndAssign();
}

void PortEditViewController::validateAndAssign()
{
    if (m_storing) {
        return; // one change at a time
    }
    const std::optional<RESTShellUser> user = m_services.preferences.getRESTShellUser();
    // The remote port is read from whichever control showAllowedPorts made visible.
    const QString remoteText = m_useRemotePortDropdown ? remotePortComboBox->currentText() : remotePortView->text();
    // editedKey is set only while editing an existing forward; it is empty for a new one.
    const ForwardEdit edit{
        .device = m_selectedDevice,
        .remotePortText = remoteText.toStdString(),
        .localPortText = localPortView->text().toStdString(),
        .isUnrestricted = !unrestrictedSwitch->isChecked(),
        .editedKey = selectedAssociation ? textOf(selectedAssociation->ID) : std::nullopt,
    };
    const JsonField forwardingPorts = user ? user->msgForwardingPorts : JsonField();
    const Result<DevicePortAssociation> checked =
        checkForwardEdit(edit, m_services.storage.getData(), forwardingPorts, m_probe);
    if (!checked) {
        const Error& refusal = checked.error();
        // A local port that cannot be listened on carries an underlying error. It is logged here
        // because the alert shows only the refusal text.
        if (refusal.code == static_cast<std::int64_t>(ForwardRefusal::LocalPortUnavailable) && refusal.underlying) {
            logFormat("Error listening on port: {}", refusal.underlying->description);
        }
        showAlert(*this, forwardRefusalText(refusal, edit, forwardingPorts));
        return;
    }
    // The checked forward is copied into the callback, so it is still there while the admin prompt
    // is open. Storing starts only when the gate runs the callback.
    m_gate->pass([this, forward = checked.value()] { validationSucceeded(forward); });
}

void PortEditViewController::validationSucceeded(const DevicePortAssociation& forward)
{
    const std::optional<std::string> editedKey = selectedAssociation ? textOf(selectedAssociation->ID) : std::nullopt;
    // Reusing the edited forward's key replaces that forward; a new key adds one. saveForward
    // merges the forward into the stored settings, and the whole result is sent as compact JSON.
    const std::string key = editedKey ? *editedKey : newForwardKey();
    // m_storing stays set until the outcome arrives, so validateAndAssign ignores further presses
    // in the meantime.
    m_storing = true;
    // The editor stays, with what was typed, until the daemon has stored the change: a daemon that does not
    // answer would lose it in silence.
    storeForwards(m_services, toCompactJson(saveForward(m_services.storage.getData(), key, forward)),
                  [self = QPointer<PortEditViewController>(this)](const DaemonLink::StoreOutcome& outcome) {
                      if (!self) {
                          return;
                      }
                      self->m_storing = false;
                      if (!outcome.stored) {
                          showAlert(*self, unstoredChangeText(outcome));
                          return;
                      }
                      // This editor is deleted later, once control is back in the event loop.
                      self->m_windows.goToDefaultController();
                  });
    // This is sent right after the store request, without waiting for its outcome.
    m_services.daemon.sendSettingsChanged();
}

void PortEditViewController::onBackClick()
{
    m_windows.goToDefaultController();
}

void PortEditViewController::didTouchUpgrade()
{
    // Opens the checkout page under the deployment's web base URL.
    m_services.openInBrowser(deployment::webBaseUrl() + kCheckoutPath);
}

void PortEditViewController::showEvent(QShowEvent* event)
{
    AbstractViewController::showEvent(event);
    // The page timer is resumed here and paused in hideEvent, so time counts only while the editor
    // is shown.
    ShellKeenTracker::sharedTracker().sessionPageViewUnPause("time_edit_forwards_page");
    ShellKeenTracker::sharedTracker().trackPageViewForPage("EditForwardsPage");
}

void PortEditViewController::hideEvent(QHideEvent* event)
{
    AbstractViewController::hideEvent(event);
    ShellKeenTracker::sharedTracker().sessionPageViewPause("time_edit_forwards_page");
}

bool PortEditViewController::eventFilter(QObject* watched, QEvent* event)
{
    // Space, Return or Enter on a valid current row chooses that row as a click would, and the key
    // is consumed so the table does not also act on it. Every other key passes on.
    if (watched == tableView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const bool chooses = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
        if (chooses && tableView->currentIndex().isValid()) {
            tableViewSelectionDidChange(tableView->currentIndex().row());
            return true;
        }
    }
    return AbstractViewController::eventFilter(watched, event);
}

} // namespace vantrel::app
