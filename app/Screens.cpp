/*
 * Builds the main screen registry: the sign-in screens plus the devices and port-edit screens.
 * Each is registered as a factory that constructs its controller from the running application's
 * services and window controller.
 */
#include "app/Screens.h"

#include "app/forwards/DevicesViewController.h"
#include "app/forwards/PortEditViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ScreenIds.h"
#include "app/signin/SignInScreens.h"

namespace vantrel::app {
namespace {

// A screen built over the running application's services and window controller.
template <class Screen>
ScreenRegistry::Factory withApplication()
{
    return []() -> std::unique_ptr<AbstractViewController> {
        // The application is looked up each time a screen is built, not when the registry is made.
        AppDelegate& application = *AppDelegate::sharedApp();
        return std::make_unique<Screen>(application.services(), application.windowController());
    };
}

} // namespace

ScreenRegistry mainScreenRegistry()
{
    using namespace screens;
    ScreenRegistry registry;
    addSignInScreens(registry);
    registry.add(kDevices, withApplication<DevicesViewController>());
    registry.add(kPortEdit, withApplication<PortEditViewController>());
    return registry;
}

} // namespace vantrel::app
