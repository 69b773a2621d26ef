#pragma once

#include "app/signin/LoginInputScreen.h"

#include <string>

namespace vantrel::app {

/** The second-factor step: the code of an account that asks for one; an accepted code ends the sign-in. */
class LoginAuthyViewController : public LoginInputScreen {
    Q_OBJECT

public:
    explicit LoginAuthyViewController(QWidget* parent = nullptr);

    /** The address whose code is checked. */
    static void setCurrentEmail(std::string email);
    static const std::string& getCurrentEmail();

    void verifyToken();
    /** Forgets this step's address, the password step's password and the first step's address. */
    static void cleanInput();

protected:
    bool isInputAcceptable(const QString& text) const override { return !text.isEmpty(); }
    void onNextClick() override;
    void onBackClick() override;
};

} // namespace vantrel::app
