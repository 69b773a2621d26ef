#pragma once

#include <QLabel>
#include <QWidget>

namespace vantrel::app {

/** What the progress overlay draws: a dimmed area with a card holding an indeterminate spinner and a caption. */
class ProgressOverlay : public QWidget {
    Q_OBJECT

public:
    explicit ProgressOverlay(QWidget* parent);

    QLabel& label() { return *m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label; // child
};

} // namespace vantrel::app
