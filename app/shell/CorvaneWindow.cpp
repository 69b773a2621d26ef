/*
 * Builds the main window with its title, minimum size and an application-wide Ctrl+Q action, and
 * decides at each close whether to hide the window or end the application.
 */
#include "app/shell/CorvaneWindow.h"

#include "app/shell/Texts.h"

#include "platform/Log.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QResizeEvent>

namespace vantrel::app {

CorvaneWindow::CorvaneWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(text("crv_window_title"));
    setMinimumSize(kMinimumSize);
    auto* quit = new QAction(text("crv_action_quit"), this);
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // The shortcut works while any window of the application is active, not only this one.
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, &CorvaneWindow::quitApplication);
    addAction(quit);
}

void CorvaneWindow::quitApplication()
{
    // Set before close() so closeEvent skips the keep-running question; it is never reset, as the
    // application then quits.
    m_quitting = true;
    close();
}

void CorvaneWindow::closeEvent(QCloseEvent* event)
{
    // Hides only when not quitting, a callback is set, and it answers true; an unset callback
    // means closing quits.
    if (!m_quitting && m_keepsRunning && m_keepsRunning()) {
        event->ignore();
        hide();
        return;
    }
    event->accept();
    QCoreApplication::quit();
}

void CorvaneWindow::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    logFormat("windows size:{:f}/{:f}", static_cast<double>(event->size().width()),
              static_cast<double>(event->size().height()));
}

} // namespace vantrel::app
