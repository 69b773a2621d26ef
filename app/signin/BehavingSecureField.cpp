/*
 * A password field: its text is echoed hidden, and the input hints keep prediction, auto-capitals
 * and storage of the typed text away.
 */
#include "app/signin/BehavingSecureField.h"

namespace vantrel::app {

BehavingSecureField::BehavingSecureField(QWidget* parent)
    : BehavingTextField(parent)
{
    setEchoMode(QLineEdit::Password);
    setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase | Qt::ImhSensitiveData);
}

} // namespace vantrel::app
