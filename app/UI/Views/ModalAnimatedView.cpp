#include "app/UI/Views/ModalAnimatedView.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace vantrel::app {

ModalAnimatedView::ModalAnimatedView(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    followParent();
}

void ModalAnimatedView::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        return;
    }
    if (!m_delegate) {
        return;
    }
    const bool inside = m_contentView
        && m_contentView->rect().contains(m_contentView->mapFromGlobal(event->globalPosition().toPoint()));
    if (inside) {
        m_delegate->onClickInside();
    } else {
        m_delegate->onClickOutside();
    }
}

void ModalAnimatedView::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void ModalAnimatedView::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void ModalAnimatedView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_delegate) {
        m_delegate->onClickOutside();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool ModalAnimatedView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    return false;
}

void ModalAnimatedView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::ParentChange) {
        followParent();
    }
    QWidget::changeEvent(event);
}

void ModalAnimatedView::followParent()
{
    if (QWidget* parent = parentWidget()) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

} // namespace vantrel::app
