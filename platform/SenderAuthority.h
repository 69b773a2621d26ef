#pragma once

#include "platform/Authorization.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vantrel::platform {

/**
 * Asks the system's authorization service (polkit) whether the program behind a connection on the message bus may
 * perform an action: the question a service asks about the sender of a request, so that the answer holds for that
 * sender and not for the service itself. The user may be asked to authenticate, by the desktop's or the terminal's
 * agent; the question does not block the caller. Thread-safe.
 */
class SenderAuthority {
public:
    using Completion = std::function<void(AuthorizationStatus)>;

    virtual ~SenderAuthority() = default;

    /** Asks whether busName may perform actionId; completion runs once, on another thread, with the answer. */
    virtual void checkSender(const std::string& busName, const std::string& actionId, Completion completion) = 0;

    /**
     * polkit on the message bus at address (the system bus when none is given). When that bus cannot be reached,
     * every question is answered Failed.
     */
    static std::unique_ptr<SenderAuthority> polkitOn(const std::optional<std::string>& address);
};

} // namespace vantrel::platform
