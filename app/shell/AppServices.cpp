/*
 * Wires AppServices to the process-wide storage, preferences and REST API, wrapping each call in a
 * small function so the frame sees only the service shape. The version fetch drops unusable
 * bodies, and the profile fetch splits the REST response into user and error.
 */
#include "app/shell/AppServices.h"

#include "app/shell/DaemonLink.h"
#include "app/shell/ReleaseChannel.h"

#include "core/savedaccounts/BiometricHandler.h"
#include "core/base/Utf8.h"
#include "core/service/ShellRESTAPI.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/Log.h"

#include <QDesktopServices>
#include <QProcess>
#include <QUrl>

namespace vantrel::app {
namespace {

void fetchLatestVersionText(AppServices::VersionAnswer answer)
{
    // A transport error, a missing body or a body that is not valid UTF-8 all give nullopt, so
    // callers get decodable text or nothing.
    AbstractAPI::coreAPI().getHttpStringAtUrl(
        latestVersionUrl(),
        [answer = std::move(answer)](std::optional<std::string> bytes, std::optional<Error> error) {
            if (error || !bytes || !isValidUtf8(*bytes)) {
                answer(std::nullopt);
                return;
            }
            answer(std::move(bytes));
        });
}

void fetchStoredProfile(AppServices::ProfileAnswer answer)
{
    // nullopt is passed as the token; the answer gets the response's result and error as they are.
    ShellRESTAPI::sharedAPI().getProfileWithToken(std::nullopt,
                                                  [answer = std::move(answer)](GenericRESTResponse<RESTShellUser> r) {
                                                      answer(std::move(r.result), std::move(r.error));
                                                  });
}

} // namespace

AppServices AppServices::live(DaemonLink& daemon, const SignOut& signOut, DesktopPreferences& desktop)
{
    const SecureStorage& storage = SecureStorage::sharedStorage();
    // The lambdas capture storage and signOut by reference, so both must outlive the returned
    // services.
    return AppServices{
        .storage = storage,
        .preferences = ShellUserDefaults::sharedInstance(),
        .daemon = daemon,
        .fetchLatestVersion = fetchLatestVersionText,
        .fetchProfile = fetchStoredProfile,
        .signOut = [&signOut](SignOut::Step signedOutLocally,
                              SignOut::Step completion) { signOut.run(std::move(signedOutLocally), std::move(completion)); },
        .isAdmin = [&storage] { return storage.isAdmin(); },
        .authorizeAdmin =
            [&storage] {
                AuthorizationRef authorization;
                return static_cast<platform::AuthorizationStatus>(storage.PreauthorizePrivilegedProcess(authorization));
            },
        .openInBrowser = [](const std::string& url) { QDesktopServices::openUrl(QUrl(QString::fromStdString(url))); },
        .startProgram =
            [](const QString& program, const QStringList& arguments) {
                // startDetached does not wait for the program; only a failure to start is logged,
                // and it is reported as false.
                if (!QProcess::startDetached(program, arguments)) {
                    logFormat("could not start {}", program.toStdString());
                    return false;
                }
                return true;
            },
        .desktop = desktop,
        .savedAccounts = [] { return BiometricHandler::create(); },
    };
}

} // namespace vantrel::app
