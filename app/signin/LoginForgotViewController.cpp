/*
 * The reset request step. Its field is prefilled with the e-mail step's stored address.
 * resetPassword sends the typed address to the service. An error is shown under the field. On
 * success it records the address, tracks a clickstream event and opens the confirmation screen,
 * after setting the address on it.
 */
#include "app/signin/LoginForgotViewController.h"

#include "app/shell/CRVWindowController.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/ServiceErrorText.h"
#include "app/shell/Texts.h"
#include "app/signin/ErrorDisplay.h"
#include "app/signin/LoginEmailViewController.h"
#include "app/signin/LoginForgotDoneViewController.h"

#include "core/analytics/KeenTracker.h"
#include "core/service/ShellRESTAPI.h"
#include "core/validation/EmailSanityCheck.h"

#include <QPointer>

namespace vantrel::app {

LoginForgotViewController::LoginForgotViewController(QWidget* parent)
    : LoginInputScreen({"ResetPassword", "time_reset_password_page"}, text("crv_email"), new BehavingTextField, parent)
{
    addBackButton();
    // The field is prefilled only when the e-mail step holds an address, for example one typed
    // there before reaching this step through the password step.
    if (const std::string& email = LoginEmailViewController::getCurrentEmail(); !email.empty()) {
        inputField->setText(QString::fromStdString(email));
        controlTextDidChange();
    }
}

bool LoginForgotViewController::isInputAcceptable(const QString& text) const
{
    return emailSanityCheck(text.toStdString());
}

void LoginForgotViewController::onNextClick()
{
    // Enter also reaches this method through onEnter's default, and here only this emptiness check
    // applies.
    if (!inputText().isEmpty()) {
        resetPassword();
    }
}

void LoginForgotViewController::onBackClick()
{
    windows().goToControllerWithName(screens::kLoginEmail);
}

void LoginForgotViewController::resetPassword()
{
    // The attempt is counted before the request is sent, so failed requests count too.
    tracker().incrementSummaryNumericValueForKey("reset_password_attempts");
    setProgressVisible(true, text("forgot_loading"), false);
    // The callback captures the address by value, so the answer refers to what was sent even if
    // the field is edited meanwhile.
    const std::string email = inputText().toStdString();
    ShellRESTAPI::sharedAPI().resetPasswordForEmail(
        email, [self = QPointer<LoginForgotViewController>(this), email](GenericRESTResponse<Json> answer) {
            if (!self) {
                return;
            }
            self->setProgressVisible(false, QString(), false);
            if (answer.error) {
                setError(serviceErrorText(*answer.error), *self->errorLabel, *self->inputField);
                return;
            }
            // The address must be stored before setResetDone, which reads it.
            self->emailAddress = email;
            tracker().trackHandledEventForName("clickstream", Json{{"page", self->page.name},
                                                                   {"event_type", "macos_reset_password"},
                                                                   {"username", email}});
            self->setResetDone();
        });
}

void LoginForgotViewController::setResetDone()
{
    std::unique_ptr<AbstractViewController> built = windows().instantiateControllerNamed(screens::kLoginForgotDone);
    // If the built controller is not the expected type, it is still shown, without an address.
    if (auto* done = qobject_cast<LoginForgotDoneViewController*>(built.get())) {
        done->setEmailAddress(emailAddress);
    }
    windows().goToController(std::move(built));
}

} // namespace vantrel::app
