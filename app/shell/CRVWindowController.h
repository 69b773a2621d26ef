#pragma once

#include "app/shell/AbstractViewController.h"
#include "app/shell/ScreenRegistry.h"

#include <QObject>
#include <QPointer>

#include <memory>

namespace vantrel::app {

class AppDelegate;
class CorvaneWindow;
class MainViewController;
struct AppServices;

/**
 * Owns the single window, whose content is the status panel, and shows one screen at a time in the panel's
 * screen area. The forwards list is made once and kept, so its search text survives a visit to the editor;
 * every other screen is dropped when another replaces it. GUI thread only.
 */
class CRVWindowController : public QObject {
    Q_OBJECT

public:
    CRVWindowController(ScreenRegistry registry, AppServices& services, AppDelegate& app);
    ~CRVWindowController() override;

    /** The window controller of the running application (nullptr before it is made). */
    static CRVWindowController* getInstance();

    /** Builds and shows the named screen; returns it (nullptr for an unknown name). */
    AbstractViewController* goToControllerWithName(const QString& identifier);
    /** Builds the named screen without showing it, for a caller that hands it data first. */
    std::unique_ptr<AbstractViewController> instantiateControllerNamed(const QString& identifier) const;
    /** Replaces the shown screen with this one (nothing for none); returns it. */
    AbstractViewController* goToController(std::unique_ptr<AbstractViewController> screen);
    /** Shows the forwards list, made on the first call and the same instance afterwards. */
    AbstractViewController* goToDefaultController();
    /** Called after a sign-out; nothing to do in this frame. */
    void signOutCleanup() {}

    /** The screen shown now, or nullptr. */
    AbstractViewController* currentController() const;
    /** The kept forwards list, once made (devicesController). */
    AbstractViewController* devicesController() const { return m_devicesController; }

    CorvaneWindow& window() const { return *m_window; }
    MainViewController& mainViewController() const { return *m_mainViewController; }

signals:
    /** The forwards list was made (once). */
    void devicesControllerMade(AbstractViewController& screen);

private:
    void show(AbstractViewController& screen);

    ScreenRegistry m_registry;
    std::unique_ptr<CorvaneWindow> m_window;
    MainViewController* m_mainViewController;         // the window's content, owned by it
    QPointer<AbstractViewController> m_devicesController; // lives in the panel's screen area, owned by it
};

} // namespace vantrel::app
