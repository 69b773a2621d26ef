#pragma once

#include <QLabel>
#include <QString>

#include <chrono>

namespace vantrel::app {

/** One step of the error text's blinking; five steps (visible, hidden, visible, hidden, visible). */
inline constexpr std::chrono::milliseconds kErrorBlinkStep{250};

/*
 * Both forms show the text as plain text, never as markup: an error may come from the service or the daemon, and
 * a heading or a link in it is shown as the characters it is. The label wraps the text and grows, never below
 * its minimum height, to the height the whole text needs.
 */

/** Puts text into label and blinks it in: it ends fully visible after five steps. */
void setError(const QString& text, QLabel& label);

/** Puts text into label, shows it at once, and shakes shakeView (10 times, 4 points, 0.07 s a move). */
void setError(const QString& text, QLabel& label, QWidget& shakeView);

} // namespace vantrel::app
