#pragma once

#include <QVariantAnimation>
#include <QWidget>

namespace vantrel::app {

/** An indeterminate spinner: an arc that turns once a second while the view is shown. */
class SpinnerView : public QWidget {
    Q_OBJECT

public:
    explicit SpinnerView(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation m_turn; // child-like member: stopped with the view
    int m_angle = 0;
};

} // namespace vantrel::app
