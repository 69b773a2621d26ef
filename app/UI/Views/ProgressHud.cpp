#include "app/UI/Views/ProgressHud.h"

#include "app/UI/Views/Fade.h"

#include <QEvent>
#include <QVBoxLayout>

namespace vantrel::app {

ProgressHud::ProgressHud(QWidget& screen)
    : QObject(&screen)
    , m_screen(screen)
    , m_host(new QWidget(&screen))
{
    m_host->setObjectName(QStringLiteral("viewLoadingOverlay"));
    auto* layout = new QVBoxLayout(m_host);
    layout->setContentsMargins(0, 0, 0, 0);
    m_host->setGeometry(screen.rect());
    setOpacity(*m_host, 0);
    m_host->hide();
    screen.installEventFilter(this);
}

bool ProgressHud::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_screen && event->type() == QEvent::Resize) {
        m_host->setGeometry(m_screen.rect());
    }
    return false;
}

void ProgressHud::setProgressVisible(bool visible, const QString& text, bool asUpdate)
{
    ++m_requests;
    if (!m_overlay && visible) {
        m_overlay = new ProgressOverlay(m_host);
        m_host->layout()->addWidget(m_overlay);
    }
    if (m_overlay) {
        setOpacity(*m_overlay, 1);
        setOpacity(m_overlay->label(), 1);
    }
    if (!visible || text.isEmpty()) {
        hide();
    } else if (!asUpdate) {
        show(text);
    } else {
        relabel(text);
    }
}

void ProgressHud::show(const QString& text)
{
    setOpacity(*m_overlay, 0);
    m_overlay->label().setText(text);
    m_overlay->setAccessibleName(text);
    setOpacity(*m_host, 0);
    m_host->show();
    m_host->raise();
    fadeTo(*m_host, 1, kFadeDuration);
    fadeTo(*m_overlay, 1, kFadeDuration);
}

void ProgressHud::relabel(const QString& text)
{
    const std::uint64_t request = m_requests;
    QPointer<ProgressOverlay> overlay = m_overlay;
    auto* fade = fadeTo(overlay->label(), 0, kRelabelDuration);
    connect(fade, &QPropertyAnimation::finished, this, [this, overlay, text, request] {
        if (overlay && request == m_requests) {
            overlay->label().setText(text);
            overlay->setAccessibleName(text);
            setOpacity(overlay->label(), 1);
        }
    });
}

void ProgressHud::hide()
{
    const std::uint64_t request = m_requests;
    if (m_overlay) {
        fadeTo(*m_overlay, 0, kFadeDuration);
    }
    auto* fade = fadeTo(*m_host, 0, kFadeDuration);
    connect(fade, &QPropertyAnimation::finished, this, [this, request] {
        if (request != m_requests) {
            return; // shown again meanwhile
        }
        m_host->hide();
        setOpacity(*m_host, 0);
        delete m_overlay.data();
    });
}

} // namespace vantrel::app
