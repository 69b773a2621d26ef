#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

#include <chrono>

namespace vantrel::app {

/** Text and animation helpers shared by the screens. */
class Utils {
public:
    Utils() = delete;

    static constexpr std::chrono::milliseconds kStartTypingDuration{240};

    /**
     * The link text as rich text that opens address when clicked, in link blue and underlined; show it in a
     * label that opens external links (setOpenExternalLinks). The text is escaped, so it shows as it is.
     */
    static QString hyperlinkFromString(const QString& linkText, const QUrl& address);

    /**
     * Shrinks the view to 70 % and lifts it (50 up, 2 right, its lower left corner kept) over 0.24 s when the user
     * starts typing (start true), and brings it back when typing ends. A new call replaces a running animation.
     */
    static void animateStartTyping(bool start, QWidget& view);
};

} // namespace vantrel::app
