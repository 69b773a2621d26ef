/*
 * Turns an arc round a faint ring: a looping 0 to 360 animation over one second stores the angle
 * and repaints, and runs only between show and hide.
 */
#include "app/UI/Views/SpinnerView.h"

#include "app/shell/Texts.h"

#include <QPainter>

namespace vantrel::app {

SpinnerView::SpinnerView(QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(text("crv_progress_working"));
    m_turn.setStartValue(0);
    m_turn.setEndValue(360);
    m_turn.setDuration(1000);
    // -1 loops until stopped.
    m_turn.setLoopCount(-1);
    connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_angle = value.toInt();
        update();
    });
}

void SpinnerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const int side = std::min(width(), height()) - 6;
    const QRectF circle((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    painter.setPen(QPen(QColor(255, 255, 255, 60), 4));
    painter.drawEllipse(circle);
    painter.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, anticlockwise, so the negated angle turns
    // the 100-degree arc clockwise.
    painter.drawArc(circle, -m_angle * 16, 100 * 16);
}

void SpinnerView::showEvent(QShowEvent*)
{
    m_turn.start();
}

void SpinnerView::hideEvent(QHideEvent*)
{
    m_turn.stop();
}

} // namespace vantrel::app
