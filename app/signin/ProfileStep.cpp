#include "app/signin/ProfileStep.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/AppServices.h"
#include "app/shell/CRVWindowController.h"
#include "app/shell/DaemonLink.h"
#include "app/signin/ErrorDisplay.h"
#include "app/signin/SignInScreen.h"

#include "core/account/SignIn.h"
#include "core/analytics/ShellKeenTracker.h"
#include "core/service/ShellRESTAPI.h"

#include <QPointer>

namespace vantrel::app {

void getProfile(SignInScreen& screen, QLabel& errorView, std::function<void()> cleanInput)
{
    ShellRESTAPI::sharedAPI().getProfileWithToken(
        std::nullopt, [self = QPointer<SignInScreen>(&screen), label = QPointer<QLabel>(&errorView),
                       cleanInput = std::move(cleanInput)](GenericRESTResponse<RESTShellUser> answer) {
            if (!self) {
                return;
            }
            self->setProgressVisible(false, QString(), false);
            if (!answer.result) {
                const std::string description = answer.error ? answer.error->description : std::string();
                setError(QString::fromStdString(description), *label);
                return;
            }
            AppServices& services = AppDelegate::sharedApp()->services();
            services.daemon.sendCommand(
                SignIn::settingsCommandWithProfile(*answer.result, services.preferences, services.storage));
            ShellKeenTracker::sharedTracker().trackHandledEventForName(
                "clickstream", Json{{"page", self->page.name}, {"event_type", "macos_signin"}});
            cleanInput();
            CRVWindowController::getInstance()->goToDefaultController();
        });
}

} // namespace vantrel::app
