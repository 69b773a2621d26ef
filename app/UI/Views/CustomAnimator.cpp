/*
 * Presents a view over another through Fade: it becomes a child covering the whole of presenting,
 * with the backdrop colour filling its background, and fades in; dismissal fades it out and only
 * then detaches and deletes it.
 */
#include "app/UI/Views/CustomAnimator.h"

#include "app/UI/Views/Fade.h"

namespace vantrel::app {

void CustomAnimator::animatePresentationOfViewController(QWidget& presented, QWidget& presenting)
{
    presented.setParent(&presenting);
    presented.setGeometry(presenting.rect());
    QPalette palette = presented.palette();
    palette.setColor(QPalette::Window, backdropColor());
    presented.setPalette(palette);
    presented.setAutoFillBackground(true);
    // Zero before show, so no frame appears at full opacity before the fade.
    setOpacity(presented, 0);
    presented.show();
    presented.raise();
    presented.setFocus(Qt::PopupFocusReason);
    fadeTo(presented, 1, kFadeDuration);
}

void CustomAnimator::animateDismissalOfViewController(QWidget& presented)
{
    QPropertyAnimation* fade = fadeTo(presented, 0, kFadeDuration);
    QObject::connect(fade, &QPropertyAnimation::finished, &presented, [&presented] {
        presented.hide();
        presented.setParent(nullptr);
        presented.deleteLater();
    });
}

} // namespace vantrel::app
