#pragma once

#include "app/signin/LoginInputScreen.h"

#include "platform/SecretString.h"

#include <memory>
#include <string>

namespace vantrel {
class BiometricHandler;
}

namespace vantrel::app {

/**
 * The second sign-in step: the password of the address of the first step (or of a saved sign-in, which signs in
 * at once). After a sign-in without a second factor, the profile is fetched and handed to the daemon, and the
 * user is asked whether to save the sign-in, which is saved once they confirmed it is them.
 */
class LoginPasswordViewController : public LoginInputScreen {
    Q_OBJECT

public:
    explicit LoginPasswordViewController(QWidget* parent = nullptr);

    /** The address to sign in with (trimmed). */
    static void setCurrentEmail(std::string email);
    static const std::string& getCurrentEmail();
    /** The password to sign in with; the one held before is wiped. */
    static void setCurrentPassword(platform::SecretString password);

    void onForgotClick();
    /** Signs in with the current address and password; fromSavedAccount: they come from a saved sign-in. */
    void signInWithBiometrics(bool fromSavedAccount);
    /** Forgets this step's address and password and the first step's address. */
    static void cleanInput();

    QPushButton* const forgotButton;

    /** The object name of the question whether to save a sign-in. */
    static constexpr const char* kSaveQuestionName = "saveSignInQuestion";

protected:
    bool isInputAcceptable(const QString& text) const override { return !text.isEmpty(); }
    void onNextClick() override;
    void onBackClick() override;
    void hideEvent(QHideEvent* event) override;

private:
    /**
     * Offers to save the sign-in just made, unless it is saved already or the owner cannot confirm: a question
     * in the window first, then the owner's confirmation of this save.
     */
    void offerToSaveAccount();
    static void askToSaveAccount(QWidget& window, const std::shared_ptr<BiometricHandler>& handler,
                                 const std::string& email, const platform::SecretString& password);
    /** Removes the saved sign-in of the address, which the service no longer takes. */
    static void forgetSavedAccount(const std::string& email);
};

} // namespace vantrel::app
