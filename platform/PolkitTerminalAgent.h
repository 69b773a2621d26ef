#pragma once

#include <sys/types.h>

namespace vantrel::platform {

/**
 * polkit's text agent (pkttyagent) for this process, while this object lives: an admin prompt asked for this
 * process then comes in the terminal. It is a fallback: where a desktop agent is registered, that one answers.
 * Does nothing when standard input is not a terminal or pkttyagent is not installed. The agent is stopped and
 * reaped when this object goes away.
 */
class PolkitTerminalAgent {
public:
    PolkitTerminalAgent();
    ~PolkitTerminalAgent();
    PolkitTerminalAgent(const PolkitTerminalAgent&) = delete;
    PolkitTerminalAgent& operator=(const PolkitTerminalAgent&) = delete;

private:
    pid_t m_pid = -1;
};

} // namespace vantrel::platform
