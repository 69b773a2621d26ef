#pragma once

#include <QApplication>

namespace vantrel::app {

/**
 * The Qt application; it sends the editing shortcuts (EditShortcuts.h) to the focused control itself. It is known
 * to the desktop by its desktop entry "vantrel" (the Wayland app id) and shows the application's icon.
 */
class App : public QApplication {
    Q_OBJECT

public:
    App(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    /** The look of the whole application: Lato, the colours, a visible focus ring. */
    void applyStyle();
};

} // namespace vantrel::app
