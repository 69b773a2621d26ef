/*
 * Shows a warning message box over the screen's top-level window, window-modal and opened without
 * blocking, so showMissingInputAlert returns at once and the alert deletes itself when closed.
 */
#include "app/signin/MissingInputAlert.h"

#include "app/shell/Texts.h"

#include <QMessageBox>
#include <QPushButton>

namespace vantrel::app {

void showMissingInputAlert(QWidget& screen)
{
    auto* alert = new QMessageBox(QMessageBox::Warning, text("crv_login_title"), text("crv_enter_pass"),
                                  QMessageBox::Ok, screen.window());
    alert->setObjectName(QStringLiteral("missingInputAlert"));
    // Without this, each alert would stay alive as a hidden child of the window after it closes.
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    alert->button(QMessageBox::Ok)->setText(QStringLiteral("OK"));
    alert->open();
}

} // namespace vantrel::app
