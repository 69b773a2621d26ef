#pragma once

#include "app/shell/App.h"

#include <fmt/format.h>

#include <QElapsedTimer>

#include <string>

namespace vantrel::bench {

/** The application with every outermost event delivery timed: the GUI thread's tasks. */
class TimedApp final : public app::App {
public:
    using App::App;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (m_depth++ > 0) {
            const bool handled = App::notify(receiver, event);
            --m_depth;
            return handled;
        }
        // Read before the delivery: the receiver may delete itself (a single-shot timer does).
        const char* receiverClass = receiver->metaObject()->className();
        const int type = static_cast<int>(event->type());
        QElapsedTimer timer;
        timer.start();
        const bool handled = App::notify(receiver, event);
        const double milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (milliseconds > longest) {
            longest = milliseconds;
            longestEvent = fmt::format("event type {} to {}", type, receiverClass);
        }
        ++events;
        --m_depth;
        return handled;
    }

    double longest = 0;
    std::string longestEvent;
    long events = 0;

private:
    int m_depth = 0;
};

} // namespace vantrel::bench
