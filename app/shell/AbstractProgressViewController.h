#pragma once

#include "app/UI/Views/ProgressHud.h"
#include "app/shell/AbstractViewController.h"

#include <QAbstractButton>
#include <QPointer>

namespace vantrel::app {

/** The base of the screens that wait for the service: a progress overlay over the whole screen. */
class AbstractProgressViewController : public AbstractViewController {
    Q_OBJECT

public:
    explicit AbstractProgressViewController(QWidget* parent = nullptr);

    /** Shows, re-labels or hides the progress overlay (see ProgressHud). */
    void setProgressVisible(bool visible, const QString& text, bool asUpdate);

    ProgressHud& progressHud() { return *m_hud; }

    /** The screen's input area and back button, for subclasses that have them; not owned. */
    QPointer<QWidget> inputsView;
    QPointer<QAbstractButton> backButton;

protected:
    /** Gives the back button its fixed 30 by 30 size, keeping its place. Subclasses call it once they made it. */
    void setBackButton(QAbstractButton* button);

private:
    ProgressHud* m_hud; // child of this screen
};

} // namespace vantrel::app
