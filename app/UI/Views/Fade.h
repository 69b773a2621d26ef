#pragma once

#include <QPropertyAnimation>
#include <QWidget>

#include <chrono>

namespace vantrel::app {

/** The view's opacity (1 unless set), kept in an opacity effect of the view. */
double opacityOf(QWidget& view);
/** Sets the view's opacity at once, stopping a fade that runs on it. */
void setOpacity(QWidget& view, double opacity);

/**
 * Animates the view's opacity to the given value; the animation belongs to the view and ends with it. A fade
 * started on a view stops the one running on it, so the last request wins.
 */
QPropertyAnimation* fadeTo(QWidget& view, double opacity, std::chrono::milliseconds duration);

} // namespace vantrel::app
