/*
 * The token step of the sign-in. The email it verifies is held in one file-level string shared by
 * every instance and set through its static setter. verifyToken shows progress and sends the email
 * and the typed token to the service. An error hides the progress and shows the error with the
 * field shaking; success goes on to getProfile with cleanInput.
 */
#include "app/signin/LoginAuthyViewController.h"

#include "app/shell/CRVWindowController.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/ServiceErrorText.h"
#include "app/shell/Texts.h"
#include "app/signin/ErrorDisplay.h"
#include "app/signin/LoginEmailViewController.h"
#include "app/signin/LoginPasswordViewController.h"
#include "app/signin/ProfileStep.h"

#include "core/service/ShellRESTAPI.h"

#include <QPointer>

namespace vantrel::app {
namespace {

// Shared by every instance of this screen and read by verifyToken; cleanInput empties it.
std::string g_currentEmail; // GUI thread only

} // namespace

LoginAuthyViewController::LoginAuthyViewController(QWidget* parent)
    : LoginInputScreen({"Login3Page", "time_login3_page"}, text("crv_login_token"), new BehavingTextField, parent)
{
    addBackButton();
    // Digits-only keyboard, with prediction off and the typed text marked sensitive.
    inputField->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
}

void LoginAuthyViewController::setCurrentEmail(std::string email)
{
    g_currentEmail = std::move(email);
}

const std::string& LoginAuthyViewController::getCurrentEmail()
{
    return g_currentEmail;
}

// Clears this screen's email together with the stored password and email of the password and email
// steps.
void LoginAuthyViewController::cleanInput()
{
    g_currentEmail.clear();
    LoginPasswordViewController::setCurrentPassword({});
    LoginEmailViewController::setCurrentEmail({});
}

void LoginAuthyViewController::onNextClick()
{
    // An empty token sends nothing.
    if (!inputText().isEmpty()) {
        verifyToken();
    }
}

void LoginAuthyViewController::onBackClick()
{
    windows().goToControllerWithName(screens::kLoginPassword);
}

void LoginAuthyViewController::verifyToken()
{
    setProgressVisible(true, text("signup_step_token_verify_loading"), false);
    ShellRESTAPI::sharedAPI().verifyTokenWithEmail(
        g_currentEmail, inputText().toStdString(),
        [self = QPointer<LoginAuthyViewController>(this)](GenericRESTResponse<RESTVerifyTokenResponse> answer) {
            if (!self) {
                return;
            }
            if (answer.error) {
                // The progress display is hidden before the error shows, so the two never appear
                // together.
                self->setProgressVisible(false, QString(), false);
                setError(serviceErrorText(*answer.error), *self->errorLabel, *self->inputField);
                return;
            }
            // cleanInput is passed to getProfile, which decides when to call it.
            getProfile(*self, *self->errorLabel, cleanInput);
        });
}

} // namespace vantrel::app
