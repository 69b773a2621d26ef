/*
 * Answers whether the standard streams are terminals and reads one line of input. It prompts on
 * standard error and hides the typed text through a scoped object that turns echo off and back on.
 */
#include "platform/Terminal.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace vantrel::platform {
namespace {

/** Turns the terminal's echo off for its lifetime. */
class HiddenInput {
public:
    HiddenInput()
    {
        // When standard input is not a terminal, tcgetattr fails and m_active stays false, so
        // neither the constructor nor the destructor touches the terminal.
        m_active = ::tcgetattr(STDIN_FILENO, &m_saved) == 0;
        if (m_active) {
            termios quiet = m_saved;
            // Only ECHO is cleared; canonical mode stays on, so getline still receives the whole
            // line after Enter.
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
        }
    }
    ~HiddenInput()
    {
        if (m_active) {
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
            std::cerr << '\n'; // the user's Enter was not echoed either
        }
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

} // namespace

bool standardInputIsTerminal()
{
    return ::isatty(STDIN_FILENO) == 1;
}

bool standardOutputIsTerminal()
{
    return ::isatty(STDOUT_FILENO) == 1;
}

std::optional<std::string> readInputLine(std::string_view prompt, bool hidden)
{
    const bool terminal = standardInputIsTerminal();
    if (terminal) {
        std::cerr << prompt << std::flush;
    }
    std::string line;
    bool read = false;
    if (terminal && hidden) {
        // Scoped to this branch so the echo comes back as soon as getline returns, even when
        // reading fails.
        const HiddenInput quiet;
        read = static_cast<bool>(std::getline(std::cin, line));
    } else {
        read = static_cast<bool>(std::getline(std::cin, line));
    }
    if (!read) {
        return std::nullopt;
    }
    // Drops a carriage return left by CRLF input, so "abc\r" becomes "abc".
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

} // namespace vantrel::platform
