#pragma once

#include <QMainWindow>

#include <functional>

namespace vantrel::app {

/**
 * The application's single window. Ctrl+Q is the platform's quit command: it ends the application (never the
 * daemon, whose forwards keep running). The close button does the same, unless the application is to keep
 * running in the tray: then it hides the window. Every resize is logged.
 */
class CorvaneWindow : public QMainWindow {
    Q_OBJECT

public:
    static constexpr QSize kMinimumSize{900, 600};

    explicit CorvaneWindow(QWidget* parent = nullptr);

    /** Asked at each close: whether to hide the window and keep running (nothing: closing quits). */
    void setKeepsRunningOnClose(std::function<bool()> keepsRunning) { m_keepsRunning = std::move(keepsRunning); }
    /** Closes the window and ends the application, whatever closing would do. */
    void quitApplication();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::function<bool()> m_keepsRunning;
    bool m_quitting = false;
};

} // namespace vantrel::app
