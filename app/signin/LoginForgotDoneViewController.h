#pragma once

#include "app/signin/SignInScreen.h"

#include <string>

namespace vantrel::app {

/** The reset confirmation: where the reset mail went; the user goes on to sign in, or asks again. */
class LoginForgotDoneViewController : public SignInScreen {
    Q_OBJECT

public:
    explicit LoginForgotDoneViewController(QWidget* parent = nullptr);

    /** The address that received the mail; set before the screen shows. */
    void setEmailAddress(std::string email);
    const std::string& emailAddress() const { return m_emailAddress; }

    void onNextClick();
    void onReenterClick();

    QLabel* const titleView;
    QLabel* const infoView;
    QPushButton* const nextButton;
    QPushButton* const reenterButton;

protected:
    void onBackClick() override { onReenterClick(); }

private:
    std::string m_emailAddress;
};

} // namespace vantrel::app
