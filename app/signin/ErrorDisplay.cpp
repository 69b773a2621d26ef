#include "app/signin/ErrorDisplay.h"

#include "app/UI/Views/Fade.h"
#include "app/signin/Shake.h"

#include "platform/Log.h"

#include <algorithm>
#include <vector>

namespace vantrel::app {
namespace {

// Fades the label to each opacity in turn, one step after the other.
void blink(QLabel& label, std::vector<double> opacities)
{
    if (opacities.empty()) {
        return;
    }
    const double next = opacities.front();
    opacities.erase(opacities.begin());
    QPropertyAnimation* step = fadeTo(label, next, kErrorBlinkStep);
    QObject::connect(step, &QPropertyAnimation::finished, &label,
                     [&label, rest = std::move(opacities)] { blink(label, rest); });
}

void showPlainText(const QString& text, QLabel& label)
{
    logFormat("error shown: {}", text.toStdString()); // what the user saw, for a report of a failed sign-in
    label.setTextFormat(Qt::PlainText);
    label.setWordWrap(true);
    label.setText(text);
    label.resize(label.width(), std::max(label.minimumHeight(), label.heightForWidth(label.width())));
}

} // namespace

void setError(const QString& text, QLabel& label)
{
    showPlainText(text, label);
    blink(label, {1, 0, 1, 0, 1});
}

void setError(const QString& text, QLabel& label, QWidget& shakeView)
{
    showPlainText(text, label);
    setOpacity(label, 1);
    shake(shakeView, ShakeStyle{.times = 10, .delta = 4, .speed = std::chrono::milliseconds(70)});
}

} // namespace vantrel::app
