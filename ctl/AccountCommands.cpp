/*
 * Runs the control tool's login and logout commands. Login asks for whatever is missing, signs in
 * at the service, and checks a second-factor code when the service asks for one. It then fetches
 * the profile, builds the settings text and waits for the daemon to store it. Logout runs a
 * SignOut whose command sender forwards each command to the daemon and keeps that command's data.
 * It waits for that data, has the daemon store it and forgets the cached devices. Every failure
 * ends through context.fail with a message.
 */
#include "ctl/AccountCommands.h"

#include "ctl/KnownDevices.h"
#include "ctl/ServiceQueries.h"

#include "core/CoreData/CoreDataManager.h"
#include "core/account/SignIn.h"
#include "core/account/SignOut.h"
#include "core/analytics/ShellKeenTracker.h"
#include "core/messaging/VantrelDaemonUtils.h"
#include "core/forwards/PortText.h"
#include "core/service/ShellRESTAPI.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/Terminal.h"

#include <fmt/format.h>

#include <ostream>

namespace vantrel::ctl {
namespace {

// Reads one line. Visible answers are trimmed; a hidden answer such as the password is kept
// exactly as typed, so its spaces count.
std::optional<std::string> ask(const char* prompt, bool hidden)
{
    auto line = platform::readInputLine(prompt, hidden);
    if (line && !hidden) {
        line = trimmedText(*line);
    }
    return line;
}

// Turns a service call's outcome into its error. No answer at all becomes a timeout error;
// otherwise the result is the answer's own error, which may be empty.
template <class T>
std::optional<Error> errorOf(const std::optional<GenericRESTResponse<T>>& answer)
{
    if (!answer) {
        return Error{"vantrel.ctl.service", 1, "The Corvane service did not answer in time.", nullptr};
    }
    return answer->error;
}

// Time allowed beyond the service timeout for the sign-out to hand over its settings.
constexpr std::chrono::seconds kLocalClearTime{10};

} // namespace

int runLogin(CtlContext& context, DaemonLink& daemon, std::optional<std::string> email)
{
    if (!email) {
        email = ask("E-mail: ", false);
    }
    // An e-mail given on the command line is checked as given; only one typed at the prompt is
    // trimmed.
    if (!email || email->empty()) {
        return context.fail("No e-mail address given.");
    }
    const auto password = ask("Password: ", true);
    if (!password || password->empty()) {
        return context.fail("No password given.");
    }
    // Each step that gets a token from the service also sends it to the daemon (command 199).
    ShellRESTAPI& api = ShellRESTAPI::sharedAPI();
    const auto signedIn = context.awaitCall<RESTLoginResponse>(
        [&](auto completion) { api.connect(*email, *password, std::move(completion)); });
    if (const auto error = errorOf(signedIn)) {
        return context.fail(error->description);
    }
    // A second-factor code is asked for and verified only when the sign-in answer carries that
    // token field; otherwise the flow goes straight to the profile.
    if (signedIn->result && signedIn->result->msgAuthyToken) {
        const auto code = ask("Second-factor code: ", false);
        if (!code || code->empty()) {
            return context.fail("No second-factor code given.");
        }
        const auto verified = context.awaitCall<RESTVerifyTokenResponse>(
            [&](auto completion) { api.verifyTokenWithEmail(*email, *code, std::move(completion)); });
        if (const auto error = errorOf(verified)) {
            return context.fail(error->description);
        }
    }
    const auto profile = fetchProfile(context);
    if (!profile) {
        return context.fail(profile.error().description);
    }
    // The settings text comes from completing the sign-in with the profile, and it is handed to
    // the daemon to store.
    const std::string settings =
        SignIn::completeWithProfile(profile.value(), ShellUserDefaults::sharedInstance(), context.storage());
    if (const auto stored = daemon.awaitSettingsStored(settings); !stored) {
        return context.fail(stored.error().description);
    }
    // Shows the profile's e-mail, or the one typed when the profile has none.
    context.out() << fmt::format("Signed in as {}.\n", textOf(profile.value().msgEmail).value_or(*email));
    return kSuccess;
}

int runLogout(CtlContext& context, DaemonLink& daemon)
{
    // Not being signed in counts as success, so a repeated logout also succeeds.
    if (!requireSignedIn(context)) {
        context.out() << "Not signed in.\n";
        return kSuccess;
    }
    // Stays empty until the sign-out sends a command. value_or("") makes a command without text
    // data still count as sent.
    std::optional<std::string> sentSettings;
    const SignOut signOut(ShellRESTAPI::sharedAPI(), ShellKeenTracker::sharedTracker(),
                          ShellUserDefaults::sharedInstance(), CoreDataManager::instance(), context.storage(),
                          [&sentSettings](const IPCCommand& command) {
                              // Each command goes to the daemon, and its data is kept; the wait
                              // below watches for that.
                              VantrelDaemonUtils::sendCommandAsDaemon(false, command);
                              sentSettings = textOf(command.data).value_or("");
                          });
    // Runs with no callbacks; the end of the sign-out is detected only through sentSettings.
    signOut.run(nullptr, nullptr);
    // The service's logout call has its own deadline; clearing the local data takes a moment more.
    if (!context.runUntil([&] { return sentSettings.has_value(); }, CtlContext::kServiceTimeout + kLocalClearTime)) {
        return context.fail("The sign-out did not finish in time.");
    }
    // The kept settings are stored through the daemon link, so the command returns only once they
    // are stored.
    if (const auto stored = daemon.awaitSettingsStored(*sentSettings); !stored) {
        return context.fail(stored.error().description);
    }
    KnownDevices().forget(); // the next account's devices are others
    context.out() << "Signed out.\n";
    return kSuccess;
}

} // namespace vantrel::ctl
