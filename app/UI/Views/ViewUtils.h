#pragma once

#include <QColor>
#include <QString>

namespace vantrel::app {

/** Colour helpers shared by the screens. */
class ViewUtils {
public:
    ViewUtils() = delete;

    /** The grey answered for a text that is not a colour. */
    static QColor gray() { return QColor(128, 128, 128); }

    /**
     * An opaque colour from six hexadecimal digits, in any letter case, optionally behind "0x" and with white
     * space around them; any other text (a leading "#" included) gives gray().
     */
    static QColor colorWithHexString(const QString& text);
};

} // namespace vantrel::app
