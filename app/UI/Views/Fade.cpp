/*
 * Keeps a view's opacity in one QGraphicsOpacityEffect made on first use, and runs at most one
 * named opacity animation under that effect. Both setters first stop and delete the fade found by
 * its object name, so an instant set or a new fade replaces the old one instead of competing with
 * it for the property.
 */
#include "app/UI/Views/Fade.h"

#include <QGraphicsOpacityEffect>

namespace vantrel::app {
namespace {

constexpr const char* kFadeName = "vantrelFade";

QGraphicsOpacityEffect& effectOf(QWidget& view)
{
    if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.graphicsEffect())) {
        return *effect;
    }
    // Made only while the view has no opacity effect; later calls find this one through
    // graphicsEffect.
    auto* effect = new QGraphicsOpacityEffect(&view); // the view takes ownership
    effect->setOpacity(1.0);
    view.setGraphicsEffect(effect);
    return *effect;
}

void stopFade(QGraphicsOpacityEffect& effect)
{
    if (auto* running = effect.findChild<QPropertyAnimation*>(kFadeName, Qt::FindDirectChildrenOnly)) {
        running->stop();
        delete running;
    }
}

} // namespace

double opacityOf(QWidget& view)
{
    return effectOf(view).opacity();
}

void setOpacity(QWidget& view, double opacity)
{
    QGraphicsOpacityEffect& effect = effectOf(view);
    stopFade(effect);
    effect.setOpacity(opacity);
}

QPropertyAnimation* fadeTo(QWidget& view, double opacity, std::chrono::milliseconds duration)
{
    QGraphicsOpacityEffect& effect = effectOf(view);
    stopFade(effect);
    auto* animation = new QPropertyAnimation(&effect, "opacity", &effect); // owned by the effect, so by the view
    animation->setObjectName(kFadeName);
    animation->setDuration(static_cast<int>(duration.count()));
    animation->setEndValue(opacity);
    // Removes itself once finished, so ended fades do not pile up under the effect.
    QObject::connect(animation, &QPropertyAnimation::finished, animation, &QObject::deleteLater);
    animation->start();
    return animation;
}

} // namespace vantrel::app
