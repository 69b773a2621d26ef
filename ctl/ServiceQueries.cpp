/*
 * Turns the service client's callback calls into blocking results for the command-line tool. Each
 * fetch hands its call to the context's awaitCall and folds the optional response into a Result.
 * requireSignedIn has to run before the fetches, since it copies the stored token into the
 * preferences that the requests read.
 */
#include "ctl/ServiceQueries.h"

#include "core/service/ShellRESTAPI.h"
#include "core/store/SecureStorage.h"
#include "core/store/ShellUserDefaults.h"

namespace vantrel::ctl {
namespace {

template <class T>
Result<T> resultOf(const std::optional<GenericRESTResponse<T>>& answer)
{
    // There are three failure cases: awaitCall gave no response at all (code 1), the service
    // answered with an error (passed through as is), or the response carries no result (code 2).
    if (!answer) {
        return Error{"vantrel.ctl.service", 1, "The Corvane service did not answer in time.", nullptr};
    }
    if (answer->error) {
        return *answer->error;
    }
    if (!answer->result) {
        return Error{"vantrel.ctl.service", 2, "The Corvane service gave an empty answer.", nullptr};
    }
    return *answer->result;
}

} // namespace

Result<void> requireSignedIn(CtlContext& context)
{
    const auto token = textOf(context.storage().getConfig().stnAuthToken);
    // A missing token and an empty token both count as signed out.
    if (!token || token->empty()) {
        return Error{"vantrel.ctl.account", 1, "Not signed in; sign in with 'vantrelctl login' first.", nullptr};
    }
    // The preferences hold the working copy that requests read; the settings file is the shared one.
    ShellUserDefaults::sharedInstance().setAuthToken(*token, false);
    return {};
}

Result<RESTShellUser> fetchProfile(CtlContext& context)
{
    return resultOf(context.awaitCall<RESTShellUser>([](auto completion) {
        ShellRESTAPI::sharedAPI().getProfileWithToken(std::nullopt, std::move(completion));
    }));
}

Result<Json> fetchDevices(CtlContext& context)
{
    auto devices = resultOf(context.awaitCall<Json>(
        [](auto completion) { ShellRESTAPI::sharedAPI().getDevices(std::move(completion)); }));
    // An error result passes through unchanged. Only a successful answer whose JSON is not an
    // array becomes error code 3.
    if (devices && !devices.value().is_array()) {
        return Error{"vantrel.ctl.service", 3, "The Corvane service's device list is not a list.", nullptr};
    }
    return devices;
}

} // namespace vantrel::ctl
