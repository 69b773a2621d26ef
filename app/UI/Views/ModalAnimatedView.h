#pragma once

#include <QPointer>
#include <QWidget>

namespace vantrel::app {

/** Hears where a click on a modal container landed. */
class ModalAnimatedViewDelegate {
public:
    virtual ~ModalAnimatedViewDelegate() = default;
    virtual void onClickInside() = 0;
    virtual void onClickOutside() = 0;
};

/**
 * The container of a modal dialog: it covers the screen area, swallows the mouse (scrolling and button releases
 * do nothing behind it) and tells its delegate whether a press landed on the dialog's content or beside it.
 * Escape counts as a click beside it, so a keyboard user can leave the dialog too. It holds the keyboard while
 * it shows: Tab and Backtab go round its own controls and never reach the screen behind it.
 */
class ModalAnimatedView : public QWidget {
    Q_OBJECT

public:
    explicit ModalAnimatedView(QWidget* parent = nullptr);

    void setContentView(QWidget* contentView) { m_contentView = contentView; }
    QWidget* contentView() const { return m_contentView; }
    /** The delegate is not owned and must outlive the view, or be unset first. */
    void setDelegate(ModalAnimatedViewDelegate* delegate) { m_delegate = delegate; }
    ModalAnimatedViewDelegate* delegate() const { return m_delegate; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void followParent();

    QPointer<QWidget> m_contentView;
    ModalAnimatedViewDelegate* m_delegate = nullptr;
};

} // namespace vantrel::app
