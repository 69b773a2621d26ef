/*
 * Asks polkit's Authority object over D-Bus, through sdbus-c++, whether a bus name may perform an
 * action. polkitOn() connects to the system bus or to a given address and returns an authority
 * that sends CheckAuthorization asynchronously and maps the reply to an AuthorizationStatus. When
 * no connection can be made, it returns one that answers Failed at once.
 */
#include "platform/SenderAuthority.h"

#include "platform/Log.h"

#include <sdbus-c++/sdbus-c++.h>

#include <map>

namespace vantrel::platform {
namespace {

constexpr const char* kPolkitName = "org.freedesktop.PolicyKit1";
constexpr const char* kAuthorityPath = "/org/freedesktop/PolicyKit1/Authority";
constexpr const char* kAuthorityInterface = "org.freedesktop.PolicyKit1.Authority";
// The CheckAuthorization flag that lets polkit ask the user to authenticate instead of refusing
// outright.
constexpr std::uint32_t kAllowUserInteraction = 1;
// Long enough for a person to type a password into the prompt; polkit ends its own prompt before that.
constexpr auto kAnswerTimeout = std::chrono::minutes(5);

using Subject = sdbus::Struct<std::string, std::map<std::string, sdbus::Variant>>;
using AuthorizationResult = sdbus::Struct<bool, bool, std::map<std::string, std::string>>;

class PolkitSenderAuthority final : public SenderAuthority {
public:
    explicit PolkitSenderAuthority(std::unique_ptr<sdbus::IConnection> connection)
        : m_authority(sdbus::createProxy(std::move(connection), kPolkitName, kAuthorityPath))
    {
    }

    void checkSender(const std::string& busName, const std::string& actionId, Completion completion) override
    {
        // The subject is the requesting bus name, not this process, so polkit judges the program
        // that sent the request.
        const Subject subject{"system-bus-name", {{"name", sdbus::Variant(busName)}}};
        const std::map<std::string, std::string> details;
        try {
            // The arguments are the subject, the action, no details, the interaction flag and an
            // empty cancellation id. The lambda copies completion and busName because it runs
            // after checkSender has returned.
            m_authority->callMethodAsync("CheckAuthorization")
                .onInterface(kAuthorityInterface)
                .withTimeout(kAnswerTimeout)
                .withArguments(subject, actionId, details, kAllowUserInteraction, std::string())
                .uponReplyInvoke([completion, busName](const sdbus::Error* error, AuthorizationResult result) {
                    if (error) {
                        logFormat("could not ask polkit about {}: {}", busName, error->getMessage());
                        completion(AuthorizationStatus::Failed);
                        return;
                    }
                    // Example: authorized false with challenge true, the reply when the user could
                    // still authenticate, gives AuthenticationRequired; both false gives Denied.
                    const bool authorized = std::get<0>(result);
                    const bool challenge = std::get<1>(result);
                    completion(authorized  ? AuthorizationStatus::Granted
                               : challenge ? AuthorizationStatus::AuthenticationRequired
                                           : AuthorizationStatus::Denied);
                });
        } catch (const sdbus::Error& error) {
            // A throw while sending means no reply will come, so completion runs here, on the
            // caller's thread, before checkSender returns.
            logFormat("could not ask polkit about {}: {}", busName, error.getMessage());
            completion(AuthorizationStatus::Failed);
        }
    }

private:
    std::unique_ptr<sdbus::IProxy> m_authority; ///< owns its connection and the thread that reads it
};

class UnreachableAuthority final : public SenderAuthority {
public:
    void checkSender(const std::string&, const std::string&, Completion completion) override
    {
        // Each question fails at once, on the caller's thread.
        completion(AuthorizationStatus::Failed);
    }
};

} // namespace

std::unique_ptr<SenderAuthority> SenderAuthority::polkitOn(const std::optional<std::string>& address)
{
    try {
        // A given address is opened as a session-bus connection at that address, so a private bus
        // can take the system bus's place.
        auto connection = address ? sdbus::createSessionBusConnectionWithAddress(*address)
                                  : sdbus::createSystemBusConnection();
        return std::make_unique<PolkitSenderAuthority>(std::move(connection));
    } catch (const sdbus::Error& error) {
        logFormat("polkit cannot be asked, no change that needs an admin will be accepted: {}", error.getMessage());
        return std::make_unique<UnreachableAuthority>();
    }
}

} // namespace vantrel::platform
