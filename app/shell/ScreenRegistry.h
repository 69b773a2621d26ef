#pragma once

#include "app/shell/AbstractViewController.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>

namespace vantrel::app {

/**
 * The screens the window can show, each built by its identifier (the screen's class name). The one registry of
 * the program is made by mainScreenRegistry (app/Screens.h); tests may make their own.
 */
class ScreenRegistry {
public:
    using Factory = std::function<std::unique_ptr<AbstractViewController>()>;

    /** Registers a factory for the identifier, replacing an earlier one. */
    void add(const QString& identifier, Factory factory);

    /** A new screen with the identifier as its object name; nothing (and a log line) for an unknown one. */
    std::unique_ptr<AbstractViewController> instantiate(const QString& identifier) const;

    QStringList identifiers() const;

private:
    std::map<QString, Factory> m_factories;
};

} // namespace vantrel::app
