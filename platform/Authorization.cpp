/*
 * Answers authorization questions through polkit's command-line tools. checkAction runs pkcheck
 * for this process's id and maps its exit status to an AuthorizationStatus. runWithAdminRights
 * runs the tool directly when the process is already root, and through pkexec otherwise. Both
 * block until the child process ends, and a process that could not be run becomes Failed.
 */
#include "platform/Authorization.h"

#include "platform/Environment.h"
#include "platform/ProcessRunner.h"

#include <unistd.h>

namespace vantrel::platform {
namespace {

constexpr const char* kPkexec = "/usr/bin/pkexec";

class PolkitAuthority final : public Authority {
public:
    explicit PolkitAuthority(std::string pkcheck)
        : m_pkcheck(std::move(pkcheck))
    {
    }

    AuthorizationStatus checkAction(const std::string& actionId, bool allowInteraction) override
    {
        // Passing getpid to --process makes polkit judge this process's own user and session.
        std::vector<std::string> arguments{"--action-id", actionId, "--process", std::to_string(::getpid())};
        if (allowInteraction) {
            arguments.emplace_back("--allow-user-interaction");
        }
        const auto outcome = runProcess(m_pkcheck, arguments);
        if (!outcome) {
            return AuthorizationStatus::Failed;
        }
        // pkcheck: 0 authorized, 1 not authorized, 2 interaction needed (and not allowed, or no agent to ask),
        // 3 prompt dismissed, else an error.
        switch (outcome->exitStatus) {
        case 0:
            return AuthorizationStatus::Granted;
        case 1:
            return AuthorizationStatus::Denied;
        case 2:
            // With interaction allowed, status 2 means no prompt could be shown, so the user
            // counts as denied. Without interaction, authenticating could still grant the action.
            return allowInteraction ? AuthorizationStatus::Denied : AuthorizationStatus::AuthenticationRequired;
        case 3:
            return AuthorizationStatus::Dismissed;
        default:
            return AuthorizationStatus::Failed;
        }
    }

    AuthorizationStatus runWithAdminRights(const std::string& tool, const std::vector<std::string>& arguments) override
    {
        std::optional<ProcessOutcome> outcome;
        // As root no prompt is needed, and the tool's exit status is not inspected.
        if (runsAsRoot()) {
            outcome = runProcess(tool, arguments);
        } else {
            std::vector<std::string> withTool{tool};
            withTool.insert(withTool.end(), arguments.begin(), arguments.end());
            outcome = runProcess(kPkexec, withTool);
            // pkexec: 126 the user did not authenticate, 127 it could not authorize at all.
            if (outcome && outcome->exitStatus == 126) {
                return AuthorizationStatus::Dismissed;
            }
            if (outcome && outcome->exitStatus == 127) {
                return AuthorizationStatus::Failed;
            }
        }
        // Any other finished run is Granted, including the tool's own non-zero exit statuses other
        // than 126 and 127.
        return outcome ? AuthorizationStatus::Granted : AuthorizationStatus::Failed;
    }

private:
    const std::string m_pkcheck;
};

} // namespace

std::unique_ptr<Authority> makePolkitAuthority(std::string pkcheck)
{
    return std::make_unique<PolkitAuthority>(std::move(pkcheck));
}

} // namespace vantrel::platform
