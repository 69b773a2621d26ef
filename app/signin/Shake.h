#pragma once

#include <QWidget>

#include <chrono>
#include <functional>

namespace vantrel::app {

/** The direction of a shake; only horizontal shakes exist. */
enum class ShakeDirection { horizontal = 0 };

/** How a view shakes: times moves of delta points (alternating right and left), each over speed. */
struct ShakeStyle {
    int times = 10;
    double delta = 5;
    std::chrono::milliseconds speed{30};
    ShakeDirection shakeDirection = ShakeDirection::horizontal;
};

/**
 * Shakes the view sideways: it moves by delta, then alternately back and forth (half of times, plus one, moves
 * in all), and finally returns to where it stood before the shake, after which completion runs (on the GUI
 * thread). A shake started while another runs on the view replaces it, from the place the first one started, so
 * the view always ends where it stood. GUI thread only.
 */
void shake(QWidget& view, const ShakeStyle& style = {}, std::function<void()> completion = {});

} // namespace vantrel::app
