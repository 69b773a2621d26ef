#pragma once

#include "app/signin/BehavingTextField.h"

namespace vantrel::app {

/** A password field: its text shows as dots, its caret is white and placed like that of BehavingTextField. */
class BehavingSecureField : public BehavingTextField {
    Q_OBJECT

public:
    explicit BehavingSecureField(QWidget* parent = nullptr);
};

} // namespace vantrel::app
