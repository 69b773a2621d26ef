#pragma once

#include <boost/asio/io_context.hpp>

#include <chrono>

namespace vantrel {

/** The work of the installation finalizer: mark this installation so that the daemon reports it once. */
class FinalizationHandler {
public:
    FinalizationHandler() = delete;

    /** How long the finalizer waits for the daemon to confirm that it has stored the marker. */
    static constexpr std::chrono::seconds kDaemonAnswerTimeout{5};

    /**
     * Sends the daemon the stored settings with the machine's serial as the installation to report, then runs
     * loop (the program's main queue) until the daemon announces changed settings, which it does once it has
     * stored them, or until patience has passed. Returns whether the daemon answered: without an answer the
     * marker is lost (no daemon took the command) and the finalizer has to run again.
     */
    static bool finalize(boost::asio::io_context& loop, std::chrono::milliseconds patience);
};

} // namespace vantrel
