#pragma once

#include "app/shell/Autostart.h"
#include "app/shell/ForwardsSnapshot.h"
#include "app/shell/ServingAlerts.h"

#include "platform/DesktopNotifications.h"

#include <QAction>
#include <QObject>
#include <QPointer>

#include <memory>

namespace vantrel::app {

class AbstractViewController;
class CRVWindowController;
class DevicesViewController;
class TrayIcon;
struct AppServices;

/**
 * The application on the Linux desktop, beside its window: the tray icon and its menu, notifications of forwards
 * that stop or start being served and of a daemon that stops answering, the choice to keep running in the tray
 * when the window closes and to start at login (a menu in the window's header). Fed by what the window already
 * knows: the forwards list's live state and the status panel's daemon and user lines. Without a tray on the
 * desktop everything but the tray works, and closing the window still quits. GUI thread only.
 */
class DesktopShell : public QObject {
    Q_OBJECT

public:
    /** Whether the desktop shows a tray; the program asks the platform, tests choose. */
    enum class Tray { absent, present };

    DesktopShell(AppServices& services, CRVWindowController& windows, Tray tray,
                 std::unique_ptr<platform::DesktopNotifications> notifications, Autostart autostart,
                 ServingAlerts::Clock clock);
    ~DesktopShell() override;

    /** Whether the window is to stay hidden at start: started at login while the application lives in the tray. */
    bool startsHidden(bool startedAtLogin) const;

    /** The tray icon, when the desktop has a tray. */
    TrayIcon* trayIcon() const { return m_tray.get(); }
    /** The header's menu of desktop settings (keep running in the tray, start at login). */
    QAction& keepInTrayAction() { return *m_keepInTray; }
    QAction& autostartAction() { return *m_autostart; }

    /** Rereads the window's state and tells the tray and the notifications. */
    void refresh();

private:
    void watchList(AbstractViewController& screen);
    void addSettingsMenu();
    void openWindow();
    ServingAlerts::Shown shownInWindow() const;

    AppServices& m_services;
    CRVWindowController& m_windows;
    std::unique_ptr<platform::DesktopNotifications> m_notifications;
    Autostart m_autostartEntry;
    ServingAlerts m_alerts;
    std::unique_ptr<TrayIcon> m_tray; // nothing without a tray
    QPointer<DevicesViewController> m_list; // the window's forwards list, once made
    ForwardsSnapshot m_snapshot;
    QAction* m_keepInTray; // owned by the settings menu
    QAction* m_autostart;  // owned by the settings menu
};

} // namespace vantrel::app
