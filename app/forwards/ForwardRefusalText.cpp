/*
 * Turns an error from the forward editor into the text the user reads. Each code in the refusal
 * domain maps to a text looked up by key. Any other error, and any code outside the enum, falls
 * back to the error's own description.
 */
#include "app/forwards/ForwardRefusalText.h"

#include "app/shell/Texts.h"

#include "core/forwards/PortText.h"

namespace vantrel::app {

QString forwardRefusalText(const Error& refusal, const ForwardEdit& edit, const JsonField& forwardingPorts)
{
    if (refusal.domain != kForwardRefusalDomain) {
        return QString::fromStdString(refusal.description);
    }
    switch (static_cast<ForwardRefusal>(refusal.code)) {
    case ForwardRefusal::NoDevice:
        return text("crv_refusal_no_device");
    case ForwardRefusal::BadRemotePort:
        return text("crv_refusal_bad_remote_port");
    case ForwardRefusal::BadLocalPort:
        return text("crv_refusal_bad_local_port");
    case ForwardRefusal::NoRemotePortGranted:
        return text("crv_refusal_no_remote_port_granted");
    case ForwardRefusal::RemotePortNotGranted:
        // The refused remote port fills the first placeholder, or 0 when its text is no port. The
        // granted ports, as text, fill the second.
        return text("crv_refusal_remote_port_not_granted")
            .arg(portFromText(edit.remotePortText).value_or(0))
            .arg(QString::fromStdString(grantedPortsText(forwardingPorts)));
    case ForwardRefusal::LocalPortAssigned:
        return text("crv_refusal_local_port_assigned");
    case ForwardRefusal::LocalPortUnavailable:
        return text("crv_refusal_local_port_unavailable");
    }
    return QString::fromStdString(refusal.description);
}

} // namespace vantrel::app
