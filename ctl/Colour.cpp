/*
 * Decides whether the tool colours its output and applies the colours. outputSetting reads whether
 * the output is a terminal and the TERM and NO_COLOR variables. wantsColour weighs these against
 * the --color choice, and Painter wraps text in escape sequences when enabled.
 */
#include "ctl/Colour.h"

#include "platform/Environment.h"
#include "platform/Terminal.h"

namespace vantrel::ctl {

std::optional<ColourChoice> colourChoiceNamed(std::string_view word)
{
    if (word == "auto") {
        return ColourChoice::Auto;
    }
    if (word == "always") {
        return ColourChoice::Always;
    }
    if (word == "never") {
        return ColourChoice::Never;
    }
    return std::nullopt;
}

bool wantsColour(const ColourSetting& setting)
{
    switch (setting.choice) {
    case ColourChoice::Always:
        return true;
    case ColourChoice::Never:
        return false;
    case ColourChoice::Auto:
        break;
    }
    // Under auto, all three conditions must hold. For example, a terminal with TERM=xterm but with
    // NO_COLOR present gives false.
    return setting.outputIsTerminal && !setting.noColour && !setting.dumbTerminal;
}

ColourSetting outputSetting(ColourChoice choice)
{
    const auto terminal = platform::environmentValue("TERM");
    return {choice, platform::standardOutputIsTerminal(), platform::environmentValue("NO_COLOR").has_value(),
            !terminal || *terminal == "dumb"};
}

std::string Painter::paint(std::string_view text, Tone tone) const
{
    if (!m_enabled) {
        return std::string(text);
    }
    const char* start = "";
    switch (tone) {
    case Tone::Good:
        start = "\x1b[32m"; // green
        break;
    case Tone::Pending:
        start = "\x1b[33m"; // yellow
        break;
    case Tone::Bad:
        start = "\x1b[1;31m"; // bold red
        break;
    case Tone::Quiet:
        start = "\x1b[2m"; // dim
        break;
    }
    // Every painted piece ends with the reset sequence, so a colour does not carry into the text
    // that follows.
    return start + std::string(text) + "\x1b[0m";
}

} // namespace vantrel::ctl
