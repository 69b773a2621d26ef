#pragma once

#include <QMainWindow>

namespace vantrel::app {

/**
 * The application's single window. Its close button and Ctrl+Q are the platform's quit command here: they end
 * the application (never the daemon, whose forwards keep running). Every resize is logged.
 */
class CorvaneWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{900, 600};

    explicit CorvaneWindow(QWidget* parent = nullptr);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace vantrel::app
