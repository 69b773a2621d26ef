/*
 * Holds the output streams, the listing and colour options and the main io_context shared by every
 * command. It drives that queue in bounded slices, so a wait on the daemon or the service ends at
 * a deadline.
 */
#include "ctl/CtlContext.h"

#include "core/store/SecureStorage.h"

#include <ostream>

namespace vantrel::ctl {

CtlContext::CtlContext(boost::asio::io_context& loop, std::ostream& out, std::ostream& err, bool json,
                       Painter painter)
    : m_loop(loop)
    , m_out(out)
    , m_err(err)
    , m_json(json)
    , m_painter(painter)
{
}

SecureStorage& CtlContext::storage() const
{
    return SecureStorage::sharedStorage();
}

int CtlContext::fail(std::string_view line)
{
    // Flushing out first puts the failure line after any output already written, when both streams
    // go to the same terminal.
    m_out.flush();
    m_err << line << std::endl;
    return kFailure;
}

bool CtlContext::runUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline)
{
    const auto stopAt = std::chrono::steady_clock::now() + deadline;
    while (!done()) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= stopAt) {
            return false;
        }
        // run_one_for leaves the context stopped once it runs out of work, and a stopped context
        // returns at once, so each slice needs restart.
        m_loop.restart();
        // Each slice lasts at most 50 ms, so done() is rechecked after every handler and at least
        // that often; with 120 ms left the slices are 50, 50 and 20 ms.
        m_loop.run_one_for(std::min<std::chrono::steady_clock::duration>(stopAt - now, std::chrono::milliseconds(50)));
    }
    return true;
}

void CtlContext::runFor(std::chrono::milliseconds duration)
{
    m_loop.restart();
    m_loop.run_for(duration);
}

} // namespace vantrel::ctl
