/*
 * The first sign-in step, where the user enters an e-mail address. signIn sends the address to
 * ShellRESTAPI::connect with no password. An error body with more than one member shows "not
 * found"; any other answer runs doneAction, which stores the address for this step and the
 * password step and opens the password step. Alongside this, the constructor asks the password
 * store in the background which saved sign-in button to show. A click on that button confirms the
 * owner off the GUI thread, lists the saved users in a dialog and passes the chosen user's stored
 * password to the password step, which then signs in at once.
 */
#include "app/signin/LoginEmailViewController.h"

#include "app/UI/Views/CustomAnimator.h"
#include "app/shell/AppServices.h"
#include "app/shell/Background.h"
#include "app/shell/CRVWindowController.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/Texts.h"
#include "app/signin/ErrorDisplay.h"
#include "app/signin/KeychainSelectionViewController.h"
#include "app/signin/LoginPasswordViewController.h"

#include "core/dispatch/MainQueue.h"
#include "core/savedaccounts/BiometricHandler.h"
#include "core/service/ShellRESTAPI.h"
#include "core/validation/AbstractValidator.h"
#include "core/validation/EmailSanityCheck.h"

#include "platform/Log.h"

#include <QPointer>

namespace vantrel::app {
namespace {

// The address outlives any one screen. The constructor refills the field from it, the reset step
// reads it, and the reset confirmation and the password step's back button write it.
std::string g_currentEmail; // GUI thread only

// Both saved sign-in buttons share one frame. showSavedAccountButton makes at most one of them
// visible, because the offer names a single button.
constexpr QRect kSavedAccountButtonFrame{SignInScreen::kMargin, 286, SignInScreen::kControlWidth, 30};

} // namespace

LoginEmailViewController::LoginEmailViewController(QWidget* parent)
    : LoginInputScreen({"Login1Page", "time_login1_page"}, text("crv_email"), new BehavingTextField, parent)
    , buttonTouchId(addButton("buttonTouchId", text("crv_saved_accounts_finger"), kSavedAccountButtonFrame))
    , buttonKey(addButton("buttonKey", text("crv_saved_accounts_password"), kSavedAccountButtonFrame))
{
    inputField->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    // With a stored address, controlTextDidChange brings the next button and the caption in line
    // with the refilled text.
    if (!g_currentEmail.empty()) {
        inputField->setText(QString::fromStdString(g_currentEmail));
        controlTextDidChange();
    }
    // Both buttons stay hidden until the background lookup answers through showSavedAccountButton.
    buttonTouchId->hide();
    buttonKey->hide();
    // Either button starts the same owner confirmation; they differ only in which one is shown.
    connect(buttonTouchId, &QPushButton::clicked, this, [this] { onBiometryClick(); });
    connect(buttonKey, &QPushButton::clicked, this, [this] { onBiometryClick(); });
    // The step works at once; the saved sign-ins show once the password store has told what it holds.
    runInBackground(
        this, [makeHandler = savedAccountsMaker()] { return SavedAccountsOffer::find(makeHandler); },
        [this](SavedAccountsOffer offer) { showSavedAccountButton(std::move(offer)); });
}

void LoginEmailViewController::setCurrentEmail(std::string email)
{
    g_currentEmail = std::move(email);
}

const std::string& LoginEmailViewController::getCurrentEmail()
{
    return g_currentEmail;
}

bool LoginEmailViewController::isInputAcceptable(const QString& text) const
{
    // The next button is enabled only while this check passes, so didTouchNext can call signIn
    // without checking again.
    return emailSanityCheck(text.toStdString());
}

void LoginEmailViewController::showSavedAccountButton(SavedAccountsOffer offer)
{
    // A null handler makes onBiometryClick and didSelectUserToRecover return at once.
    biometricHandler = std::move(offer.handler);
    m_savedAccountsKnown = true;
    buttonTouchId->setVisible(offer.button == SavedAccountsOffer::Button::finger);
    buttonKey->setVisible(offer.button == SavedAccountsOffer::Button::password);
}

void LoginEmailViewController::onCharInserted()
{
    // Enter signs in only when the address passes the sanity check; otherwise it does nothing.
    if (emailSanityCheck(inputText().toStdString())) {
        signIn();
    }
}

void LoginEmailViewController::didTouchNext()
{
    signIn();
}

void LoginEmailViewController::signIn()
{
    // While the overlay shows, the base class ignores Enter and the next button, so only one
    // request is in flight.
    setProgressVisible(true, text("signup_step1_loading"), false);
    ShellRESTAPI::sharedAPI().connect(
        inputText().toStdString(), std::nullopt,
        [self = QPointer<LoginEmailViewController>(this)](GenericRESTResponse<RESTLoginResponse> answer) {
            if (!self) {
                return;
            }
            self->setProgressVisible(false, QString(), false);
            // An error body of several members is the service's answer to an address it does not know.
            if (answer.error && answer.errorCount > 1) {
                setError(text("crv_err_email_not_found"), *self->errorLabel, *self->inputField);
                return;
            }
            self->doneAction();
        });
}

void LoginEmailViewController::doneAction()
{
    // This step keeps the address exactly as typed, while the password step receives the
    // getFieldText form.
    const std::string typed = inputText().toStdString();
    setCurrentEmail(typed);
    LoginPasswordViewController::setCurrentEmail(AbstractValidator::getFieldText(typed));
    windows().goToControllerWithName(screens::kLoginPassword);
}

void LoginEmailViewController::onBiometryClick()
{
    // The handler is null until the lookup answers, or when the lookup produced none.
    if (!biometricHandler) {
        return;
    }
    // Whether the owner can be asked is itself a question to polkit: off the GUI thread, like the prompt.
    backgroundThreads().start([self = QPointer<LoginEmailViewController>(this), handler = biometricHandler] {
        handler->invokeBiometricWithSuccess(
            platform::OwnerAction::useSavedSignIn,
            [self, handler] {
                // The users are read on the background thread after the confirmation succeeds,
                // then handed to the GUI queue, because the dialog is a widget.
                std::vector<platform::KeychainPasswordItem> users = handler->getAvailableUsers();
                MainQueue::postIfInstalled([self, users = std::move(users)]() mutable {
                    if (self) {
                        self->presentUsersDialog(std::move(users));
                    }
                });
            },
            [](const std::string& reason) { logLine(reason); });
    });
}

void LoginEmailViewController::presentUsersDialog(std::vector<platform::KeychainPasswordItem> users)
{
    // The window controller builds the dialog by name. If it is not a
    // KeychainSelectionViewController, the unique_ptr destroys it on return.
    std::unique_ptr<AbstractViewController> built = windows().instantiateControllerNamed(screens::kKeychainSelection);
    auto* dialog = qobject_cast<KeychainSelectionViewController*>(built.get());
    if (!dialog) {
        return;
    }
    dialog->setUsers(std::move(users));
    dialog->setOnOpen([this] { onOpenControl(); });
    dialog->setOnClose([this](const std::optional<platform::KeychainPasswordItem>& item) {
        onCloseControl();
        didSelectUserToRecover(item);
    });
    built.release(); // this screen owns it from here on
    CustomAnimator::animatePresentationOfViewController(*dialog, *this);
}

void LoginEmailViewController::didSelectUserToRecover(const std::optional<platform::KeychainPasswordItem>& item)
{
    if (!item || !biometricHandler) {
        return; // closed without a choice: the step stays as it was
    }
    // Unlike doneAction, a saved account gives both steps the same getFieldText form of the
    // address.
    const std::string email = AbstractValidator::getFieldText(item->account);
    setCurrentEmail(email);
    LoginPasswordViewController::setCurrentEmail(email);
    // The password store may be slow to hand the password out: the step waits for it off the GUI thread.
    runInBackground(
        this, [handler = biometricHandler, item = *item] { return handler->readPassword(item); },
        [](platform::KeychainResult<platform::SecretString> password) { signInWithSavedPassword(std::move(password)); });
}

void LoginEmailViewController::signInWithSavedPassword(platform::KeychainResult<platform::SecretString> password)
{
    // On a read failure the password is reset to a default SecretString and the error is logged.
    // When that is empty, signInWithBiometrics stops at the missing-input alert.
    if (password) {
        LoginPasswordViewController::setCurrentPassword(std::move(password).value());
    } else {
        LoginPasswordViewController::setCurrentPassword({});
        logLine(password.error().text());
    }
    // This method is static and has no screen of its own. It reaches the password step through the
    // window, and true marks the saved origin, so a 400 answer removes the saved sign-in.
    auto* next = qobject_cast<LoginPasswordViewController*>(windows().goToControllerWithName(screens::kLoginPassword));
    if (next) {
        next->signInWithBiometrics(true);
    }
}

} // namespace vantrel::app
