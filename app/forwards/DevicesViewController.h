#pragma once

#include "app/forwards/AssociationsModel.h"
#include "app/forwards/ForwardFileDialogs.h"
#include "app/shell/AbstractViewController.h"

#include "core/CoreData/DevicesLoader.h"
#include "core/records/DevicePortAssociation.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace vantrel::app {

class AdminGate;
class CRVWindowController;
struct AppServices;

/**
 * The forwards list, the screen a signed-in user sees by default: the stored forwards, one row each, with their
 * live state from the daemon; search by device name, check marks, add, edit, remove, export and import. The
 * screen never writes the forwards file: every change goes to the daemon as the complete new forwards text, and
 * the daemon's settings-changed notice reloads the list. Remove, export and import pass the admin gate.
 * GUI thread only.
 */
class DevicesViewController : public AbstractViewController {
    Q_OBJECT

public:
    /** How often the daemon is asked for the forwards' live state while the list shows. */
    static constexpr std::chrono::milliseconds kLiveStateInterval{1000};
    /** Status requests left unanswered before the state shows as unknown. */
    static constexpr int kUnansweredLimit = 3;

    DevicesViewController(AppServices& services, CRVWindowController& windows);
    ~DevicesViewController() override;

    /** Rereads the stored forwards and shows those whose device name holds filter (any case); clears the marks. */
    void loadAssociations(const QString& filter);
    /** The search field changed: the last read forwards filtered again, marks cleared. */
    void controlTextDidChange();
    void didCheckAll(bool checked);
    /** A click on a row (or Space on the current one): toggles its check mark. */
    void cellClicked(int row);
    void updateEditAndDeleteButtons();

    void onAddNewClick();
    void onEditClick();
    void onRemoveClick();
    void onExportClick();
    void onImportClick();

    /**
     * The context menu of a row, owned by this screen and deleted once closed: the forward's open actions (copy
     * its address, open it in the browser or a terminal). Nothing for a row that is not there.
     */
    QMenu* openActionsMenu(int row);
    /** A double-click on a row: the forward's first open action. */
    void openForward(int row);

    /** Asks the daemon for the live state, every kLiveStateInterval while the list shows. */
    void pollLiveState();

    /** Keeps asking for the live state while the list is hidden (for the tray and the notifications). */
    void setPollsWhileHidden(bool polls);

    void setFileDialogs(ForwardFileDialogs dialogs) { m_fileDialogs = std::move(dialogs); }

    const std::vector<DevicePortAssociation>& associations() const { return m_model.associations(); }
    /** The forward the edit button opens: the last checked one found by the last button update. */
    const std::optional<DevicePortAssociation>& selectedForward() const { return m_selectedForward; }
    /** Every stored forward as last read, in the file's order, whatever the search filter shows. */
    const std::vector<DevicePortAssociation>& storedForwards() const { return m_storedForwards; }
    /** The daemon's last status answer; nothing while it is not known. */
    const std::optional<Json>& liveStates() const { return m_model.liveStates(); }

signals:
    /** The stored forwards were read again, or their live state changed. */
    void forwardsChanged();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildToolbar();
    QPushButton* addButton(QLayout& layout, const char* name, const QString& label, QWidget*& box);
    void showAssociations(const QString& filter);
    std::vector<std::string> checkedKeys() const;
    void grantedEdit();
    void grantedRemove();
    void grantedExport();
    void grantedImport();
    void sendForwards(const std::string& forwardsText);
    void onStatus(const std::string& statusText);
    /** The live states in the list, and what the forwards cannot reach in the status panel. */
    void showLiveStates(std::optional<Json> status);

    AppServices& m_services;
    CRVWindowController& m_windows;
    AdminGate* m_gate; // child
    AssociationsModel m_model;
    std::vector<DevicePortAssociation> m_storedForwards; // as last read, in the file's order
    std::optional<DevicePortAssociation> m_selectedForward;
    std::unique_ptr<DevicesLoader> loader;
    DevicesLoader::DeviceList devices; // the loader's last list; not shown here
    ForwardFileDialogs m_fileDialogs = ForwardFileDialogs::qtDialogs();
    bool m_polling = false;
    bool m_pollsWhileHidden = false;
    int m_unansweredStatusRequests = 0;

    // Views, owned through the parent chain.
    QLineEdit* searchInputView;
    QTableView* tableView;
    QLabel* noResultBox;
    QCheckBox* selectionBox;
    QPushButton* buttonAdd;
    QPushButton* buttonEdit;
    QPushButton* buttonRemove;
    QPushButton* buttonExport;
    QPushButton* buttonImport;
    QWidget* addNewBox;
    QWidget* editBox;
    QWidget* removeBox;
    QWidget* exportBox;
    QWidget* importBox;
};

} // namespace vantrel::app
