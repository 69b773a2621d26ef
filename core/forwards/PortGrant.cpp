/*
 * Sorts the profile's forwarding ports into one of four kinds once, when the grant is made, and
 * answers port questions from that kind. Only a list of ports is searched.
 */
#include "core/forwards/PortGrant.h"

#include "core/records/PortNumber.h"

#include <algorithm>

namespace vantrel {
namespace {

bool isListOfOnlyMinusOne(const JsonField& ports)
{
    // Only a list of exactly one -1 means every port; [-1, 22] is Listed, and there -1 matches no
    // port.
    return ports.is_array() && ports.size() == 1 && integerValueOf(ports[0]) == -1;
}

} // namespace

PortGrant::PortGrant(const JsonField& forwardingPorts)
    : m_ports(forwardingPorts)
{
    if (!isPresent(forwardingPorts)) {
        m_kind = Kind::Unknown;
    } else if (!forwardingPorts.is_array() || forwardingPorts.empty()) {
        m_kind = Kind::Nothing; // an empty list, or something that is no list at all: grant nothing
    } else if (isListOfOnlyMinusOne(forwardingPorts)) {
        m_kind = Kind::Everything;
    } else {
        m_kind = Kind::Listed;
    }
}

bool PortGrant::allows(const JsonField& remotePort) const
{
    switch (m_kind) {
    case Kind::Unknown:
    case Kind::Everything:
        // With no known restriction, any port is allowed, even one that cannot be read.
        return true;
    case Kind::Nothing:
        return false;
    case Kind::Listed:
        break;
    }
    const auto port = portNumberOf(remotePort);
    // A remote port that cannot be read is refused. Entries that are neither numbers nor texts are
    // skipped, so ["22", 80] allows "80".
    return port && std::any_of(m_ports.begin(), m_ports.end(), [&](const Json& granted) {
               return (granted.is_number() || granted.is_string()) && integerValueOf(granted) == *port;
           });
}

} // namespace vantrel
