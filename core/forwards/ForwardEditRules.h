#pragma once

#include "core/base/JsonValue.h"
#include "core/base/Result.h"
#include "core/forwards/LocalPortProbe.h"
#include "core/records/DevicePortAssociation.h"

#include <optional>
#include <string>

namespace vantrel {

/** What a user asks for when making or changing one forward. */
struct ForwardEdit {
    std::optional<RESTShellDevice> device; ///< the chosen device; nothing when none was chosen
    std::string remotePortText;            ///< as typed
    std::string localPortText;             ///< as typed
    bool isUnrestricted = false;           ///< reachable from other machines, not only from this one
    std::optional<std::string> editedKey;  ///< the key of the stored forward being changed; nothing for a new one
};

/** Why an edit was refused: the error's code, in the "vantrel.forward" domain. */
enum class ForwardRefusal : std::int64_t {
    NoDevice = 1,
    BadRemotePort = 2,
    BadLocalPort = 3,
    NoRemotePortGranted = 4,
    RemotePortNotGranted = 5,
    LocalPortAssigned = 6,
    LocalPortUnavailable = 7,
};

/** The refusal's code of an error returned by checkForwardEdit. */
inline constexpr const char* kForwardRefusalDomain = "vantrel.forward";

/**
 * Checks an edit against the forward editor's rules, in the editor's order: a device is chosen; both ports are
 * whole numbers from 1 to 65535 after trimming; the remote port is one the user is granted (forwardingPorts as
 * the profile holds it: absent or [-1] any port, [] none, else the listed ones); no other stored forward uses the
 * local port; the local port can be listened on here (probe). A changed forward that keeps its own local port is
 * not probed: the daemon is listening on it for that very forward.
 *
 * Returns the forward to store (see saveForward), its ports in plain decimal, or the refusal with the text to show
 * the user.
 */
Result<DevicePortAssociation> checkForwardEdit(const ForwardEdit& edit, const Json& storedForwards,
                                               const JsonField& forwardingPorts, const LocalPortProbe& probe);

/** The ports a grant lists, as the user reads them: "22, 80". */
std::string grantedPortsText(const JsonField& forwardingPorts);

/**
 * The stored forwards with forward put under key, replacing what was there. Members of the stored record this
 * forward does not set (written by another version of the programs, say) are kept.
 */
Json saveForward(Json storedForwards, const std::string& key, const DevicePortAssociation& forward);

} // namespace vantrel
