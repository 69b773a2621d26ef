#include "ctl/Dispatch.h"

#include "ctl/AccountCommands.h"
#include "ctl/DeviceCommand.h"
#include "ctl/ForwardCommands.h"
#include "ctl/HelpText.h"
#include "ctl/StatusCommand.h"

#include <fmt/format.h>

#include <functional>
#include <optional>

#include <ostream>

namespace vantrel::ctl {
namespace {

int badUsage(std::ostream& err, std::string_view problem)
{
    err << "vantrelctl: " << problem << "\nTry 'vantrelctl --help' for more information.\n";
    return kBadUsage;
}

// Whether words are the command and then between minimum and maximum operands.
bool hasOperands(const std::vector<std::string>& words, std::size_t commandWords, std::size_t minimum,
                 std::size_t maximum)
{
    const std::size_t operands = words.size() - commandWords;
    return operands >= minimum && operands <= maximum;
}

int runForward(const Invocation& invocation, CtlContext& context, const std::function<DaemonLink&()>& daemon,
               std::ostream& err)
{
    const auto& words = invocation.words;
    const std::string action = words.size() > 1 ? words[1] : "";
    if (action == "list" && hasOperands(words, 2, 0, 0)) {
        return runForwardList(context);
    }
    if (action == "add" && hasOperands(words, 2, 0, 0)) {
        if (!invocation.device || !invocation.remotePort || !invocation.localPort) {
            return badUsage(err, "forward add needs --device, --remote and --local");
        }
        return runForwardAdd(context, daemon(), invocation);
    }
    if (action == "rm" && hasOperands(words, 2, 1, 1)) {
        return runForwardRemove(context, daemon(), words[2]);
    }
    return badUsage(err, action.empty() ? "forward needs list, add or rm"
                                        : fmt::format("bad use of 'forward {}'", action));
}

} // namespace

int runInvocation(const Invocation& invocation, boost::asio::io_context& loop, std::ostream& out, std::ostream& err)
{
    if (invocation.help) {
        out << helpText();
        return kSuccess;
    }
    if (invocation.version) {
        out << "vantrelctl 1.6 (1.16)\n";
        return kSuccess;
    }
    const auto& words = invocation.words;
    if (words.empty()) {
        return badUsage(err, "no command given");
    }
    const bool forwardAdd = words.size() > 1 && words[0] == "forward" && words[1] == "add";
    if (!forwardAdd && (invocation.device || invocation.remotePort || invocation.localPort || invocation.unrestricted)) {
        return badUsage(err, "--device, --remote, --local and --unrestricted belong to 'forward add'");
    }
    CtlContext context(loop, out, err, invocation.json);
    // Only the commands that talk to the daemon join the message bus: listings work without one.
    std::optional<DaemonLink> link;
    const std::function<DaemonLink&()> daemon = [&]() -> DaemonLink& {
        if (!link) {
            link.emplace(context);
        }
        return *link;
    };
    const std::string& command = words[0];
    if (command == "status" && hasOperands(words, 1, 0, 0)) {
        return runStatus(context, daemon());
    }
    if (command == "watch" && hasOperands(words, 1, 0, 0)) {
        return runWatch(context, daemon(), loop);
    }
    if (command == "login" && hasOperands(words, 1, 0, 1)) {
        return runLogin(context, daemon(), words.size() > 1 ? std::optional(words[1]) : std::nullopt);
    }
    if (command == "logout" && hasOperands(words, 1, 0, 0)) {
        return context.fail("logout is not available in this version of vantrelctl; sign out in Vantrel.");
    }
    if (command == "devices" && hasOperands(words, 1, 0, 1)) {
        return runDevices(context, words.size() > 1 ? std::optional(words[1]) : std::nullopt);
    }
    if (command == "forward") {
        return runForward(invocation, context, daemon, err);
    }
    if (command == "export" && hasOperands(words, 1, 1, 1)) {
        return runExport(context, words[1]);
    }
    if (command == "import" && hasOperands(words, 1, 1, 1)) {
        return runImport(context, daemon(), words[1]);
    }
    const bool known = command == "status" || command == "watch" || command == "login" || command == "logout"
        || command == "devices" || command == "export" || command == "import";
    return badUsage(err, known ? fmt::format("wrong number of arguments for '{}'", command)
                               : fmt::format("unknown command '{}'", command));
}

} // namespace vantrel::ctl
