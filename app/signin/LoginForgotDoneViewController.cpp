/*
 * The confirmation after a reset request. setEmailAddress stores the address and writes it into
 * the title, so it must be called before the screen shows. The next button stores that address for
 * the e-mail step and goes there. The re-enter button and the back button both return to the reset
 * request step.
 */
#include "app/signin/LoginForgotDoneViewController.h"

#include "app/shell/CRVWindowController.h"
#include "app/shell/ScreenIds.h"
#include "app/shell/Texts.h"
#include "app/signin/LoginEmailViewController.h"

namespace vantrel::app {

LoginForgotDoneViewController::LoginForgotDoneViewController(QWidget* parent)
    : SignInScreen({"ResetDone", "time_reset_done_page"}, parent)
    , titleView(addLabel("titleView", QString(), QRect(kMargin, 70, kControlWidth, 60)))
    , infoView(addLabel("infoView", text("crv_click_to_reset"), QRect(kMargin, 136, kControlWidth, 60)))
    , nextButton(addButton("nextButton", text("crv_login_title"), QRect(kMargin, 236, kControlWidth, 40)))
    , reenterButton(addButton("reenterButton", text("crv_reenter_email"), QRect(kMargin, 286, kControlWidth, 30)))
{
    addBackButton();
    titleView->setWordWrap(true);
    titleView->setTextFormat(Qt::PlainText); // holds the address as typed
    infoView->setWordWrap(true);
    // Keyboard focus given to the screen lands on the sign-in button, so Enter goes on to sign in.
    setFocusProxy(nextButton);
    connect(nextButton, &QPushButton::clicked, this, [this] { onNextClick(); });
    connect(reenterButton, &QPushButton::clicked, this, [this] { onReenterClick(); });
}

void LoginForgotDoneViewController::setEmailAddress(std::string email)
{
    m_emailAddress = std::move(email);
    // The title is built only here; changing m_emailAddress by other means would not update it.
    titleView->setText(QStringLiteral("%1 %2").arg(text("crv_email_sent_to"), QString::fromStdString(m_emailAddress)));
}

void LoginForgotDoneViewController::onNextClick()
{
    // The e-mail step fills its field from this stored address when it is built.
    LoginEmailViewController::setCurrentEmail(m_emailAddress);
    windows().goToControllerWithName(screens::kLoginEmail);
}

void LoginForgotDoneViewController::onReenterClick()
{
    windows().goToControllerWithName(screens::kLoginForgot);
}

} // namespace vantrel::app
