#pragma once

#include "app/signin/LoginInputScreen.h"

#include <string>

namespace vantrel::app {

/** The reset request: the service mails a link to reset the password of the address given here. */
class LoginForgotViewController : public LoginInputScreen {
    Q_OBJECT

public:
    explicit LoginForgotViewController(QWidget* parent = nullptr);

    void resetPassword();
    /** Shows the confirmation for emailAddress. */
    void setResetDone();

    /** The address the reset mail went to. */
    std::string emailAddress;

protected:
    bool isInputAcceptable(const QString& text) const override;
    void onNextClick() override;
    void onBackClick() override;
};

} // namespace vantrel::app
