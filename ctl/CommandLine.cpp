/*
 * Turns the tool's arguments into an Invocation in one pass. Arguments that are not options are
 * collected as words, in order. Known flags set fields, and options that need a value take it
 * after "=" or from the next argument. The first unknown option or missing value ends the parse
 * with a usage error.
 */
#include "ctl/CommandLine.h"

#include <fmt/format.h>

namespace vantrel::ctl {
namespace {

Error usageError(std::string text)
{
    return Error{"vantrel.ctl.usage", 1, std::move(text), nullptr};
}

// "--name=value" or "--name value": the value, or an error when it is missing.
Result<std::string> optionValue(const std::vector<std::string>& arguments, std::size_t& at, const std::string& name)
{
    const std::string& argument = arguments[at];
    // The character right after the name must be "=". For example, "--color=never" gives "never",
    // and "--color=" gives an empty value.
    if (argument.size() > name.size() && argument[name.size()] == '=') {
        return argument.substr(name.size() + 1);
    }
    if (at + 1 >= arguments.size()) {
        return usageError(fmt::format("option '{}' requires an argument", name));
    }
    // Advances the caller's index so that the loop skips the consumed value; "--device -x" takes
    // "-x" as the device.
    return arguments[++at];
}

bool isOption(const std::string& argument, const std::string& name)
{
    // rfind at position 0 tests for a prefix, so "--colorful" is not taken for --color.
    return argument == name || argument.rfind(name + "=", 0) == 0;
}

} // namespace

Result<Invocation> parseCommandLine(const std::vector<std::string>& arguments)
{
    Invocation invocation;
    bool operandsOnly = false;
    for (std::size_t at = 0; at < arguments.size(); ++at) {
        const std::string& argument = arguments[at];
        // A lone "-" and an empty argument count as words, as does every argument after "--".
        if (operandsOnly || argument.empty() || argument[0] != '-' || argument == "-") {
            invocation.words.push_back(argument);
            continue;
        }
        if (argument == "--") {
            operandsOnly = true;
        } else if (argument == "-h" || argument == "--help") {
            invocation.help = true;
        } else if (argument == "--version") {
            invocation.version = true;
        } else if (argument == "--json") {
            invocation.json = true;
        } else if (argument == "-v" || argument == "--verbose") {
            invocation.verbose = true;
        } else if (argument == "--unrestricted") {
            invocation.unrestricted = true;
        } else if (isOption(argument, "--color")) {
            auto value = optionValue(arguments, at, "--color");
            if (!value) {
                return value.error();
            }
            const auto choice = colourChoiceNamed(value.value());
            if (!choice) {
                return usageError(fmt::format("--color takes auto, always or never, not '{}'", value.value()));
            }
            invocation.colour = *choice;
        } else if (isOption(argument, "--device") || isOption(argument, "--remote") || isOption(argument, "--local")) {
            // Cuts off any "=value" so the name alone picks the field. Without "=", find gives
            // npos and the whole argument stays.
            const std::string name = argument.substr(0, argument.find('='));
            auto value = optionValue(arguments, at, name);
            if (!value) {
                return value.error();
            }
            auto& field = name == "--device" ? invocation.device
                : name == "--remote"         ? invocation.remotePort
                                             : invocation.localPort;
            // A repeated option overwrites the earlier one: "--local 1 --local 2" leaves "2".
            field = std::move(value).value();
        } else {
            return usageError(fmt::format("unrecognized option '{}'", argument));
        }
    }
    return invocation;
}

} // namespace vantrel::ctl
