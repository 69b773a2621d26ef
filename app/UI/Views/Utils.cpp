/*
 * Builds escaped link markup and runs the typing animation on a view's geometry. The rest geometry
 * is stored on the view as a dynamic property on the first call and reused after, so start and end
 * values come from it rather than from a geometry already shrunk mid-animation.
 */
#include "app/UI/Views/Utils.h"

#include <QPropertyAnimation>

namespace vantrel::app {
namespace {

constexpr const char* kAnimationName = "startTyping";
constexpr const char* kRestGeometry = "startTypingRestGeometry";
constexpr double kTypingScale = 0.7;
constexpr int kLift = 50;
constexpr int kShift = 2;

QRect typingGeometry(const QRect& rest)
{
    const int width = static_cast<int>(rest.width() * kTypingScale);
    const int height = static_cast<int>(rest.height() * kTypingScale);
    // For a rest rect at 100,200 sized 300x100: size 210x70, placed at x 102, y 200+100-70-50 =
    // 180, so the bottom sits 50 above the rest bottom.
    return QRect(rest.x() + kShift, rest.y() + rest.height() - height - kLift, width, height);
}

} // namespace

QString Utils::hyperlinkFromString(const QString& linkText, const QUrl& address)
{
    return QStringLiteral("<a href=\"%1\" style=\"color: #0b63ce; text-decoration: underline;\">%2</a>")
        .arg(address.toString(QUrl::FullyEncoded).toHtmlEscaped(), linkText.toHtmlEscaped());
}

void Utils::animateStartTyping(bool start, QWidget& view)
{
    // Stops the running one first, so two animations never write the geometry at once.
    if (auto* running = view.findChild<QPropertyAnimation*>(kAnimationName, Qt::FindDirectChildrenOnly)) {
        running->stop();
        delete running;
    }
    QVariant rest = view.property(kRestGeometry);
    if (!rest.isValid()) {
        rest = view.geometry();
        view.setProperty(kRestGeometry, rest);
    }
    const QRect full = rest.toRect();
    auto* animation = new QPropertyAnimation(&view, "geometry", &view); // owned by the view
    animation->setObjectName(kAnimationName);
    animation->setDuration(static_cast<int>(kStartTypingDuration.count()));
    animation->setStartValue(start ? full : typingGeometry(full));
    animation->setEndValue(start ? typingGeometry(full) : full);
    animation->start();
}

} // namespace vantrel::app
