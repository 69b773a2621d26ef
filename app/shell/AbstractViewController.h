#pragma once

#include <QWidget>

namespace vantrel::app {

/** The base of every screen shown in the window's screen area; its object name is its identifier. */
class AbstractViewController : public QWidget {
    Q_OBJECT

public:
    explicit AbstractViewController(QWidget* parent = nullptr);

    QString identifier() const { return objectName(); }
};

} // namespace vantrel::app
