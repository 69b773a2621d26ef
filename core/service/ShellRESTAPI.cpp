/*
 * Implements the account and device REST client over AbstractAPI's
 * prepareRESTOperationWithMessage. Each public method builds a GenericRESTMessage of named
 * parameters, or none. It then picks either a path under getCallURL or a full device URL, plus an
 * HTTP method and a completion, and hands them to call. Calls that return records wrap their
 * completion with building. building rejects non-object answers, builds the record, hands it to a
 * keeper that stores a token or the profile in the shared preferences, and only then completes.
 * The token is read from and written to ShellUserDefaults, so the next request picks up any
 * change.
 */
#include "core/service/ShellRESTAPI.h"

#include "core/base/Deployment.h"
#include "core/base/ProcessRole.h"
#include "core/service/NetworkError.h"
#include "core/store/ShellUserDefaults.h"

#include "platform/ProgramInfo.h"

#include <fmt/format.h>

namespace vantrel {
namespace {

// Replaces the service's own error text for a sign-in answered with status 400.
constexpr const char* kInvalidCredentials = "Invalid email or password";

// A record-building endpoint answered with JSON that is no object: nothing sensible can be built from it.
bool hasUnexpectedForm(const GenericRESTResponse<Json>& response)
{
    // An absent result passes; only a present non-object is rejected, such as a JSON array or a
    // string in place of a profile.
    return response.result && !response.result->is_object();
}

Error unexpectedFormError()
{
    return networkError(NetworkError::kCannotDecodeContent, "The service's answer has an unexpected form");
}

template <class T>
GenericRESTResponse<T> withResult(GenericRESTResponse<Json>& response, std::optional<T> result)
{
    // Keeps errorCount and httpStatus but moves the error out, so response's error should not be
    // read afterwards.
    return GenericRESTResponse<T>{std::move(result), std::move(response.error), response.errorCount,
                                  response.httpStatus};
}

} // namespace

ShellRESTAPI::ShellRESTAPI(http::Client& client, ShellUserDefaults& preferences)
    : AbstractAPI(client)
    , m_preferences(preferences)
{
}

ShellRESTAPI& ShellRESTAPI::sharedAPI()
{
    // Created on first use and kept for the rest of the process; every caller shares its client
    // and preferences.
    static ShellRESTAPI instance(http::Client::shared(), ShellUserDefaults::sharedInstance());
    return instance;
}

std::string ShellRESTAPI::getCallURL() const
{
    // Read on every call, so switching debug mode sends the next request to the other domain.
    return deployment::serviceBaseUrl(m_preferences.getDebugMode());
}

std::string ShellRESTAPI::getUserAgent() const
{
    const platform::ProgramInfo& program = platform::currentProgram();
    return fmt::format("Corvane/{}({}) iOS/{}", program.shortVersion, program.build,
                       platform::operatingSystemVersion());
}

std::optional<std::string> ShellRESTAPI::getAuthToken() const
{
    return m_preferences.getAuthToken();
}

void ShellRESTAPI::setAuthToken(const JsonField& token)
{
    // The second argument tells the preferences whether to pass the token on to the daemon's
    // settings; the daemon itself passes false.
    m_preferences.setAuthToken(token, !IS_DAEMON.load());
}

ShellRESTAPI::Operation ShellRESTAPI::call(const GenericRESTMessage* message, const std::optional<std::string>& url,
                                           const std::optional<std::string>& path, int method,
                                           Completion<Json> completion, std::optional<int> errorCountLimit,
                                           const std::optional<std::string>& customToken,
                                           const std::optional<boost::asio::any_io_executor>& loop)
{
    // Only the argument order changes: the completion moves after the token to match
    // prepareRESTOperationWithMessage.
    return prepareRESTOperationWithMessage(message, url, path, method, errorCountLimit, customToken,
                                           std::move(completion), loop);
}

template <class Record>
ShellRESTAPI::Completion<Json> ShellRESTAPI::building(Completion<Record> completion,
                                                     std::function<void(const Record&)> keep)
{
    return [completion = std::move(completion), keep = std::move(keep)](GenericRESTResponse<Json> response) {
        // A transport or service error takes precedence; only an error-free answer that is not an
        // object becomes unexpectedFormError.
        if (!response.error && hasUnexpectedForm(response)) {
            response.error = unexpectedFormError();
        }
        if (response.error) {
            completion(withResult<Record>(response, std::nullopt));
            return;
        }
        // An absent result builds the record from a null Json, so a successful empty answer still
        // yields a record and still runs keep.
        Record record = Record::createFromDict(response.result.value_or(Json()));
        // keep runs before the completion, so the completion already sees the stored token or
        // profile.
        keep(record);
        completion(withResult<Record>(response, std::move(record)));
    };
}

ShellRESTAPI::Completion<Json> ShellRESTAPI::storingToken(Completion<RESTLoginResponse> completion)
{
    // Stores msgToken only after a successful answer; with any error, building completes without
    // calling keep.
    return building<RESTLoginResponse>(std::move(completion),
                                       [this](const RESTLoginResponse& login) { setAuthToken(login.msgToken); });
}

ShellRESTAPI::Completion<Json> ShellRESTAPI::storingProfile(Completion<RESTShellUser> completion)
{
    return building<RESTShellUser>(std::move(completion),
                                   [this](const RESTShellUser& user) { m_preferences.setRESTShellUser(user); });
}

ShellRESTAPI::Operation ShellRESTAPI::connect(const std::string& email, const std::optional<std::string>& password,
                                              Completion<RESTLoginResponse> completion)
{
    GenericRESTMessage message;
    // A missing password is passed as a null Json parameter rather than left out of the message.
    message.addParam(email, "email").addParam(password ? Json(*password) : Json(), "password");
    message.skipAuth = true;
    auto storing = storingToken(std::move(completion));
    return call(&message, std::nullopt, "auth/", kMethodPost,
                [storing = std::move(storing)](GenericRESTResponse<Json> response) {
                    // Every failed answer with status 400 is rewritten before storingToken sees
                    // it, so it still completes as an error and stores no token.
                    if (response.error && response.httpStatus == 400) {
                        response.error = Error{kInvalidCredentials, 400, kInvalidCredentials, nullptr};
                    }
                    storing(std::move(response));
                },
                1);
}

ShellRESTAPI::Operation ShellRESTAPI::signUpWithEmail(const std::string& email, Completion<RESTLoginResponse> completion)
{
    GenericRESTMessage message;
    message.addParam(email, "email");
    return call(&message, std::nullopt, "register/", kMethodPost, storingToken(std::move(completion)));
}

ShellRESTAPI::Operation ShellRESTAPI::verifyTokenWithEmail(const std::string& email, const std::string& token,
                                                           Completion<RESTVerifyTokenResponse> completion)
{
    GenericRESTMessage message;
    message.addParam(email, "email").addParam(token, "token");
    return call(&message, std::nullopt, "verify-2fa-token/", kMethodPost,
                building<RESTVerifyTokenResponse>(std::move(completion), [this](const RESTVerifyTokenResponse& verified) {
                    setAuthToken(verified.msgToken);
                }));
}

ShellRESTAPI::Operation ShellRESTAPI::resetPasswordForEmail(const std::string& email, Completion<Json> completion)
{
    GenericRESTMessage message;
    message.addParam(email, "email");
    return call(&message, std::nullopt, "reset-password/", kMethodPost, std::move(completion));
}

ShellRESTAPI::Operation ShellRESTAPI::logoutWithCompletionHandler(Completion<Json> completion)
{
    // Sends no body and goes through no record-building step, so the completion receives the raw
    // answer.
    return call(nullptr, std::nullopt, "auth/", kMethodDelete, std::move(completion));
}

ShellRESTAPI::Operation ShellRESTAPI::getProfileWithToken(const std::optional<std::string>& token,
                                                          Completion<RESTShellUser> completion)
{
    // The token goes in as customToken, and a successful profile answer is then stored through
    // storingProfile.
    return call(nullptr, std::nullopt, "profile/", kMethodGet, storingProfile(std::move(completion)), std::nullopt,
                token);
}

ShellRESTAPI::Operation ShellRESTAPI::setProfile(RESTShellUser user, Completion<RESTShellUser> completion)
{
    // user is a by-value copy, so clearing it for sending leaves the caller's record untouched.
    user.clearForSending();
    GenericRESTMessage message;
    message.params = user.toDictionary();
    return call(&message, std::nullopt, "profile/", kMethodPut, storingProfile(std::move(completion)));
}

ShellRESTAPI::Operation ShellRESTAPI::getDevices(Completion<Json> completion)
{
    return call(nullptr, std::nullopt, "devices/", kMethodGet, std::move(completion));
}

ShellRESTAPI::Operation ShellRESTAPI::callPorts(const std::string& portsUrl, const std::string& identity,
                                                const JsonField& port, const std::string& serviceType,
                                                const boost::asio::any_io_executor& loop,
                                                Completion<Json> completion)
{
    GenericRESTMessage message;
    message.addParam(identity, "m2m_identity").addParam(serviceType, "service").addParam(port, "port");
    // The only call given an executor: loop is passed through so the operation runs and completes
    // there.
    return call(&message, portsUrl, std::nullopt, kMethodPost, std::move(completion), std::nullopt, std::nullopt,
                loop);
}

ShellRESTAPI::Operation ShellRESTAPI::callReboot(const std::string& url, Completion<Json> completion)
{
    // A POST with no body to a full device URL; callDevice builds exactly the same request.
    return call(nullptr, url, std::nullopt, kMethodPost, std::move(completion));
}

ShellRESTAPI::Operation ShellRESTAPI::callDevice(const std::string& url, Completion<Json> completion)
{
    return call(nullptr, url, std::nullopt, kMethodPost, std::move(completion));
}

ShellRESTAPI::Operation ShellRESTAPI::callDelete(const std::string& url, Completion<Json> completion)
{
    return call(nullptr, url, std::nullopt, kMethodDelete, std::move(completion));
}

ShellRESTAPI::Operation ShellRESTAPI::callEdit(const std::string& url, const std::string& name,
                                               Completion<Json> completion)
{
    GenericRESTMessage message;
    message.addParam(name, "name");
    return call(&message, url, std::nullopt, kMethodPatch, std::move(completion));
}

ShellRESTAPI::Operation ShellRESTAPI::getFile(const std::string& url, const std::string& path,
                                              const std::string& identity, Completion<Json> completion)
{
    GenericRESTMessage message;
    // The service parameter is fixed to "remote-file"; only the identity and the path come from
    // the caller.
    message.addParam(identity, "m2m_identity").addParam("remote-file", "service").addParam(path, "path");
    return call(&message, url, std::nullopt, kMethodPost, std::move(completion));
}

ShellRESTAPI::Operation ShellRESTAPI::getWormholeOnWithUrl(const std::string& url, Completion<Json> completion)
{
    return call(nullptr, url, std::nullopt, kMethodGet, std::move(completion));
}

ShellRESTAPI::Operation ShellRESTAPI::setWormholeOn(bool on, const std::string& url, Completion<Json> completion)
{
    GenericRESTMessage message;
    // Sent as a JSON boolean in a PATCH to the device's URL.
    message.addParam(on, "wormhole_enabled");
    return call(&message, url, std::nullopt, kMethodPatch, std::move(completion));
}

} // namespace vantrel
