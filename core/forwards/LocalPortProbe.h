#pragma once

#include "core/base/Result.h"

#include <cstdint>

namespace vantrel {

/**
 * Whether a local TCP port can be listened on, tried the way the daemon listens on it: on every local address
 * (IPv6 and IPv4), and on 127.0.0.1 and ::1. The probe's sockets are always closed before it returns, so a probe
 * leaves no listener behind. An error when any of those binds fails (in use, or below 1024 without the right).
 */
class LocalPortProbe {
public:
    virtual ~LocalPortProbe() = default;
    virtual Result<void> canListen(std::uint16_t port) const = 0;
};

/** The probe over this machine's sockets. */
class SocketPortProbe final : public LocalPortProbe {
public:
    Result<void> canListen(std::uint16_t port) const override;
};

} // namespace vantrel
