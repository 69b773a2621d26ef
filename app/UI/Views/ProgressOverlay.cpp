/*
 * Paints the progress overlay and lays out a spinner above a caption, centred between two
 * stretches. The caption's opacity lives in the alpha of its white text colour. A rounded card is
 * drawn behind them, sized from the caption's size hint.
 */
#include "app/UI/Views/ProgressOverlay.h"

#include "app/UI/Views/SpinnerView.h"

#include <QPainter>
#include <QVBoxLayout>

namespace vantrel::app {

ProgressOverlay::ProgressOverlay(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this))
{
    setObjectName(QStringLiteral("progressOverlay"));
    m_label->setObjectName(QStringLiteral("progressCaption"));
    m_label->setAlignment(Qt::AlignCenter);
    m_label->setWordWrap(true);
    QPalette palette = m_label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    m_label->setPalette(palette);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addWidget(new SpinnerView(this), 0, Qt::AlignHCenter);
    layout->addSpacing(14);
    layout->addWidget(m_label, 0, Qt::AlignHCenter);
    layout->addStretch();
}

void ProgressOverlay::setCaptionOpacity(qreal opacity)
{
    m_captionOpacity = opacity;
    QPalette palette = m_label->palette();
    QColor colour = palette.color(QPalette::WindowText);
    // The alpha is replaced, not multiplied, so repeated calls keep the base white and 0.5 always
    // means half-transparent white.
    colour.setAlphaF(static_cast<float>(opacity));
    palette.setColor(QPalette::WindowText, colour);
    m_label->setPalette(palette);
}

void ProgressOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(16, 32, 44, 110));
    // At least 240 wide, else the caption plus 32 on each side: a 300-pixel caption gives a 364 by
    // 150 card.
    const QSize card(std::max(240, m_label->sizeHint().width() + 64), 150);
    const QRect cardRect(QPoint((width() - card.width()) / 2, (height() - card.height()) / 2), card);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(24, 48, 66));
    painter.drawRoundedRect(cardRect, 12, 12);
}

} // namespace vantrel::app
