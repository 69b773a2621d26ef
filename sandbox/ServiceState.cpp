/*
 * Carries out the sandbox's fault controls across the shared registries. A relay fault goes to the
 * open relay sessions before it is stored. Clearing resumes stalled relays and thaws frozen HTTPS
 * sessions. A freeze stalls both kinds and records, for each, a check of whether its client still
 * holds the socket.
 */
#include "sandbox/ServiceState.h"

#include "sandbox/HttpMessages.h"
#include "sandbox/HttpSession.h"
#include "sandbox/RelaySession.h"

namespace vantrel::sandbox {

namespace {

// Whether the client of a frozen session still holds its connection (a session gone meanwhile holds nothing).
template <class Session> FrozenConnections::ClientHolds clientHolds(const std::shared_ptr<Session>& session)
{
    // Holds only a weak reference, so the check never keeps a finished session alive; a session
    // already gone counts as not held.
    return [weak = std::weak_ptr(session)] {
        const auto alive = weak.lock();
        return alive && FrozenConnections::clientHoldsSocket(alive->socketDescriptor());
    };
}

} // namespace

std::string ServiceState::serviceUrl() const
{
    return origin + std::string(paths::kService);
}

void ServiceState::addFault(Fault fault)
{
    if (fault.isRelayKind()) {
        for (const auto& session : relays.openSessions()) {
            // A counted fault is used up one relay at a time: count 2 with three open relays
            // stalls the first two and then returns without storing it.
            if (fault.count && *fault.count <= 0) {
                return;
            }
            session->applyFault(fault);
            if (fault.count) {
                --*fault.count;
            }
        }
        // Without a count, every open relay gets the fault and it is still stored for new
        // connections.
        if (fault.count && *fault.count <= 0) {
            return;
        }
    }
    faults.add(std::move(fault));
}

void ServiceState::clearFaults()
{
    faults.clear();
    for (const auto& session : relays.openSessions()) {
        session->resume();
    }
    for (const auto& session : connections.openSessions()) {
        session->thaw();
    }
    // Thawed sessions are dropped from the frozen tally, so frozenConnectionsHeld starts from zero
    // again.
    connections.forgetFrozen();
}

std::size_t ServiceState::freezeOpenConnections()
{
    std::size_t frozen = 0;
    for (const auto& session : connections.openSessions()) {
        if (session->socketDescriptor() < 0 || session->servingControl()) {
            continue; // became a relay connection, frozen below; or asked for this freeze
        }
        session->freeze();
        connections.noteFrozen(clientHolds(session));
        ++frozen;
    }
    for (const auto& session : relays.openSessions()) {
        session->applyFault(Fault::relay(Fault::Kind::relayStall));
        connections.noteFrozen(clientHolds(session));
        ++frozen;
    }
    return frozen;
}

} // namespace vantrel::sandbox
