#pragma once

#include "app/UI/Views/ProgressOverlay.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <cstdint>
#include <functional>

namespace vantrel::app {

/**
 * The progress overlay of one screen: a spinner and a caption over a host view that covers the screen. The host
 * is hidden while nothing is shown and blocks the screen while the overlay is up: it takes the clicks and the
 * keyboard (Enter, Tab and the rest), which goes back to the control that had it once the overlay is asked to
 * hide. The overlay fades, the host is transparent. GUI thread only.
 */
class ProgressHud : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kFadeDuration{400};
    static constexpr std::chrono::milliseconds kRelabelDuration{200};

    /** A host over screen (its child, kept the screen's size); nothing is shown yet. */
    explicit ProgressHud(QWidget& screen);

    /**
     * Shows the overlay with text (faded in over 0.4 s), re-labels it (asUpdate: the caption fades out over
     * 0.2 s and comes back with the new text), or hides it (visible false, or an empty text: faded out over
     * 0.4 s, then the overlay is gone). A re-label while nothing is shown shows the overlay. A request made while
     * an earlier fade runs wins over it.
     */
    void setProgressVisible(bool visible, const QString& text, bool asUpdate);

    /** Whether the overlay is up: shown and not yet asked to hide. The screen's actions wait meanwhile. */
    bool isShown() const { return m_shown; }

    /** The overlay while it exists (loadingHud). */
    ProgressOverlay* loadingHud() const { return m_overlay; }
    /** The view hosting the overlay (viewLoadingOverlay). */
    QWidget& viewLoadingOverlay() const { return *m_host; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    /** Sets the caption's opacity at once, stopping a caption fade. */
    void setCaptionOpacity(qreal opacity);
    /** Fades the caption out over 0.2 s, then calls then. */
    void fadeCaptionOut(std::function<void()> then);

    void show(const QString& text);
    void relabel(const QString& text);
    void hide();
    void takeKeyboard();
    void giveKeyboardBack();

    QWidget& m_screen;
    QWidget* m_host;                   // child of the screen
    QPointer<ProgressOverlay> m_overlay; // child of the host while it exists
    std::uint64_t m_requests = 0;      // counts requests, so a late end of a fade knows it is stale
    bool m_shown = false;
    QPointer<QWidget> m_focusBefore;   // the control that had the keyboard before the overlay took it
};

} // namespace vantrel::app
