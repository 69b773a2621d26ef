#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::platform {

/** Whether standard input, or standard output, is a terminal (not a pipe or a file). */
bool standardInputIsTerminal();
bool standardOutputIsTerminal();

/**
 * One line of standard input without its line break; nothing at the end of input. On a terminal the prompt goes to
 * standard error first, and with hidden the typed characters are not shown (the terminal's echo is off until the
 * line is read, and restored even when reading fails). Without a terminal (a script's pipe) no prompt is shown.
 */
std::optional<std::string> readInputLine(std::string_view prompt, bool hidden);

} // namespace vantrel::platform
