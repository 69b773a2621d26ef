#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>

namespace vantrel::app {

/**
 * The content of a screen that is not built yet: its title and a sentence saying so, in a card centred in the
 * screen area. Placed inside the screen it stands for.
 */
class PlaceholderScreen : public QWidget {
    Q_OBJECT

public:
    PlaceholderScreen(const QString& title, const QString& explanation, QWidget* parent);
};

} // namespace vantrel::app
