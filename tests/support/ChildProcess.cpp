/*
 * Runs a program as a child process with its standard output and standard error on two pipes, and
 * collects both on a reader thread. The constructor starts the thread, which appends chunks under
 * m_mutex and signals m_changed on every change. The wait methods block on that condition variable
 * until a condition holds, the pipes close or the deadline passes. waitForExit reaps the child
 * with waitpid and caches its status, and terminate and the destructor build on it, so the reader
 * thread is joined only after the child has ended.
 */
#include "tests/support/ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vantrel::testing {
namespace {

// Keeps each inherited entry unless an addition sets the same name, then appends all additions.
// For example, with PATH=/a inherited and additions {"PATH=/b"}, PATH=/a is dropped and PATH=/b
// comes last.
std::vector<std::string> mergedEnvironment(const std::vector<std::string>& additions)
{
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string_view current(*entry);
        const auto name = current.substr(0, current.find('='));
        bool replaced = false;
        for (const std::string& addition : additions) {
            // Compares against "NAME=" rather than NAME so that an addition for PATHX does not
            // replace PATH.
            replaced = replaced || addition.compare(0, name.size() + 1, std::string(name) + "=") == 0;
        }
        if (!replaced) {
            merged.emplace_back(current);
        }
    }
    merged.insert(merged.end(), additions.begin(), additions.end());
    return merged;
}

// The pointers point into texts, so texts must outlive them and must not be resized. The trailing
// null ends the list as posix_spawn expects.
std::vector<char*> pointersTo(std::vector<std::string>& texts)
{
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment)
{
    int output[2];
    int error[2];
    // O_CLOEXEC keeps the parent's read ends out of the child. The dup2 onto descriptors 1 and 2
    // gives the child working copies of the write ends.
    if (::pipe2(output, O_CLOEXEC) != 0 || ::pipe2(error, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, error[1], STDERR_FILENO);

    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = mergedEnvironment(environment);
    auto argvPointers = pointersTo(argv);
    auto envPointers = pointersTo(envp);
    // posix_spawn reports failure through its return value, not through errno, so strerror takes
    // spawnError.
    const int spawnError = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argvPointers.data(),
                                         envPointers.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    ::close(error[1]);
    if (spawnError != 0) {
        ::close(output[0]);
        ::close(error[0]);
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(spawnError));
    }
    // The lambda captures this, so the object must stay in place while the thread runs. Copying is
    // deleted for that reason.
    m_reader = std::thread([this, outputFd = output[0], errorFd = error[0]] { readOutput(outputFd, errorFd); });
}

ChildProcess::~ChildProcess()
{
    // The reader ends only when both pipes close, so the child is ended first. Otherwise join
    // could block for ever.
    terminate();
    if (m_reader.joinable()) {
        m_reader.join();
    }
}

void ChildProcess::readOutput(int outputFd, int errorFd)
{
    pollfd fds[2] = {{outputFd, POLLIN, 0}, {errorFd, POLLIN, 0}};
    int open = 2;
    char chunk[8192];
    while (open > 0) {
        // Waits with no timeout and goes round again after EINTR. Any other poll failure ends
        // reading, and the object is still marked closed.
        if (::poll(fds, 2, -1) < 0 && errno != EINTR) {
            break;
        }
        for (pollfd& fd : fds) {
            if (fd.fd < 0 || fd.revents == 0) {
                continue;
            }
            const ssize_t count = ::read(fd.fd, chunk, sizeof chunk);
            // Zero means end of file and a negative count is a read error. Either way, this pipe
            // is closed and set to -1, which poll then skips.
            if (count <= 0) {
                ::close(fd.fd);
                fd.fd = -1;
                --open;
                continue;
            }
            std::lock_guard lock(m_mutex);
            (fd.fd == outputFd ? m_output : m_error).append(chunk, static_cast<std::size_t>(count));
            m_changed.notify_all();
        }
    }
    std::lock_guard lock(m_mutex);
    m_closed = true;
    m_changed.notify_all();
}

bool ChildProcess::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds deadline)
{
    std::unique_lock lock(m_mutex);
    // The wait stops early once both pipes are closed, since no more output can come. The result
    // is true only if the condition itself holds.
    return m_changed.wait_for(lock, deadline, [&] { return condition() || m_closed; }) && condition();
}

bool ChildProcess::waitForLine(std::string_view line, std::chrono::milliseconds deadline)
{
    const std::string wanted = std::string(line) + "\n";
    return waitFor(
        [&] { return m_output.rfind(wanted, 0) == 0 || m_output.find("\n" + wanted) != std::string::npos; },
        deadline);
}

bool ChildProcess::waitForError(std::string_view text, std::chrono::milliseconds deadline)
{
    return waitFor([&] { return m_error.find(text) != std::string::npos; }, deadline);
}

std::string ChildProcess::standardError() const
{
    std::lock_guard lock(m_mutex);
    return m_error;
}

std::string ChildProcess::standardOutput() const
{
    std::lock_guard lock(m_mutex);
    return m_output;
}

std::optional<int> ChildProcess::waitForExit(std::chrono::milliseconds deadline)
{
    if (m_exitStatus) {
        return m_exitStatus;
    }
    const auto stopAt = std::chrono::steady_clock::now() + deadline;
    for (;;) {
        int status = 0;
        // WNOHANG makes this a poll, repeated every 5 ms until the deadline. Once reaped, the
        // status is cached, because the pid cannot be waited for again.
        const pid_t done = ::waitpid(m_pid, &status, WNOHANG);
        if (done == m_pid) {
            m_exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            // What the child wrote just before it ended may still be in the pipes: let the reader take it (a
            // process the child left behind may hold them open, hence the bound).
            std::unique_lock lock(m_mutex);
            m_changed.wait_for(lock, std::chrono::seconds(2), [this] { return m_closed; });
            return m_exitStatus;
        }
        // A negative result, for example when there is no such child, gives up at once rather than
        // waiting out the deadline.
        if (done < 0 || std::chrono::steady_clock::now() >= stopAt) {
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int ChildProcess::terminate(std::chrono::milliseconds grace)
{
    // A child that is already reaped is not signalled again. After SIGKILL, the wait is bounded
    // but still may return without a status, and then the result is -1.
    if (!m_exitStatus) {
        ::kill(m_pid, SIGTERM);
        if (!waitForExit(grace)) {
            ::kill(m_pid, SIGKILL);
            waitForExit(std::chrono::seconds(10));
        }
    }
    return m_exitStatus.value_or(-1);
}

} // namespace vantrel::testing
