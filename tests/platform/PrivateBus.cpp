/*
 * Runs a dbus-daemon child process on a Unix socket path, so a test can stop the bus and start it
 * again at the same address. The constructor starts it at once, start waits until the daemon
 * reports its address, and stop destroys the child process handle.
 */
#include "tests/platform/PrivateBus.h"

#include <chrono>
#include <stdexcept>
#include <thread>

namespace vantrel::testing {

PrivateBus::PrivateBus(const std::filesystem::path& socket)
    : m_address("unix:path=" + socket.string())
{
    start();
}

void PrivateBus::start()
{
    using namespace std::chrono_literals;
    m_daemon = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-daemon",
        std::vector<std::string>{"--config-file=" VANTREL_PRIVATE_BUS_CONFIG, "--address=" + m_address, "--nofork",
                                 "--print-address"});
    // It prints its address once it accepts connections.
    for (int i = 0; i < 1000 && m_daemon->standardOutput().find('\n') == std::string::npos; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    // After 1000 waits of 10 ms (about ten seconds) with no newline, the start counts as failed,
    // and the daemon's error output goes into the exception.
    if (m_daemon->standardOutput().find('\n') == std::string::npos) {
        throw std::runtime_error("the test bus did not start: " + m_daemon->standardError());
    }
}

void PrivateBus::stop()
{
    m_daemon.reset();
}

} // namespace vantrel::testing
