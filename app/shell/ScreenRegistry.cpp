/*
 * Maps screen identifiers to factories and builds a new screen from one on request, naming it
 * after its identifier.
 */
#include "app/shell/ScreenRegistry.h"

#include "platform/Log.h"

namespace vantrel::app {

void ScreenRegistry::add(const QString& identifier, Factory factory)
{
    // Assigning replaces any earlier factory, so the last registration for an identifier wins.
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
    // std::map keeps its keys sorted, so the identifiers come out in QString order, not in the
    // order they were registered.
    for (const auto& [identifier, factory] : m_factories) {
        names.append(identifier);
    }
    return names;
}

} // namespace vantrel::app
