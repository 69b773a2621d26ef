/*
 * Connects the window controller to the tray, the desktop notifications and a settings menu in the
 * panel's header. The constructor wires the panel's daemon and user signals, and the forwards list
 * (now, or when the controller makes it), to refresh. refresh builds a ForwardsSnapshot, redraws
 * the tray menu from it, and passes it together with what the window shows to ServingAlerts, whose
 * alerts go out as notifications. The menu's two actions store the tray choice in the desktop
 * preferences and switch the Autostart entry.
 */
#include "app/shell/DesktopShell.h"

#include "app/UI/Views/Alert.h"
#include "app/forwards/DevicesViewController.h"
#include "app/shell/AppServices.h"
#include "app/shell/CRVWindowController.h"
#include "app/shell/CorvaneWindow.h"
#include "app/shell/DesktopPreferences.h"
#include "app/shell/MainViewController.h"
#include "app/shell/Texts.h"
#include "app/shell/TrayIcon.h"

#include "core/store/ShellUserDefaults.h"

#include "platform/Log.h"

#include <QMenu>
#include <QToolButton>

namespace vantrel::app {

DesktopShell::DesktopShell(AppServices& services, CRVWindowController& windows, Tray tray,
                           std::unique_ptr<platform::DesktopNotifications> notifications, Autostart autostart,
                           ServingAlerts::Clock clock)
    : m_services(services)
    , m_windows(windows)
    , m_notifications(std::move(notifications))
    , m_autostartEntry(std::move(autostart))
    , m_alerts(std::move(clock))
{
    // The tray exists only when present; every later use checks m_tray.
    if (tray == Tray::present) {
        m_tray = std::make_unique<TrayIcon>(services, windows.window());
        connect(m_tray.get(), &TrayIcon::openRequested, this, &DesktopShell::openWindow);
        connect(m_tray.get(), &TrayIcon::quitRequested, this, [this] { m_windows.window().quitApplication(); });
        m_tray->icon().show();
    }
    addSettingsMenu();
    // Hiding on close needs a tray to open the window from again, so without one closing always
    // quits.
    m_windows.window().setKeepsRunningOnClose(
        [this] { return m_tray && m_services.desktop.keepsRunningInTray(); });

    MainViewController& panel = m_windows.mainViewController();
    connect(&panel, &MainViewController::daemonAnswersChanged, this, &DesktopShell::refresh);
    connect(&panel, &MainViewController::userChanged, this, &DesktopShell::refresh);
    connect(&m_windows, &CRVWindowController::devicesControllerMade, this, &DesktopShell::watchList);
    // The controller may have made the list before this shell existed; the signal alone would then
    // miss it.
    if (AbstractViewController* list = m_windows.devicesController()) {
        watchList(*list);
    }
    // Starts the tray menu and the alert state from the current state.
    refresh();
}

DesktopShell::~DesktopShell()
{
    // The window may outlive the shell; clearing the callback keeps it from calling into this
    // object.
    m_windows.window().setKeepsRunningOnClose({});
}

bool DesktopShell::startsHidden(bool startedAtLogin) const
{
    // Starts hidden only under the same conditions in which closing hides the window.
    return startedAtLogin && m_tray && m_services.desktop.keepsRunningInTray();
}

void DesktopShell::watchList(AbstractViewController& screen)
{
    // qobject_cast yields null for any screen that is not a DevicesViewController; nothing is
    // watched then and m_list is cleared.
    m_list = qobject_cast<DevicesViewController*>(&screen);
    if (!m_list) {
        return;
    }
    connect(m_list, &DevicesViewController::forwardsChanged, this, &DesktopShell::refresh);
    m_list->setPollsWhileHidden(true); // the tray and the notifications follow the forwards with the window closed
    refresh();
}

void DesktopShell::addSettingsMenu()
{
    auto* button = new QToolButton(&m_windows.mainViewController());
    button->setObjectName(QStringLiteral("desktopSettingsButton"));
    button->setText(text("crv_desktop_settings"));
    button->setAccessibleName(text("crv_desktop_settings"));
    button->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("desktopSettingsMenu"));
    button->setMenu(menu);

    m_keepInTray = menu->addAction(text("crv_desktop_keep_in_tray"));
    m_keepInTray->setObjectName(QStringLiteral("keepInTray"));
    m_keepInTray->setCheckable(true);
    m_keepInTray->setChecked(m_services.desktop.keepsRunningInTray());
    m_keepInTray->setEnabled(m_tray != nullptr); // without a tray, a closed window could not be opened again
    connect(m_keepInTray, &QAction::toggled, this, [this](bool keep) {
        // A failure is only logged; the check mark stays as the user set it.
        if (const std::error_code error = m_services.desktop.setKeepsRunningInTray(keep)) {
            logFormat("could not store the tray choice: {}", error.message());
        }
    });

    m_autostart = menu->addAction(text("crv_desktop_autostart"));
    m_autostart->setObjectName(QStringLiteral("autostart"));
    m_autostart->setCheckable(true);
    m_autostart->setChecked(m_autostartEntry.isOn());
    connect(m_autostart, &QAction::toggled, this, [this](bool on) {
        if (const std::error_code error = m_autostartEntry.setOn(on)) {
            const std::string why = m_autostartEntry.entryFile().string() + ": " + error.message();
            logFormat("could not change {}", why);
            // Blocks toggled while the mark is restored, so setOn is not called again.
            const QSignalBlocker unchanged(m_autostart);
            // Reads the file's real state: if creating the folder failed, isOn is false and the
            // box is unchecked again.
            m_autostart->setChecked(m_autostartEntry.isOn());
            showAlert(m_windows.window(), text("crv_desktop_autostart_failed").arg(QString::fromStdString(why)));
        }
    });
    m_windows.mainViewController().addHeaderControl(*button);
}

void DesktopShell::openWindow()
{
    CorvaneWindow& window = m_windows.window();
    window.show();
    window.raise();
    window.activateWindow();
}

ServingAlerts::Shown DesktopShell::shownInWindow() const
{
    // Both need the window visible and active; the forwards count as shown only while the list is
    // the current screen.
    const bool active = m_windows.window().isVisible() && m_windows.window().isActiveWindow();
    return {.daemonState = active,
            .forwards = active && m_list && m_windows.currentController() == m_list.data()};
}

void DesktopShell::refresh()
{
    const std::optional<std::string> token = m_services.preferences.getAuthToken();
    // An empty token counts as signed out.
    m_snapshot.signedIn = token && !token->empty();
    m_snapshot.daemonAnswers = m_windows.mainViewController().daemonAnswers();
    // Before the list exists, the snapshot has no forwards and no live status.
    m_snapshot.forwards = m_list ? m_list->storedForwards() : std::vector<DevicePortAssociation>{};
    m_snapshot.status = m_list ? m_list->liveStates() : std::nullopt;
    if (m_tray) {
        m_tray->show(TrayMenuModel::of(m_snapshot));
    }
    // Only the alerts that observe returns for this snapshot become notifications.
    for (const ServingAlerts::Alert& alert : m_alerts.observe(m_snapshot, shownInWindow())) {
        m_notifications->show(alert.summary.toStdString(), alert.body.toStdString());
    }
}

} // namespace vantrel::app
