/*
 * Owns the window and its status panel, and switches screens inside the panel's container, whose
 * layout this code treats as a QStackedLayout. Named screens are built by the registry.
 * goToController gives up ownership to the container, and show then deletes every other direct
 * child screen except the kept devices list. g_instance lets getInstance reach the last controller
 * made; the destructor clears it only if it still points here.
 */
#include "app/shell/CRVWindowController.h"

#include "app/shell/CorvaneWindow.h"
#include "app/shell/MainViewController.h"
#include "app/shell/ScreenIds.h"

#include "platform/Log.h"

#include <QStackedLayout>

namespace vantrel::app {
namespace {

CRVWindowController* g_instance = nullptr; // the running application's controller; GUI thread only

} // namespace

// m_window is declared, and so built, before m_mainViewController, which is parented to it.
CRVWindowController::CRVWindowController(ScreenRegistry registry, AppServices& services, AppDelegate& app)
    : m_registry(std::move(registry))
    , m_window(std::make_unique<CorvaneWindow>())
    , m_mainViewController(new MainViewController(services, app, *this, m_window.get()))
{
    m_window->setCentralWidget(m_mainViewController);
    g_instance = this;
}

CRVWindowController::~CRVWindowController()
{
    // A later controller may have replaced the global already; only clear it if it is still this
    // one.
    if (g_instance == this) {
        g_instance = nullptr;
    }
}

CRVWindowController* CRVWindowController::getInstance()
{
    return g_instance;
}

AbstractViewController* CRVWindowController::goToControllerWithName(const QString& identifier)
{
    return goToController(instantiateControllerNamed(identifier));
}

std::unique_ptr<AbstractViewController> CRVWindowController::instantiateControllerNamed(const QString& identifier) const
{
    return m_registry.instantiate(identifier);
}

AbstractViewController* CRVWindowController::goToController(std::unique_ptr<AbstractViewController> screen)
{
    // An unknown name yields no screen: the current screen stays and nothing is returned.
    if (!screen) {
        return nullptr;
    }
    AbstractViewController* shown = screen.release(); // the screen area owns it from here on
    show(*shown);
    return shown;
}

AbstractViewController* CRVWindowController::goToDefaultController()
{
    if (!m_devicesController) {
        // Once released, only the QPointer tracks it; show adds it to the stack, whose container
        // then owns it, and show never deletes it.
        m_devicesController = instantiateControllerNamed(screens::kDevices).release(); // kept by the screen area
        emit devicesControllerMade(*m_devicesController);
    }
    show(*m_devicesController);
    return m_devicesController;
}

AbstractViewController* CRVWindowController::currentController() const
{
    // Like show, this assumes the container's layout is a QStackedLayout.
    auto* stack = static_cast<QStackedLayout*>(m_mainViewController->container().layout());
    return qobject_cast<AbstractViewController*>(stack->currentWidget());
}

void CRVWindowController::show(AbstractViewController& screen)
{
    QWidget& container = m_mainViewController->container();
    auto* stack = static_cast<QStackedLayout*>(container.layout());
    // Direct children only, so the screens in the stack are visited and widgets nested inside them
    // are not.
    for (auto* child : container.findChildren<AbstractViewController*>(Qt::FindDirectChildrenOnly)) {
        if (child != &screen && child != m_devicesController) {
            stack->removeWidget(child);
            child->hide();
            child->deleteLater(); // a screen may be replaced from its own handler
        }
    }
    // The kept list stays in the stack between visits and must not be added twice.
    if (stack->indexOf(&screen) < 0) {
        stack->addWidget(&screen);
    }
    stack->setCurrentWidget(&screen);
    logFormat("screen: {}", screen.identifier().toStdString());
    screen.setFocus(Qt::OtherFocusReason);
}

} // namespace vantrel::app
