/*
 * Passes the progress calls on to a ProgressHud made over this screen, and sizes the back button
 * that subclasses hand in.
 */
#include "app/shell/AbstractProgressViewController.h"

namespace vantrel::app {

AbstractProgressViewController::AbstractProgressViewController(QWidget* parent)
    : AbstractViewController(parent)
    , m_hud(new ProgressHud(*this))
{
}

void AbstractProgressViewController::setProgressVisible(bool visible, const QString& text, bool asUpdate)
{
    m_hud->setProgressVisible(visible, text, asUpdate);
}

void AbstractProgressViewController::setBackButton(QAbstractButton* button)
{
    // Held in a QPointer, so it reads null once the button is destroyed.
    backButton = button;
    button->setFixedSize(30, 30);
}

} // namespace vantrel::app
