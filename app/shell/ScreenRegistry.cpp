#include "app/shell/ScreenRegistry.h"

#include "app/screens/PlaceholderScreen.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/Texts.h"
#include "app/signin/SignInScreens.h"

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
    using Plain = AbstractViewController;
    ScreenRegistry registry;
    addSignInScreens(registry);
    registry.add(kDevices, placeholder<Plain>("crv_placeholder_devices", "crv_placeholder_forwards"));
    registry.add(kPortEdit, placeholder<Plain>("crv_placeholder_port_edit", "crv_placeholder_forwards"));
    return registry;
}

} // namespace vantrel::app
