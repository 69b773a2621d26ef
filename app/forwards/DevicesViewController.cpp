/*
 * Runs the forwards screen. Stored forwards are read from secure storage into m_storedForwards,
 * filtered by the search text into the model, and the model's check marks drive the toolbar
 * through updateEditAndDeleteButtons. Changes go out through storeForwards as complete forwards
 * text, and the daemon's forwards notice reloads the list. While shown, a self-rescheduling poll
 * asks the daemon for status; answers are parsed in the background and passed to the model and the
 * status panel, and a run of unanswered requests blanks the live state. Remove, export and import
 * run only once the admin gate passes.
 */
#include "app/forwards/DevicesViewController.h"

#include "app/UI/Views/Alert.h"
#include "app/UI/Views/Fade.h"
#include "app/forwards/LiveState.h"
#include "app/forwards/OpenActionMenu.h"
#include "app/forwards/PortEditViewController.h"
#include "app/forwards/RowTable.h"
#include "app/forwards/StoreForwards.h"
#include "app/shell/AdminGate.h"
#include "app/shell/AppServices.h"
#include "app/shell/Background.h"
#include "app/shell/CRVWindowController.h"
#include "app/shell/DaemonLink.h"
#include "app/shell/MainViewController.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/Texts.h"
#include "app/shell/UnstoredChange.h"

#include "core/analytics/ShellKeenTracker.h"
#include "core/dispatch/MainQueue.h"
#include "core/forwards/ForwardImport.h"
#include "core/store/SecureStorage.h"

#include "platform/AtomicFile.h"
#include "platform/Environment.h"
#include "platform/Log.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPointer>
#include <QShortcut>
#include <QVBoxLayout>

