#include "app/shell/ScreenRegistry.h"

#include "app/forwards/DevicesViewController.h"
#include "app/forwards/PortEditViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ScreenIds.h"
#include "app/signin/SignInScreens.h"

#include "platform/Log.h"

namespace vantrel::app {
namespace {

// A screen built over the running application's services and window controller.
template <class Screen>
ScreenRegistry::Factory withApplication()
{
    return []() -> std::unique_ptr<AbstractViewController> {
        AppDelegate& application = *AppDelegate::sharedApp();
        return std::make_unique<Screen>(application.services(), application.windowController());
    };
}

} // namespace

void ScreenRegistry::add(const QString& identifier, Factory factory)
{
    m_factories[identifier] = std::move(factory);
}

std::unique_ptr<AbstractViewController> ScreenRegistry::instantiate(const QString& identifier) const
{
    const auto found = m_factories.find(identifier);
    if (found == m_factories.end()) {
        logFormat("no screen named {}", identifier.toStdString());
        return nullptr;
    }
    std::unique_ptr<AbstractViewController> screen = found->second();
    screen->setObjectName(identifier);
    return screen;
}

QStringList ScreenRegistry::identifiers() const
{
    QStringList names;
    for (const auto& [identifier, factory] : m_factories) {
        names.append(identifier);
    }
    return names;
}

ScreenRegistry ScreenRegistry::mainRegistry()
{
    using namespace screens;
    ScreenRegistry registry;
    addSignInScreens(registry);
    registry.add(kDevices, withApplication<DevicesViewController>());
    registry.add(kPortEdit, withApplication<PortEditViewController>());
    return registry;
}

} // namespace vantrel::app
