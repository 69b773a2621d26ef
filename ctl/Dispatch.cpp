/*
 * Turns a parsed invocation into a command run and returns its exit status. Help and version are
 * answered first; options used outside forward add are rejected; the stored files are verified
 * when running as root. The first word is then looked up in a table that gives each command's
 * allowed operand count and its runner. The daemon link is made on first use through a shared
 * accessor, so only commands that call it join the message channel, and the forward subcommands
 * get their own word-count checks in runForward.
 */
#include "ctl/Dispatch.h"

#include "ctl/AccountCommands.h"
#include "ctl/CompletionCandidates.h"
#include "ctl/DeviceCommand.h"
#include "ctl/ForwardCommands.h"
#include "ctl/HelpText.h"
#include "ctl/StatusCommand.h"

#include "core/store/SecureStorage.h"

#include "platform/Environment.h"

#include <fmt/format.h>

#include <functional>
#include <optional>
#include <ostream>

namespace vantrel::ctl {
namespace {

// Every usage error goes to err with a pointer to --help and gives exit status 2.
int badUsage(std::ostream& err, std::string_view problem)
{
    err << "vantrelctl: " << problem << "\nTry 'vantrelctl --help' for more information.\n";
    return kBadUsage;
}

/** The daemon's link, made when a command first needs it. */
using DaemonAccess = std::function<DaemonLink&()>;

/** A command of the first word: how many operands follow it, and what runs it. */
struct Command {
    const char* name;
    // Operands are the words after the first one; for example, export needs exactly 1, and devices
    // takes 0 or 1.
    std::size_t minOperands;
    std::size_t maxOperands;
    std::function<int()> run;
};

int runForward(const Invocation& invocation, CtlContext& context, const DaemonAccess& daemon, std::ostream& err)
{
    const auto& words = invocation.words;
    // A missing second word becomes the empty action, which selects the "needs list, add or rm"
    // message.
    const std::string action = words.size() > 1 ? words[1] : "";
    // Each action checks the full word count, so "forward list x" and a bare "forward rm" fall
    // through to bad usage.
    if (action == "list" && words.size() == 2) {
        return runForwardList(context);
    }
    if (action == "add" && words.size() == 2) {
        // runForwardAdd dereferences all three options, so their presence is checked here, before
        // any sign-in check or service call.
        if (!invocation.device || !invocation.remotePort || !invocation.localPort) {
            return badUsage(err, "forward add needs --device, --remote and --local");
        }
        return runForwardAdd(context, daemon(), invocation);
    }
    if (action == "rm" && words.size() == 3) {
        return runForwardRemove(context, daemon(), words[2]);
    }
    return badUsage(err, action.empty() ? "forward needs list, add or rm"
                                        : fmt::format("bad use of 'forward {}'", action));
}

} // namespace

int runInvocation(const Invocation& invocation, boost::asio::io_context& loop, std::ostream& out, std::ostream& err)
{
    // Help takes precedence over version and over any command, and neither needs a command word.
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
    // These options are refused with any other command rather than silently ignored.
    if (!forwardAdd && (invocation.device || invocation.remotePort || invocation.localPort || invocation.unrestricted)) {
        return badUsage(err, "--device, --remote, --local and --unrestricted belong to 'forward add'");
    }
    CtlContext context(loop, out, err, invocation.json, Painter(wantsColour(outputSetting(invocation.colour))));
    // Root reads what the group's members may have replaced: a link or a file not as the programs leave it stops it.
    if (platform::runsAsRoot()) {
        if (const auto verified = context.storage().verifyFiles(); !verified) {
            return context.fail(verified.error().description);
        }
    }
    // Only the commands that talk to the daemon join the message bus: listings work without one.
    std::optional<DaemonLink> link;
    // The accessor holds link by reference and emplaces it on the first call, so a run makes at
    // most one DaemonLink, however many times it is asked for.
    const DaemonAccess daemon = [&]() -> DaemonLink& {
        if (!link) {
            link.emplace(context);
        }
        return *link;
    };
    // operand(at) gives nothing when the word is absent, which is how login and devices receive
    // their optional operand.
    const auto operand = [&](std::size_t at) { return words.size() > at ? std::optional(words[at]) : std::nullopt; };
    // forward allows up to 2 operands to cover "forward rm ID"; runForward applies the exact count
    // for each action.
    const Command commands[] = {
        {"status", 0, 0, [&] { return runStatus(context, daemon()); }},
        {"watch", 0, 0, [&] { return runWatch(context, daemon(), loop); }},
        {"login", 0, 1, [&] { return runLogin(context, daemon(), operand(1)); }},
        {"logout", 0, 0, [&] { return runLogout(context, daemon()); }},
        {"devices", 0, 1, [&] { return runDevices(context, operand(1)); }},
        {"forward", 0, 2, [&] { return runForward(invocation, context, daemon, err); }},
        {"export", 1, 1, [&] { return runExport(context, words[1]); }},
        {"import", 1, 1, [&] { return runImport(context, daemon(), words[1]); }},
        // For the shell completion scripts; not in the help.
        {"__complete", 1, 1, [&] { return runCompletionCandidates(context, words[1]); }},
    };
    for (const Command& command : commands) {
        if (words[0] != command.name) {
            continue;
        }
        // For example, "devices gateway" has 1 operand, which is within 0 to 1, while a bare
        // "export" has 0, which is below its minimum of 1.
        const std::size_t operands = words.size() - 1;
        if (operands < command.minOperands || operands > command.maxOperands) {
            return badUsage(err, fmt::format("wrong number of arguments for '{}'", command.name));
        }
        return command.run();
    }
    return badUsage(err, fmt::format("unknown command '{}'", words[0]));
}

} // namespace vantrel::ctl
