/*
 * The password step. Its statics hold the address and password across screens: the e-mail step and
 * the saved sign-in path fill them, and cleanInput clears them. onNextClick moves the typed
 * password into a SecretString and calls signInWithBiometrics, which sends both to the service. A
 * 400 answer after a saved sign-in removes that saved sign-in. An answer with msgAuthyToken leads
 * to the second-factor step. Any other success fetches the profile, with cleanInput as its
 * clean-up, and starts the offer to save the sign-in. Hides made by the app clear the field.
 */
#include "app/signin/LoginPasswordViewController.h"

#include "app/UI/Views/Alert.h"
#include "app/shell/AppServices.h"
#include "app/shell/Background.h"
#include "app/shell/CRVWindowController.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/ServiceErrorText.h"
#include "app/shell/Texts.h"
#include "app/signin/BehavingSecureField.h"
#include "app/signin/ErrorDisplay.h"
#include "app/signin/LoginAuthyViewController.h"
#include "app/signin/LoginEmailViewController.h"
#include "app/signin/MissingInputAlert.h"
#include "app/signin/ProfileStep.h"

#include "core/analytics/KeenTracker.h"
#include "core/dispatch/MainQueue.h"
#include "core/savedaccounts/BiometricHandler.h"
#include "core/service/ShellRESTAPI.h"

#include "platform/Log.h"

#include <QHideEvent>
#include <QPointer>

