#pragma once

#include "app/signin/LoginInputScreen.h"
#include "app/signin/SavedAccountsOffer.h"

#include "platform/Keychain.h"
#include "platform/KeychainResult.h"
#include "platform/SecretString.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {
class BiometricHandler;
}

namespace vantrel::app {

/**
 * The first sign-in step: the e-mail address. The service is asked whether it knows the address; a known one
 * (or any answer but "unknown") leads to the password step. Saved sign-ins are offered by one of two buttons
 * (a finger or the user's password confirms them) when there are any.
 */
class LoginEmailViewController : public LoginInputScreen {
    Q_OBJECT

public:
    explicit LoginEmailViewController(QWidget* parent = nullptr);

    /** The address this step shows when it is next built (as typed). */
    static void setCurrentEmail(std::string email);
    static const std::string& getCurrentEmail();

    void didTouchNext();
    void onCharInserted();
    void signIn();
    void doneAction();
    void onBiometryClick();
    void presentUsersDialog(std::vector<platform::KeychainPasswordItem> users);
    void didSelectUserToRecover(const std::optional<platform::KeychainPasswordItem>& item);
    void onOpenControl() {}
    void onCloseControl() {}

    /** Whether the password store has told what saved sign-ins there are; until then none is offered. */
    bool savedAccountsKnown() const { return m_savedAccountsKnown; }

    QPushButton* const buttonTouchId; // shown when a finger can confirm a saved sign-in
    QPushButton* const buttonKey;     // shown when only the user's password can

protected:
    bool isInputAcceptable(const QString& text) const override;
    void onNextClick() override { didTouchNext(); }
    void onEnter() override { onCharInserted(); }

private:
    void showSavedAccountButton(SavedAccountsOffer offer);
    static void signInWithSavedPassword(platform::KeychainResult<platform::SecretString> password);

    std::shared_ptr<BiometricHandler> biometricHandler; // once known; owned with the confirmation that may still run
    bool m_savedAccountsKnown = false;
};

} // namespace vantrel::app
