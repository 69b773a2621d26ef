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
    quit->setShortcutContext(Qt::ApplicationShortcut);
    connect(quit, &QAction::triggered, this, &QWidget::close);
    addAction(quit);
}

void CorvaneWindow::closeEvent(QCloseEvent* event)
{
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
