/*
 * Shakes a widget by chaining short animations of its position: each finished move starts the next
 * with the direction flipped, and the last one starts the way back to the rest point. The rest
 * point is a dynamic property of the widget, set when a shake starts on a still view and cleared
 * after the way back. A new shake finds the running animation by its object name and stops it.
 */
#include "app/signin/Shake.h"

#include <QPropertyAnimation>
#include <QVariant>

namespace vantrel::app {
namespace {

constexpr const char* kShakeName = "vantrelShake";
constexpr const char* kRestPosition = "vantrelShakeRest"; // where the view stood before a running shake

QPropertyAnimation* moveTo(QWidget& view, QPoint target, std::chrono::milliseconds speed)
{
    auto* animation = new QPropertyAnimation(&view, "pos", &view); // owned by the view
    animation->setObjectName(kShakeName);
    animation->setDuration(static_cast<int>(speed.count()));
    animation->setEndValue(target);
    // deleteLater defers the deletion, so slots connected after this one, which start the next
    // move, still run.
    QObject::connect(animation, &QPropertyAnimation::finished, animation, &QObject::deleteLater);
    animation->start();
    return animation;
}

void returnToRest(QWidget& view, const ShakeStyle& style, std::function<void()> completion)
{
    const QPoint rest = view.property(kRestPosition).toPoint();
    QPropertyAnimation* back = moveTo(view, rest, style.speed);
    QObject::connect(back, &QPropertyAnimation::finished, &view, [&view, completion = std::move(completion)] {
        // Clearing the property lets the next shake record the view's position at that time as its
        // rest point.
        view.setProperty(kRestPosition, QVariant());
        if (completion) {
            completion();
        }
    });
}

// One move: by delta in direction from where the view is; then the next move, or the way back after the last.
void shakeStep(QWidget& view, int direction, int current, int times, const ShakeStyle& style,
               std::function<void()> completion)
{
    const QPoint target = view.pos() + QPoint(static_cast<int>(style.delta * direction), 0);
    QPropertyAnimation* move = moveTo(view, target, style.speed);
    QObject::connect(move, &QPropertyAnimation::finished, &view,
                     [&view, direction, current, times, style, completion = std::move(completion)]() mutable {
                         // With times 10 and delta 5 from x 100, current runs from 0 to 5: six
                         // moves to 105, 100, 105, 100, 105, 100, then the way back to 100.
                         if (current < times) {
                             shakeStep(view, -direction, current + 1, times - 1, style, std::move(completion));
                         } else {
                             returnToRest(view, style, std::move(completion));
                         }
                     });
}

} // namespace

void shake(QWidget& view, const ShakeStyle& style, std::function<void()> completion)
{
    // Only the animation currently in flight exists as a child; finished ones were deleted through
    // deleteLater.
    if (auto* running = view.findChild<QPropertyAnimation*>(kShakeName, Qt::FindDirectChildrenOnly)) {
        running->stop();
        delete running; // its follow-up goes with it
    }
    // A valid rest point means a shake was interrupted, so the view jumps back to the first
    // shake's rest point rather than recording a displaced one.
    if (const QVariant rest = view.property(kRestPosition); rest.isValid()) {
        view.move(rest.toPoint());
    } else {
        view.setProperty(kRestPosition, view.pos());
    }
    shakeStep(view, +1, 0, style.times, style, std::move(completion));
}

} // namespace vantrel::app
