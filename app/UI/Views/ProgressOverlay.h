#pragma once

#include <QLabel>
#include <QWidget>

namespace vantrel::app {

/** What the progress overlay draws: a dimmed area with a card holding an indeterminate spinner and a caption. */
class ProgressOverlay : public QWidget {
    Q_OBJECT
    Q_PROPERTY(qreal captionOpacity READ captionOpacity WRITE setCaptionOpacity)

public:
    explicit ProgressOverlay(QWidget* parent);

    QLabel& label() { return *m_label; }

    /**
     * The caption's opacity, kept in its text colour: the overlay itself fades with an opacity effect, and Qt
     * does not draw an effect inside another one.
     */
    qreal captionOpacity() const { return m_captionOpacity; }
    void setCaptionOpacity(qreal opacity);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_label; // child
    qreal m_captionOpacity = 1.0;
};

} // namespace vantrel::app
