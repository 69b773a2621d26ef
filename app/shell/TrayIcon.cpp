/*
 * Draws the tray picture as the window icon with a dot in the overall state's colour, and keeps
 * the tooltip and menu in step with each TrayMenuModel passed to show. show compares the new model
 * with the state and texts it last applied, so the icon is redrawn only on a change of state and
 * the menu is rebuilt only when one of its texts changed. Each forward's submenu is refilled from
 * addOpenActions every time it opens. Clicks on the icon and the menu's Open and Quit items come
 * out as the openRequested and quitRequested signals.
 */
#include "app/shell/TrayIcon.h"

#include "app/forwards/OpenActionMenu.h"
#include "app/shell/Texts.h"

#include <QApplication>
#include <QPainter>

namespace vantrel::app {
namespace {

constexpr int kIconSize = 64;

// signedOut, and any value outside the switch, reaches the return after it.
QColor colourOf(TrayState state)
{
    switch (state) {
    case TrayState::allServing:
        return QColor(0x2e, 0x9d, 0x5b);
    case TrayState::someNotServing:
        return QColor(0xe0, 0x9a, 0x00);
    case TrayState::daemonSilent:
        return QColor(0xcf, 0x3b, 0x3b);
    case TrayState::signedOut:
        break;
    }
    return QColor(0x8a, 0x8a, 0x8a);
}

// Lists every text the menu shows, in menu order: the summary, then each forward's label and
// state. The serving flag and the forward record are not part of it.
QStringList textsOf(const TrayMenuModel& model)
{
    QStringList texts{model.summary};
    for (const TrayForward& entry : model.forwards) {
        texts << entry.label << entry.state;
    }
    return texts;
}

} // namespace

TrayIcon::TrayIcon(AppServices& services, QWidget& view, QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_view(view)
{
    m_menu.setObjectName(QStringLiteral("trayMenu"));
    m_icon.setContextMenu(&m_menu);
    m_icon.setIcon(iconFor(TrayState::signedOut)); // until the first model
    // Only a single click (Trigger) or a DoubleClick opens the window; other activation reasons,
    // such as Context, emit nothing.
    connect(&m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) {
            emit openRequested();
        }
    });
}

QIcon TrayIcon::iconFor(TrayState state)
{
    QPixmap picture(kIconSize, kIconSize);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon application = QApplication::windowIcon();
    // With no window icon set, the picture is the dot alone on a transparent square.
    if (!application.isNull()) {
        application.paint(&painter, picture.rect());
    }
    // With kIconSize 64: dot = 28, outline width 4, and the circle's box runs from 34 to 62 on
    // both axes. The 2-pixel inset keeps half of the outline inside the picture.
    const int dot = kIconSize * 7 / 16;
    painter.setPen(QPen(Qt::white, kIconSize / 16.0));
    painter.setBrush(colourOf(state));
    painter.drawEllipse(QRectF(kIconSize - dot - 2, kIconSize - dot - 2, dot, dot));
    return QIcon(picture);
}

void TrayIcon::show(const TrayMenuModel& model)
{
    // m_shownState is empty before the first call, so the first model always sets the icon, even
    // when it is signedOut like the constructor's.
    if (m_shownState != model.state) {
        m_shownState = model.state;
        m_icon.setIcon(iconFor(model.state));
    }
    m_icon.setToolTip(model.summary);
    // Rebuilding clears the menu. Skipping it when no text changed keeps a menu the user has open
    // from being torn down.
    if (const QStringList texts = textsOf(model); texts != m_shownTexts) {
        m_shownTexts = texts;
        rebuildMenu(model);
    }
}

void TrayIcon::rebuildMenu(const TrayMenuModel& model)
{
    m_menu.clear();
    QAction* summary = m_menu.addAction(model.summary);
    // Disabled, so the summary reads as a heading and does nothing when clicked.
    summary->setEnabled(false);
    // Without forwards the summary goes straight to the single separator before Open, so two
    // separators never stand together.
    if (!model.forwards.empty()) {
        m_menu.addSeparator();
    }
    for (const TrayForward& entry : model.forwards) {
        auto* forwardMenu = new QMenu(entry.label + QStringLiteral(" — ") + entry.state, &m_menu);
        forwardMenu->setObjectName(QStringLiteral("trayForward"));
        // The forward's own dot uses the all-serving or the some-not-serving picture.
        forwardMenu->setIcon(iconFor(entry.serving ? TrayState::allServing : TrayState::someNotServing));
        // Filled as it opens, so a web port marked since shows its browser action.
        connect(forwardMenu, &QMenu::aboutToShow, forwardMenu, [this, forwardMenu, forward = entry.forward] {
            forwardMenu->clear();
            addOpenActions(*forwardMenu, forward, m_services, m_view);
        });
        // Each forward's submenu has m_menu as its parent.
        m_menu.addMenu(forwardMenu);
    }
    m_menu.addSeparator();
    QAction* open = m_menu.addAction(text("crv_tray_open"));
    open->setObjectName(QStringLiteral("trayOpen"));
    // Signal to signal: the action's trigger re-emits openRequested.
    connect(open, &QAction::triggered, this, &TrayIcon::openRequested);
    QAction* quit = m_menu.addAction(text("crv_action_quit"));
    quit->setObjectName(QStringLiteral("trayQuit"));
    connect(quit, &QAction::triggered, this, &TrayIcon::quitRequested);
}

} // namespace vantrel::app
