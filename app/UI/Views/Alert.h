#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

#include <functional>

namespace vantrel::app {

/** The object name of an alert, for whoever needs to find the one shown. */
inline constexpr const char* kAlertName = "alert";

/**
 * Shows a message over the window the view is in: no title, the text, the single button "Ok". Window-modal
 * and not blocking: the call returns at once and the alert deletes itself when closed.
 */
QMessageBox* showAlert(QWidget& view, const QString& message);

/**
 * Asks the question over the view's window with the buttons "OK" and "Cancel" (Cancel the default); confirmed
 * runs only on "OK". Not blocking, like showAlert.
 */
QMessageBox* askConfirmation(QWidget& view, const QString& objectName, const QString& question,
                             std::function<void()> confirmed);

} // namespace vantrel::app
