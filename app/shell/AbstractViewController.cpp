/*
 * Only hands the parent to QWidget; it adds no state.
 */
#include "app/shell/AbstractViewController.h"

namespace vantrel::app {

AbstractViewController::AbstractViewController(QWidget* parent)
    : QWidget(parent)
{
}

} // namespace vantrel::app
