/*
 * Drives one screen's progress overlay through a host widget and a counter of requests. Each call
 * to setProgressVisible bumps m_requests first, and the fade callbacks capture the count when they
 * start and act only if it is unchanged, so a hide that finishes after a newer show leaves the
 * overlay up. The overlay is made lazily and deleted after a hide fade; the focus is taken on show
 * and handed back on hide.
 */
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
    m_host->setFocusPolicy(Qt::StrongFocus);
    m_host->hide();
    // The screen is watched for resizes, the host for the keys it must swallow.
    screen.installEventFilter(this);
    m_host->installEventFilter(this);
}

bool ProgressHud::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_screen && event->type() == QEvent::Resize) {
        m_host->setGeometry(m_screen.rect());
    }
    // Keys go nowhere while the overlay is up: Enter would repeat the request under way, Tab reach the controls
    // underneath.
    return watched == m_host && event->type() == QEvent::KeyPress;
}

void ProgressHud::setProgressVisible(bool visible, const QString& text, bool asUpdate)
{
    // Counted before anything else, so every fade started earlier becomes stale.
    ++m_requests;
    if (!m_overlay && visible) {
        m_overlay = new ProgressOverlay(m_host);
        m_host->layout()->addWidget(m_overlay);
    }
    if (m_overlay) {
        // Stops a running hide fade or caption fade and restores full opacity; show then drops it
        // to 0 for its own fade-in.
        setOpacity(*m_overlay, 1);
        setCaptionOpacity(1);
    }
    if (!visible || text.isEmpty()) {
        giveKeyboardBack();
        hide();
    } else if (!asUpdate || !m_host->isVisible()) {
        show(text); // a re-label with nothing on screen shows it: otherwise the overlay would stay unseen
        takeKeyboard();
    } else {
        relabel(text);
    }
}

void ProgressHud::takeKeyboard()
{
    if (m_shown) {
        return;
    }
    m_shown = true;
    QWidget* focused = m_screen.focusWidget();
    // The host is never stored as the control to go back to.
    m_focusBefore = focused != m_host ? focused : nullptr;
    m_host->setFocus(Qt::OtherFocusReason);
}

void ProgressHud::giveKeyboardBack()
{
    if (!m_shown) {
        return;
    }
    m_shown = false;
    // Focus goes back only if the host still holds it; if the user moved it elsewhere meanwhile,
    // that choice stands.
    if (m_focusBefore && m_host->window()->focusWidget() == m_host) {
        m_focusBefore->setFocus(Qt::OtherFocusReason);
    }
    m_focusBefore = nullptr;
}

void ProgressHud::show(const QString& text)
{
    setOpacity(*m_overlay, 0);
    m_overlay->label().setText(text);
    m_overlay->setAccessibleName(text);
    m_host->show();
    m_host->raise();
    fadeTo(*m_overlay, 1, kFadeDuration);
}

void ProgressHud::relabel(const QString& text)
{
    const std::uint64_t request = m_requests;
    fadeCaptionOut([this, text, request] {
        // m_overlay is null if a hide finished meanwhile; a changed count means a newer request
        // owns the caption.
        if (m_overlay && request == m_requests) {
            m_overlay->label().setText(text);
            m_overlay->setAccessibleName(text);
            setCaptionOpacity(1);
        }
    });
}

void ProgressHud::hide()
{
    if (!m_overlay) {
        m_host->hide();
        return;
    }
    const std::uint64_t request = m_requests;
    auto* fade = fadeTo(*m_overlay, 0, kFadeDuration);
    connect(fade, &QPropertyAnimation::finished, this, [this, request] {
        if (request != m_requests) {
            return; // shown again meanwhile
        }
        m_host->hide();
        // The QPointer then reads null, so the next show builds a new overlay.
        delete m_overlay.data();
    });
}

namespace {

constexpr const char* kCaptionFade = "captionFade";

} // namespace

void ProgressHud::setCaptionOpacity(qreal opacity)
{
    if (auto* running = m_overlay->findChild<QPropertyAnimation*>(kCaptionFade, Qt::FindDirectChildrenOnly)) {
        running->stop();
        delete running;
    }
    m_overlay->setCaptionOpacity(opacity);
}

void ProgressHud::fadeCaptionOut(std::function<void()> then)
{
    // Setting the current value again stops a running caption fade without a jump, so the new fade
    // starts from where the old one was.
    setCaptionOpacity(m_overlay->captionOpacity()); // stops a running fade
    auto* fade = new QPropertyAnimation(m_overlay, "captionOpacity", m_overlay); // owned by the overlay
    fade->setObjectName(kCaptionFade);
    fade->setDuration(static_cast<int>(kRelabelDuration.count()));
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, std::move(then));
    connect(fade, &QPropertyAnimation::finished, fade, &QObject::deleteLater);
    fade->start();
}

} // namespace vantrel::app
