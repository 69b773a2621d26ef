/*
 * Finishes a sign-in in two asynchronous hops: the profile request, then a daemon send that counts
 * as confirmed once the stored configuration text equals the command's data. Both callbacks hold
 * the screen and the error label through QPointer, so an answer that arrives after the screen is
 * gone is dropped. The progress overlay is hidden on every ending path, while cleanInput and the
 * move to the default screen run only after a confirmed store.
 */
#include "app/signin/ProfileStep.h"

#include "app/shell/AppDelegate.h"
#include "app/shell/AppServices.h"
#include "app/shell/CRVWindowController.h"
#include "app/shell/DaemonLink.h"
#include "app/shell/ServiceErrorText.h"
#include "app/shell/UnstoredChange.h"
#include "app/signin/ErrorDisplay.h"
#include "app/signin/SignInScreen.h"

#include "core/account/SignIn.h"
#include "core/analytics/ShellKeenTracker.h"
#include "core/service/ShellRESTAPI.h"
#include "core/store/SecureStorage.h"

#include <QPointer>

namespace vantrel::app {

void getProfile(SignInScreen& screen, QLabel& errorView, std::function<void()> cleanInput)
{
    ShellRESTAPI::sharedAPI().getProfileWithToken(
        std::nullopt, [self = QPointer<SignInScreen>(&screen), label = QPointer<QLabel>(&errorView),
                       cleanInput = std::move(cleanInput)](GenericRESTResponse<RESTShellUser> answer) {
            // The screen may have been destroyed while the request was out.
            if (!self) {
                return;
            }
            if (!answer.result) {
                self->setProgressVisible(false, QString(), false);
                // A failure with no error object passes an empty text to setError.
                setError(answer.error ? serviceErrorText(*answer.error) : QString(), *label);
                return;
            }
            AppServices& services = AppDelegate::sharedApp()->services();
            const IPCCommand command =
                SignIn::settingsCommandWithProfile(*answer.result, services.preferences, services.storage);
            // Tracked before the daemon confirms, so the sign-in is counted even when the store
            // later fails.
            ShellKeenTracker::sharedTracker().trackHandledEventForName(
                "clickstream", Json{{"page", self->page.name}, {"event_type", "macos_signin"}});
            // The forwards run only once the daemon has the user: until it has stored the settings, the screen
            // waits; a daemon that does not store them leaves the user here, told why.
            const SecureStorage& storage = services.storage;
            services.daemon.sendAndConfirm(
                command,
                [&storage, settingsText = textOf(command.data).value_or("")] {
                    // The confirmation check: the stored configuration is compared with the
                    // command's data, captured as text when the command is sent.
                    return storage.getConfigString() == settingsText;
                },
                [self, label, cleanInput](const DaemonLink::StoreOutcome& outcome) {
                    // The screen can be gone by the time the daemon answers, as with the profile
                    // answer.
                    if (!self) {
                        return;
                    }
                    self->setProgressVisible(false, QString(), false);
                    if (!outcome.stored) {
                        setError(unstoredChangeText(outcome), *label);
                        return;
                    }
                    // The input is cleared only on a confirmed store; on failure the user keeps
                    // what they typed.
                    cleanInput();
                    CRVWindowController::getInstance()->goToDefaultController();
                });
        });
}

} // namespace vantrel::app