namespace vantrel::app {
namespace {

// Written by the e-mail step's doneAction and saved sign-in path, and read again when the service
// answers.
std::string g_currentEmail;              // GUI thread only
platform::SecretString g_currentPassword; // GUI thread only

// HTTP Bad Request. It removes a saved sign-in only when the attempt came from one.
constexpr int kBadRequest = 400;

} // namespace

LoginPasswordViewController::LoginPasswordViewController(QWidget* parent)
    : LoginInputScreen({"Login2Page", "time_login2_page"}, text("crv_password"), new BehavingSecureField, parent)
    , forgotButton(
          addButton("forgotButton", text("crv_forgot_button"), QRect(kMargin, kBelowErrorY, kControlWidth, 24)))
{
    addBackButton();
    // The field is prefilled only when a password is already held. controlTextDidChange runs
    // either way, so the next button matches the field.
    if (!g_currentPassword.empty()) {
        inputField->setText(QString::fromUtf8(g_currentPassword.view().data(),
                                              static_cast<qsizetype>(g_currentPassword.size())));
    }
    controlTextDidChange();
    connect(forgotButton, &QPushButton::clicked, this, [this] { onForgotClick(); });
}

void LoginPasswordViewController::setCurrentEmail(std::string email)
{
    g_currentEmail = std::move(email);
}

const std::string& LoginPasswordViewController::getCurrentEmail()
{
    return g_currentEmail;
}

void LoginPasswordViewController::setCurrentPassword(platform::SecretString password)
{
    g_currentPassword = std::move(password);
}

void LoginPasswordViewController::cleanInput()
{
    g_currentEmail.clear();
    // cleanInput also serves as getProfile's clean-up once a sign-in completes.
    g_currentPassword.clear();
    LoginEmailViewController::setCurrentEmail({});
}

void LoginPasswordViewController::onNextClick()
{
    if (inputText().isEmpty()) {
        return;
    }
    // The UTF-8 bytes go into a SecretString, and the local buffer is then zeroed, so the held
    // copy is the only one this method leaves.
    QByteArray typed = inputText().toUtf8();
    setCurrentPassword(platform::SecretString(std::string_view(typed.constData(), static_cast<std::size_t>(typed.size()))));
    typed.fill('\0');
    signInWithBiometrics(false);
}

void LoginPasswordViewController::onBackClick()
{
    // Going back hands this step's address to the e-mail step to refill its field, then forgets
    // the password.
    LoginEmailViewController::setCurrentEmail(g_currentEmail);
    windows().goToControllerWithName(screens::kLoginEmail);
    g_currentPassword.clear();
    inputField->clear();
}

void LoginPasswordViewController::onForgotClick()
{
    windows().goToControllerWithName(screens::kLoginForgot);
}

void LoginPasswordViewController::hideEvent(QHideEvent* event)
{
    LoginInputScreen::hideEvent(event);
    if (event->spontaneous()) {
        return; // the window was minimised: the step stays as it was
    }
    // A hide made by the app, such as moving to another step, empties the field. g_currentPassword
    // is left unchanged.
    inputField->clearFocus();
    inputField->clear();
}

void LoginPasswordViewController::signInWithBiometrics(bool fromSavedAccount)
{
    // This catches, for example, a saved password that could not be read and was reset.
    if (g_currentEmail.empty() || g_currentPassword.empty()) {
        showMissingInputAlert(*this);
        return;
    }
    tracker().incrementSummaryNumericValueForKey("login_attempts");
    setProgressVisible(true, text("signup_step_signin_loading"), false);
    // The request takes its own copy; this one is wiped once it is made.
    std::optional<std::string> password(std::in_place, g_currentPassword.view());
    ShellRESTAPI::sharedAPI().connect(
        g_currentEmail, password,
        [self = QPointer<LoginPasswordViewController>(this), fromSavedAccount](
            GenericRESTResponse<RESTLoginResponse> answer) {
            if (!self) {
                return;
            }
            if (answer.error) {
                // Only an attempt from a saved sign-in removes the saved entry. g_currentEmail is
                // read when the answer arrives.
                if (answer.httpStatus == kBadRequest && fromSavedAccount) {
                    forgetSavedAccount(g_currentEmail);
                }
                self->setProgressVisible(false, QString(), false);
                setError(serviceErrorText(*answer.error), *self->errorLabel, *self->inputField);
                return;
            }
            // A second factor is required: the overlay is hidden and the second-factor step takes
            // the address. The profile fetch and the save offer are skipped.
            if (answer.result && answer.result->msgAuthyToken) {
                self->setProgressVisible(false, QString(), false);
                LoginAuthyViewController::setCurrentEmail(g_currentEmail);
                windows().goToControllerWithName(screens::kLoginAuthy);
                return;
            }
            // Unlike the other branches, this one leaves the overlay as it is.
            getProfile(*self, *self->errorLabel, cleanInput);
            self->offerToSaveAccount();
        });
    std::fill(password->begin(), password->end(), '\0');
}

void LoginPasswordViewController::forgetSavedAccount(const std::string& email)
{
    // The password store may be slow: it is asked off the GUI thread, and nothing waits for the answer.
    backgroundThreads().start([makeHandler = savedAccountsMaker(), email] {
        // When savedAccountsMaker is empty there is no handler, and nothing is removed.
        const std::shared_ptr<BiometricHandler> handler = makeHandler ? makeHandler() : nullptr;
        // The entry is removed only when biometry is available and the address is saved.
        if (handler && handler->isBiometryAvailable() && handler->hasAccount(email)) {
            handler->removeUser(email);
        }
    });
}

void LoginPasswordViewController::offerToSaveAccount()
{
    // What is saved is taken now: the sign-in's own clean-up (once the profile arrives) may run before the user
    // answers. The password store and polkit are asked off the GUI thread; the question goes to the window, which
    // outlives this step.
    backgroundThreads().start([makeHandler = savedAccountsMaker(), window = QPointer<QWidget>(window()),
                               email = g_currentEmail, password = g_currentPassword] {
        const std::shared_ptr<BiometricHandler> handler = makeHandler ? makeHandler() : nullptr;
        // These are the same checks as forgetSavedAccount, reversed: the offer is made only when
        // biometry is available and the address is not saved yet.
        if (!handler || !handler->isBiometryAvailable() || handler->hasAccount(email)) {
            return;
        }
        // The question is a widget, so it is asked on the GUI thread, and only if the window still
        // exists.
        MainQueue::postIfInstalled([window, handler, email, password] {
            if (window) {
                askToSaveAccount(*window, handler, email, password);
            }
        });
    });
}

void LoginPasswordViewController::askToSaveAccount(QWidget& window, const std::shared_ptr<BiometricHandler>& handler,
                                                   const std::string& email, const platform::SecretString& password)
{
    // kSaveQuestionName gives the question its object name. The callback runs the owner
    // confirmation off the GUI thread.
    askConfirmation(window, QString::fromLatin1(kSaveQuestionName), text("crv_save_sign_in_question"),
                    [handler, email, password] {
                        // The owner confirms this save itself: a confirmation kept from an earlier use does not count.
                        backgroundThreads().start([handler, email, password] {
                            // The sign-in is added only after the owner's confirmation succeeds; a
                            // failure is only logged.
                            handler->invokeBiometricWithSuccess(
                                platform::OwnerAction::saveSignIn,
                                [handler, email, password] { handler->addUser(email, password); },
                                [](const std::string& reason) { logLine(reason); });
                        });
                    });
}

} // namespace vantrel::app
