#include "app/UI/Views/ViewUtils.h"

namespace vantrel::app {

QColor ViewUtils::colorWithHexString(const QString& text)
{
    QString digits = text.trimmed().toUpper();
    if (digits.size() < 6) {
        return gray();
    }
    if (digits.startsWith(QStringLiteral("0X"))) {
        digits.remove(0, 2);
    }
    if (digits.size() != 6) {
        return gray();
    }
    int channels[3] = {};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        channels[i] = digits.mid(i * 2, 2).toInt(&ok, 16);
        if (!ok) {
            return gray(); // not a number: the platform read it as 0, which would pass off garbage as black
        }
    }
    return QColor(channels[0], channels[1], channels[2]);
}

} // namespace vantrel::app
