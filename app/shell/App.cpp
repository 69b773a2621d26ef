#include "app/shell/App.h"

#include "app/shell/EditShortcuts.h"

#include <QFile>
#include <QFont>
#include <QIcon>
#include <QKeyEvent>
#include <QStyleFactory>

namespace vantrel::app {

namespace {

// The application's desktop entry, "vantrel.desktop": it names the icon too. On Wayland it is the window's app id.
constexpr const char* kDesktopEntry = "vantrel";

QIcon applicationIcon()
{
    // The installed icon theme's picture, or the one compiled in at every size the theme has.
    QIcon compiledIn;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256, 512}) {
        compiledIn.addFile(QStringLiteral(":/icons/%1x%1/vantrel.png").arg(size), QSize(size, size));
    }
    return QIcon::fromTheme(QString::fromLatin1(kDesktopEntry), compiledIn);
}

} // namespace

App::App(int& argc, char** argv)
    : QApplication(argc, argv)
{
    setDesktopFileName(QString::fromLatin1(kDesktopEntry));
    setWindowIcon(applicationIcon());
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
