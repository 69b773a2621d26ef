#pragma once

#include "tests/support/ChildProcess.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vantrel::testing {

/** A message bus of the test's own at a fixed address, so that it can be stopped and started again there. */
class PrivateBus {
public:
    /** Starts the bus listening on the socket file; throws when it does not come up. */
    explicit PrivateBus(const std::filesystem::path& socket);

    void start();
    void stop();

    const std::string& address() const { return m_address; }

private:
    std::string m_address;
    std::unique_ptr<ChildProcess> m_daemon;
};

} // namespace vantrel::testing