namespace vantrel::app {
namespace {

/** The stored forwards in the file's order, each known by its key in the file. */
std::vector<DevicePortAssociation> readStoredForwards(const SecureStorage& storage)
{
    std::vector<DevicePortAssociation> forwards;
    const Json stored = storage.getData();
    // Each top-level member's key becomes the forward's ID below.
    for (const auto& [key, record] : stored.items()) {
        if (!record.is_object()) {
            continue; // a member that is no forward cannot be shown, edited or served
        }
        DevicePortAssociation forward = DevicePortAssociation::fromDict(record);
        forward.ID = key; // what the daemon's live state, removal and editing go by
        forwards.push_back(std::move(forward));
    }
    return forwards;
}

} // namespace

// The gate calls back into updateEditAndDeleteButtons whenever it reruns, so the buttons' look
// follows the admin state.
DevicesViewController::DevicesViewController(AppServices& services, CRVWindowController& windows)
    : m_services(services)
    , m_windows(windows)
    , m_gate(new AdminGate(services, [this] { updateEditAndDeleteButtons(); }, *this))
    , loader(std::make_unique<DevicesLoader>())
{
    searchInputView = makeSearchField(QStringLiteral("searchInputView"), text("crv_forwards_search_placeholder"), this);
    // textEdited fires only on user edits, not on programmatic setText.
    connect(searchInputView, &QLineEdit::textEdited, this, &DevicesViewController::controlTextDidChange);

    tableView = makeRowTable(m_model, this);
    tableView->setAccessibleName(text("crv_forwards_title"));
    QHeaderView* columns = tableView->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    // The device name column takes the width left over; the other columns start at fixed widths
    // the user may drag.
    columns->setSectionResizeMode(AssociationCell::DeviceName, QHeaderView::Stretch);
    columns->resizeSection(AssociationCell::Check, 34);
    columns->resizeSection(AssociationCell::Serial, 150);
    columns->resizeSection(AssociationCell::RemotePort, 100);
    columns->resizeSection(AssociationCell::LocalPort, 90);
    columns->resizeSection(AssociationCell::State, 250);
    columns->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // One click anywhere in a row toggles its mark.
    connect(tableView, &QTableView::clicked, this, [this](const QModelIndex& index) { cellClicked(index.row()); });
    connect(tableView, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { openForward(index.row()); });
    tableView->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(tableView, &QWidget::customContextMenuRequested, this, [this](const QPoint& position) {
        // A click on empty space gives row -1, for which openActionsMenu returns null and no menu
        // opens.
        if (QMenu* menu = openActionsMenu(tableView->indexAt(position).row())) {
            menu->popup(tableView->viewport()->mapToGlobal(position));
        }
    });
    // The filter lets Space toggle the current row (see eventFilter).
    tableView->installEventFilter(this);

    noResultBox = new QLabel(text("crv_forwards_empty"), this);
    noResultBox->setObjectName(QStringLiteral("noResultBox"));
    noResultBox->setAlignment(Qt::AlignCenter);
    noResultBox->setWordWrap(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(12);
    layout->addWidget(buildToolbar());
    layout->addWidget(tableView, 1);
    // The table and the empty-list label share the layout; showAssociations shows exactly one of
    // them.
    layout->addWidget(noResultBox, 1);

    // Delete removes the checked forwards; the search field keeps the key for its own text.
    new QShortcut(QKeySequence::Delete, this, this, &DevicesViewController::onRemoveClick,
                  Qt::WidgetWithChildrenShortcut);

    // The daemon link may call back after this screen is gone; the QPointer turns those calls into
    // no-ops, and the destructor clears them.
    QPointer<DevicesViewController> self(this);
    m_services.daemon.listenForForwards(
        [self] {
            if (self) {
                // On the forwards notice the list is reread with no filter, then fresh status is
                // asked for, since the set of forwards changed.
                self->loadAssociations(QString());
                self->updateEditAndDeleteButtons();
                self->m_services.daemon.requestStatus();
            }
        },
        [self](const std::string& statusText) {
            if (self) {
                self->onStatus(statusText);
            }
        });
    // Both the preloaded and the loaded list land in devices; this screen does not show them.
    const auto keepDevices = [this](DevicesLoader::DeviceList& list) { devices = list; };
    loader->setOnPreloadedDevicesSilently(keepDevices);
    loader->setOnLoadedDevices(keepDevices);
    loader->preloadDevicesSilent(true, true, false);
    loader->loadDevices(false);
    if (MainViewController* panel = MainViewController::sharedMainController()) {
        panel->updateUserView();
    }
    loadAssociations(QString());
    updateEditAndDeleteButtons();
}

DevicesViewController::~DevicesViewController()
{
    // Empty callbacks, so the daemon link no longer reaches this destroyed screen.
    m_services.daemon.listenForForwards({}, {});
}

QWidget* DevicesViewController::buildToolbar()
{
    auto* toolbar = new QWidget(this);
    auto* layout = new QHBoxLayout(toolbar);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    selectionBox = new QCheckBox(text("crv_forwards_check_all"), toolbar);
    selectionBox->setObjectName(QStringLiteral("selectionBox"));
    connect(selectionBox, &QCheckBox::clicked, this, &DevicesViewController::didCheckAll);
    layout->addWidget(selectionBox);
    layout->addWidget(searchInputView, 1);
    buttonAdd = addButton(*layout, "buttonAdd", text("crv_forwards_add"), addNewBox);
    buttonEdit = addButton(*layout, "buttonEdit", text("crv_forwards_edit"), editBox);
    buttonRemove = addButton(*layout, "buttonRemove", text("crv_forwards_remove"), removeBox);
    buttonExport = addButton(*layout, "buttonExport", text("crv_forwards_export"), exportBox);
    buttonImport = addButton(*layout, "buttonImport", text("crv_forwards_import"), importBox);
    connect(buttonAdd, &QPushButton::clicked, this, &DevicesViewController::onAddNewClick);
    connect(buttonEdit, &QPushButton::clicked, this, &DevicesViewController::onEditClick);
    connect(buttonRemove, &QPushButton::clicked, this, &DevicesViewController::onRemoveClick);
    connect(buttonExport, &QPushButton::clicked, this, &DevicesViewController::onExportClick);
    connect(buttonImport, &QPushButton::clicked, this, &DevicesViewController::onImportClick);
    return toolbar;
}

QPushButton* DevicesViewController::addButton(QLayout& layout, const char* name, const QString& label, QWidget*& box)
{
    // The box carries the button's look of availability (its opacity); the button sits in it.
    box = new QWidget(layout.parentWidget());
    auto* boxLayout = new QHBoxLayout(box);
    boxLayout->setContentsMargins(0, 0, 0, 0);
    auto* button = new QPushButton(label, box);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("role", QStringLiteral("forwardAction"));
    boxLayout->addWidget(button);
    layout.addWidget(box);
    return button;
}

void DevicesViewController::loadAssociations(const QString& filter)
{
    // Every load rereads storage, so the list shows what is stored now and every row starts
    // unchecked.
    m_storedForwards = readStoredForwards(m_services.storage);
    showAssociations(filter);
    emit forwardsChanged();
}

void DevicesViewController::controlTextDidChange()
{
    showAssociations(searchInputView->text());
    updateEditAndDeleteButtons();
}

void DevicesViewController::showAssociations(const QString& filter)
{
    // The filter is matched against the device name cell text in any case: "pi" keeps a device
    // named "Raspberry Pi"; an empty filter keeps all.
    std::vector<DevicePortAssociation> shown;
    shown.reserve(m_storedForwards.size());
    for (const DevicePortAssociation& forward : m_storedForwards) {
        if (filter.isEmpty()
            || AssociationCell::textOf(forward, AssociationCell::DeviceName).contains(filter, Qt::CaseInsensitive)) {
            shown.push_back(forward); // unchecked: the stored records carry no marks
        }
    }
    m_model.setAssociations(std::move(shown));
    // Empty covers both no stored forwards and no match; either way only the message shows.
    const bool empty = m_model.rowCount() == 0;
    tableView->setVisible(!empty);
    noResultBox->setVisible(empty);
}

void DevicesViewController::didCheckAll(bool checked)
{
    // The model holds only the shown rows, so check-all marks just the forwards the filter lets
    // through.
    m_model.setAllChecked(checked);
    updateEditAndDeleteButtons();
}

void DevicesViewController::cellClicked(int row)
{
    // Rows come from clicks and from Space on the current index; the guard drops any row outside
    // the model.
    if (row < 0 || row >= m_model.rowCount()) {
        return;
    }
    m_model.setChecked(row, !m_model.associations()[static_cast<std::size_t>(row)].isSelected);
    updateEditAndDeleteButtons();
}

void DevicesViewController::updateEditAndDeleteButtons()
{
    // Counts the marks and remembers the last checked forward; with none checked m_selectedForward
    // keeps its earlier value, which is why grantedEdit also asks checkedKeys.
    int checked = 0;
    for (const DevicePortAssociation& forward : m_model.associations()) {
        if (forward.isSelected) {
            ++checked;
            m_selectedForward = forward;
        }
    }
    const bool admin = m_gate->isAdmin();
    // A user who is not an admin may try everything; the look says where the admin prompt comes first.
    buttonEdit->setEnabled(checked == 1 || !admin);
    buttonRemove->setEnabled(checked >= 1 || !admin);
    // The edit box's look depends on the count alone, not on the admin state.
    setOpacity(*editBox, checked == 1 ? 1.0 : 0.5);
    setOpacity(*removeBox, checked >= 1 && admin ? 1.0 : 0.5);
    setOpacity(*exportBox, admin ? 1.0 : 0.5);
    setOpacity(*importBox, admin ? 1.0 : 0.5);
}

std::vector<std::string> DevicesViewController::checkedKeys() const
{
    std::vector<std::string> keys;
    for (const DevicePortAssociation& forward : m_model.associations()) {
        if (forward.isSelected) {
            // A forward without an ID gives an empty key.
            keys.push_back(textOf(forward.ID).value_or(""));
        }
    }
    return keys;
}

void DevicesViewController::onAddNewClick()
{
    // A new editor opens without a forward, for adding one.
    m_windows.goToControllerWithName(screens::kPortEdit);
}

void DevicesViewController::onEditClick()
{
    grantedEdit();
}

void DevicesViewController::grantedEdit()
{
    if (checkedKeys().empty() || !m_selectedForward) {
        return;
    }
    // A fresh editor gets the forward before it shows; if the cast fails it shows without one.
    std::unique_ptr<AbstractViewController> screen = m_windows.instantiateControllerNamed(screens::kPortEdit);
    if (auto* editor = qobject_cast<PortEditViewController*>(screen.get())) {
        editor->setSelectedAssociation(*m_selectedForward);
    }
    m_windows.goToController(std::move(screen));
}

void DevicesViewController::onRemoveClick()
{
    if (checkedKeys().empty()) {
        // Returning before the gate means an empty selection never brings up an admin prompt.
        return; // nothing to remove, so nothing to authorise
    }
    // grantedRemove reads the marks again once the gate passes, since they may have changed while
    // it waited.
    m_gate->pass([this] { grantedRemove(); });
}

void DevicesViewController::grantedRemove()
{
    const std::vector<std::string> keys = checkedKeys();
    if (keys.empty()) {
        return;
    }
    const QString question = text("crv_forwards_remove_confirm", static_cast<int>(keys.size()));
    // keys are captured by value: the confirmed removal erases what was checked when the question
    // was asked.
    askConfirmation(*this, QStringLiteral("removeConfirmation"), question, [this, keys] {
        // Starting from the full stored object keeps forwards the filter hides; only the checked
        // keys leave it.
        Json stored = m_services.storage.getData();
        for (const std::string& key : keys) {
            stored.erase(key);
        }
        // The remaining forwards go out as one compact text; storage is not written here.
        sendForwards(toCompactJson(stored));
        // The list reloads at once with the search text kept; the daemon's notice reloads it again
        // later.
        loadAssociations(searchInputView->text());
        updateEditAndDeleteButtons();
    });
}

void DevicesViewController::onExportClick()
{
    m_gate->pass([this] { grantedExport(); });
}

void DevicesViewController::grantedExport()
{
    const QString file = m_fileDialogs.chooseExportFile(*this);
    // An empty path means the dialog was cancelled.
    if (file.isEmpty()) {
        return;
    }
    // Without a forwards file there are no forwards: the export says so in the file's own format.
    const std::string forwardsText = m_services.storage.getDataString().value_or("{}");
    const std::error_code error = platform::writeFileAtomically(file.toStdString(), forwardsText,
                                                                platform::newFileModeOfProcess());
    // Logged on every export; the message is empty on success.
    logFormat("save error:{}", error ? error.message() : std::string());
    if (error) {
        showAlert(*this, text("crv_forwards_export_failed").arg(file, QString::fromStdString(error.message())));
    }
}

void DevicesViewController::onImportClick()
{
    m_gate->pass([this] { grantedImport(); });
}

void DevicesViewController::grantedImport()
{
    const QString file = m_fileDialogs.chooseImportFile(*this);
    if (file.isEmpty()) {
        return;
    }
    logFormat("{}", file.toStdString());
    std::string fileText;
    // A failed read is a truthy error code; the format is checked only when the read succeeded,
    // and both failures show one alert.
    if (platform::readWholeFile(file.toStdString(), fileText) || !checkForwardsImport(fileText)) {
        showAlert(*this, text("crv_forwards_invalid_format"));
        return;
    }
    // The file's text goes out as it is and replaces all stored forwards.
    sendForwards(fileText);
    loadAssociations(QString());
    updateEditAndDeleteButtons();
}

void DevicesViewController::sendForwards(const std::string& forwardsText)
{
    // The outcome may arrive after the screen is gone, hence the QPointer; only a failed store
    // alerts, since success is seen through the daemon's notice.
    storeForwards(m_services, forwardsText, [self = QPointer<DevicesViewController>(this)](const DaemonLink::StoreOutcome& outcome) {
        if (!self) {
            return;
        }
        if (!outcome.stored) {
            showAlert(*self, unstoredChangeText(outcome));
        }
    });
}

QMenu* DevicesViewController::openActionsMenu(int row)
{
    // No menu for a missing row; the caller then pops nothing up.
    if (row < 0 || row >= m_model.rowCount()) {
        return nullptr;
    }
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("openActionsMenu"));
    // Deleted on close; until then the screen owns it as parent.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addOpenActions(*menu, m_model.associations()[static_cast<std::size_t>(row)], m_services, *this);
    return menu;
}

void DevicesViewController::openForward(int row)
{
    if (row < 0 || row >= m_model.rowCount()) {
        return;
    }
    const DevicePortAssociation& forward = m_model.associations()[static_cast<std::size_t>(row)];
    // A forward with no open actions makes the double-click do nothing.
    if (const std::vector<OpenAction> actions = openActionsOf(forward, m_services); !actions.empty()) {
        runOpenAction(actions.front(), m_services, *this);
    }
}

void DevicesViewController::pollLiveState()
{
    // The chain stops while hidden unless hidden polling is on; clearing m_polling lets showEvent
    // or setPollsWhileHidden start it again.
    if (!isVisible() && !m_pollsWhileHidden) {
        m_polling = false;
        return;
    }
    // The counter rises before each request and a readable answer resets it: with the limit 3, the
    // fourth poll without an answer blanks the live state, and so does each later poll until one
    // comes.
    if (++m_unansweredStatusRequests > kUnansweredLimit) {
        showLiveStates(std::nullopt);
    }
    m_services.daemon.requestStatus();
    // Each poll schedules the next; the QPointer ends the chain once the screen is destroyed.
    MainQueue::shared().postAfter(kLiveStateInterval, [self = QPointer<DevicesViewController>(this)] {
        if (self) {
            self->pollLiveState();
        }
    });
}

void DevicesViewController::onStatus(const std::string& statusText)
{
    // The answer for a thousand forwards is a few hundred kilobytes: it is read off the GUI thread.
    runInBackground(this, [statusText] { return parseJson(statusText); }, [this](std::optional<Json> status) {
        // Such answers leave the counter as it is, so they count as unanswered.
        if (!status || !status->is_object()) {
            return; // not an answer this list can read; the next one may be
        }
        m_unansweredStatusRequests = 0;
        showLiveStates(std::move(status));
    });
}

void DevicesViewController::showLiveStates(std::optional<Json> status)
{
    if (MainViewController* panel = MainViewController::sharedMainController()) {
        // The panel gets its summary from the same status, including nothing when the state is
        // unknown.
        panel->showOutage(outageSummary(status));
    }
    m_model.setLiveStates(std::move(status));
    emit forwardsChanged();
}

void DevicesViewController::setPollsWhileHidden(bool polls)
{
    m_pollsWhileHidden = polls;
    // Turning hidden polling off stops nothing now; a running chain ends at its next tick if the
    // list is hidden.
    if (polls && !m_polling) {
        m_polling = true;
        pollLiveState();
    }
}

void DevicesViewController::showEvent(QShowEvent* event)
{
    AbstractViewController::showEvent(event);
    ShellKeenTracker::sharedTracker().sessionPageViewUnPause("time_forwards_page");
    ShellKeenTracker::sharedTracker().trackPageViewForPage("ForwardsPage");
    // Each show rereads storage, keeping the search text, and starts polling unless a chain runs.
    loadAssociations(searchInputView->text());
    updateEditAndDeleteButtons();
    if (!m_polling) {
        m_polling = true;
        pollLiveState();
    }
}

void DevicesViewController::hideEvent(QHideEvent* event)
{
    AbstractViewController::hideEvent(event);
    // Only the page timer pauses; polling stops by itself at its next tick.
    ShellKeenTracker::sharedTracker().sessionPageViewPause("time_forwards_page");
}

bool DevicesViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == tableView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Space on a valid current cell toggles its row and is consumed, so the table does not
        // also act on it; other keys pass through.
        if (key->key() == Qt::Key_Space && tableView->currentIndex().isValid()) {
            cellClicked(tableView->currentIndex().row());
            return true;
        }
    }
    return AbstractViewController::eventFilter(watched, event);
}

} // namespace vantrel::app
