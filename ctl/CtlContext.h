#pragma once

#include "ctl/Colour.h"

#include "core/service/GenericRESTMessage.h"

#include <boost/asio/io_context.hpp>

#include <chrono>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string_view>

namespace vantrel {
class SecureStorage;
}

namespace vantrel::ctl {

/** Exit statuses: done, refused or failed, bad usage. */
enum ExitStatus : int { kSuccess = 0, kFailure = 1, kBadUsage = 2 };

/**
 * What every command works with: the program's main queue (an io_context this thread runs while it waits),
 * where output and messages go, whether listings are JSON and how the output is coloured. Single-threaded.
 */
class CtlContext {
public:
    /** How long a service call may take before the command gives up. */
    static constexpr std::chrono::seconds kServiceTimeout{30};

    CtlContext(boost::asio::io_context& loop, std::ostream& out, std::ostream& err, bool json, Painter painter);

    std::ostream& out() { return m_out; }
    bool json() const { return m_json; }
    const Painter& painter() const { return m_painter; }
    SecureStorage& storage() const;

    /** Writes the one line that says why the command failed; returns kFailure. */
    int fail(std::string_view line);

    /** Runs the main queue until done() holds or the deadline passes; whether done() held. */
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline);
    /** Runs the main queue for the given time. */
    void runFor(std::chrono::milliseconds duration);

    /**
     * Starts a service call with a completion and runs the main queue until it completes; nothing when it did not
     * within kServiceTimeout.
     */
    template <class T>
    std::optional<GenericRESTResponse<T>> awaitCall(
        const std::function<void(std::function<void(GenericRESTResponse<T>)>)>& start)
    {
        // Shared with the completion, which may still come after a timeout.
        auto answer = std::make_shared<std::optional<GenericRESTResponse<T>>>();
        start([answer](GenericRESTResponse<T> response) { *answer = std::move(response); });
        runUntil([&] { return answer->has_value(); }, kServiceTimeout);
        return *answer;
    }

private:
    boost::asio::io_context& m_loop;
    std::ostream& m_out;
    std::ostream& m_err;
    const bool m_json;
    const Painter m_painter;
};

} // namespace vantrel::ctl
