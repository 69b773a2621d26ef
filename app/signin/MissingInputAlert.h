#pragma once

#include <QWidget>

namespace vantrel::app {

/** Tells the user, in a warning sheet on the window of screen, that the e-mail or the password is missing. */
void showMissingInputAlert(QWidget& screen);

} // namespace vantrel::app
