#include "app/shell/ScreenRegistry.h"

#include "app/forwards/DevicesViewController.h"
#include "app/forwards/PortEditViewController.h"
#include "app/screens/PlaceholderScreen.h"
#include "app/shell/AbstractProgressViewController.h"
#include "app/shell/AppDelegate.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/Texts.h"

#include "platform/Log.h"

#include <QVBoxLayout>

namespace vantrel::app {
namespace {

// A screen of the given base whose content says that the real screen is still to come.
template <class Base>
ScreenRegistry::Factory placeholder(const char* titleKey, const char* explanationKey)
{
    return [titleKey, explanationKey]() -> std::unique_ptr<AbstractViewController> {
        auto screen = std::make_unique<Base>();
        auto* layout = new QVBoxLayout(screen.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new PlaceholderScreen(text(titleKey), text(explanationKey), screen.get()));
        return screen;
    };
}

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
    using Progress = AbstractProgressViewController;
    using Plain = AbstractViewController;
    ScreenRegistry registry;
    registry.add(kLoginEmail, placeholder<Progress>("crv_placeholder_login_email", "crv_placeholder_sign_in"));
    registry.add(kLoginPassword, placeholder<Progress>("crv_placeholder_login_password", "crv_placeholder_sign_in"));
    registry.add(kLoginAuthy, placeholder<Progress>("crv_placeholder_login_authy", "crv_placeholder_sign_in"));
    registry.add(kLoginForgot, placeholder<Progress>("crv_placeholder_login_forgot", "crv_placeholder_sign_in"));
    registry.add(kLoginForgotDone,
                 placeholder<Progress>("crv_placeholder_login_forgot_done", "crv_placeholder_sign_in"));
    registry.add(kKeychainSelection, placeholder<Plain>("crv_placeholder_keychain", "crv_placeholder_sign_in"));
    registry.add(kDevices, withApplication<DevicesViewController>());
    registry.add(kPortEdit, withApplication<PortEditViewController>());
    return registry;
}

} // namespace vantrel::app
