#pragma once

#include <cstddef>

namespace vantrel {

/**
 * How many relay connections the daemon keeps open ahead of clients, across all its forwards: each one holds a
 * TLS connection and a session at the relay, so their number stays small whatever the number of forwards.
 *
 * Runs on the main queue's executor: every call must be made there. Shared by the daemon and its listeners.
 */
class WarmRelayBudget final {
public:
    static constexpr std::size_t kDefaultLimit = 16;

    explicit WarmRelayBudget(std::size_t limit = kDefaultLimit)
        : m_limit(limit)
    {
    }

    /** Takes one place for a connection about to be opened; false when every place is taken. */
    bool take()
    {
        if (m_used >= m_limit) {
            return false;
        }
        ++m_used;
        return true;
    }
    /** Gives back the place of a connection that was taken by a client, closed or lost. */
    void giveBack()
    {
        if (m_used > 0) {
            --m_used;
        }
    }
    std::size_t used() const { return m_used; }

private:
    const std::size_t m_limit;
    std::size_t m_used = 0;
};

} // namespace vantrel
