#pragma once

#include <QWidget>

#include <chrono>

namespace vantrel::app {

/** Presents a dialog over a screen: fades it in over a dimmed backdrop, and out again. */
class CustomAnimator {
public:
    CustomAnimator() = delete;

    static constexpr std::chrono::milliseconds kFadeDuration{300};
    /** The backdrop: a grey of white level 0.3 at half opacity. */
    static QColor backdropColor() { return QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.5f); }

    /** Places presented over the whole of presenting (which takes ownership of it) and fades it in. */
    static void animatePresentationOfViewController(QWidget& presented, QWidget& presenting);
    /** Fades presented out; once faded, it leaves its parent and is deleted. */
    static void animateDismissalOfViewController(QWidget& presented);
};

} // namespace vantrel::app
