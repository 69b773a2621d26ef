/*
 * Starts polkit's terminal agent for the current process and waits up to five seconds for it to
 * report that it has registered, so a prompt asked for right after construction already finds it.
 * The report is a pipe whose write end the child holds as descriptor 3. The destructor ends and
 * reaps the child.
 */
#include "platform/PolkitTerminalAgent.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

namespace vantrel::platform {
namespace {

constexpr const char* kAgent = "/usr/bin/pkttyagent";
constexpr int kRegistrationTimeoutMs = 5000;

} // namespace

PolkitTerminalAgent::PolkitTerminalAgent()
{
    if (::isatty(STDIN_FILENO) != 1 || ::access(kAgent, X_OK) != 0) {
        return;
    }
    int notify[2];
    // O_CLOEXEC keeps both ends out of other spawned programs; the dup2 file action gives the
    // child a descriptor 3 without that flag, so the agent still inherits it.
    if (::pipe2(notify, O_CLOEXEC) != 0) {
        return;
    }
    // The agent closes the notification descriptor once it is registered; the child gets it as descriptor 3.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, notify[1], 3);
    std::vector<std::string> arguments = {kAgent, "--process", std::to_string(::getpid()), "--fallback",
                                          "--notify-fd", "3"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    if (::posix_spawn(&m_pid, kAgent, &actions, nullptr, argv.data(), environ) != 0) {
        m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    ::close(notify[1]);
    if (m_pid > 0) {
        // poll returns on hang-up, on timeout or on error; construction goes on in every case,
        // since the agent keeps running.
        pollfd registered{notify[0], POLLIN, 0};
        ::poll(&registered, 1, kRegistrationTimeoutMs);
    }
    ::close(notify[0]);
}

PolkitTerminalAgent::~PolkitTerminalAgent()
{
    if (m_pid > 0) {
        ::kill(m_pid, SIGTERM);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
    }
}

} // namespace vantrel::platform
