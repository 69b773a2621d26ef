#pragma once

#include "app/shell/TrayMenuModel.h"

#include <QIcon>
#include <QMenu>
#include <QObject>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>

namespace vantrel::app {

struct AppServices;

/**
 * The application's icon in the desktop's tray: its picture says the overall state, its tooltip the summary, and
 * its menu lists each forward with its state (a submenu of the forward's open actions), then Open Vantrel and
 * Quit. Clicking the icon opens the window. GUI thread only.
 */
class TrayIcon : public QObject {
    Q_OBJECT

public:
    /** view: where the open actions tell what they could not do (the window). */
    TrayIcon(AppServices& services, QWidget& view, QObject* parent = nullptr);

    /** Shows model; the menu is rebuilt only when what it says changed, so an open menu stays open. */
    void show(const TrayMenuModel& model);

    /** The menu as shown now (for tests and screenshots). */
    QMenu& menu() { return m_menu; }
    QSystemTrayIcon& icon() { return m_icon; }

    /** The picture for a state: the application's icon with a dot in the state's colour. */
    static QIcon iconFor(TrayState state);

signals:
    void openRequested();
    void quitRequested();

private:
    void rebuildMenu(const TrayMenuModel& model);

    AppServices& m_services;
    QWidget& m_view;
    QMenu m_menu;
    QSystemTrayIcon m_icon;
    std::optional<TrayState> m_shownState;
    QStringList m_shownTexts; // what the menu says now: the summary and each forward's label and state
};

} // namespace vantrel::app
