#pragma once

#include "platform/UniqueFd.h"

#include <cstdint>

namespace vantrel::testing {

/** Another program of this machine listening on 127.0.0.1:port, for as long as it lives. */
class PortSquatter {
public:
    explicit PortSquatter(std::uint16_t port);

    /** Whether it holds the port (false when someone else had it first). */
    bool listening() const { return m_listening; }

private:
    platform::UniqueFd m_socket;
    bool m_listening = false;
};

} // namespace vantrel::testing
