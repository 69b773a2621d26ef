#pragma once

#include "core/base/Error.h"
#include "core/forwards/ForwardEditRules.h"

#include <QString>

namespace vantrel::app {

/**
 * The editor's refusal of an edit (an error of checkForwardEdit) in the user's language; the refused edit and the
 * user's port grant fill in the ports it names. An error of another kind shows its own description.
 */
QString forwardRefusalText(const Error& refusal, const ForwardEdit& edit, const JsonField& forwardingPorts);

} // namespace vantrel::app
