/*
 * Turns a full-cover widget into a modal barrier. It tracks its parent's size through an event
 * filter and consumes presses, releases and wheel turns. It reports each left or right press to
 * the delegate as inside or outside the content view, and maps Escape to outside. The Tab order is
 * rebuilt on each Tab from the focus chain and wraps within the view's own descendants.
 */
#include "app/UI/Views/ModalAnimatedView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

namespace vantrel::app {

ModalAnimatedView::ModalAnimatedView(QWidget* parent)
    : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_AcceptTouchEvents);
    // The parent may already be set here; a later reparent goes through changeEvent.
    followParent();
}

void ModalAnimatedView::mousePressEvent(QMouseEvent* event)
{
    // Accepted even when ignored below, so no press reaches the widgets underneath.
    event->accept();
    if (event->button() != Qt::LeftButton && event->button() != Qt::RightButton) {
        return;
    }
    if (!m_delegate) {
        return;
    }
    // The global position is mapped into the content view, since the press arrives in this view's
    // coordinates.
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
    // Only the current parent counts, so a former parent that still carries this filter has no
    // effect on the geometry.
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

bool ModalAnimatedView::focusNextPrevChild(bool next)
{
    const auto takesTabFocus = [this](QWidget& widget) {
        return (widget.focusPolicy() & Qt::TabFocus) && widget.isEnabled() && widget.isVisibleTo(this);
    };
    QList<QWidget*> stops;
    if (takesTabFocus(*this)) {
        stops.append(this);
    }
    for (QWidget* widget = nextInFocusChain(); widget != this; widget = widget->nextInFocusChain()) {
        if (isAncestorOf(widget) && takesTabFocus(*widget)) {
            stops.append(widget);
        }
    }
    if (!stops.isEmpty()) {
        const qsizetype count = stops.size();
        const qsizetype at = stops.indexOf(QApplication::focusWidget()); // -1 while the focus is elsewhere
        // With 3 stops and focus on index 2, Tab gives (2+1)%3 = 0 and Backtab (2+2)%3 = 1; adding
        // count-1 instead of subtracting 1 keeps the sum non-negative.
        const qsizetype target = at < 0 ? 0 : (at + (next ? 1 : count - 1)) % count;
        stops[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    }
    return true;
}

void ModalAnimatedView::followParent()
{
    if (QWidget* parent = parentWidget()) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
}

} // namespace vantrel::app
