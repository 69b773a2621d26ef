#include "app/shell/App.h"

#include "app/shell/EditShortcuts.h"

#include <QFile>
#include <QFont>
#include <QKeyEvent>
#include <QStyleFactory>

namespace vantrel::app {

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool App::notify(QObject* receiver, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (const std::optional<EditAction> action = editActionFor(key->modifiers(), key->key())) {
            // The focused control; the receiver itself when no window is active (events sent to a control directly).
            QWidget* target = focusWidget() ? focusWidget() : qobject_cast<QWidget*>(receiver);
            if (sendEditAction(*action, target)) {
                return true;
            }
        }
    }
    return QApplication::notify(receiver, event);
}

void App::applyStyle()
{
    setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); // the same look on every desktop
    QFont font(QStringLiteral("Lato"));
    font.setPointSize(11);
    setFont(font);
    QFile style(QStringLiteral(":/style/vantrel.qss"));
    if (style.open(QIODevice::ReadOnly)) {
        setStyleSheet(QString::fromUtf8(style.readAll()));
    }
}

} // namespace vantrel::app
