#pragma once

#include "core/base/Error.h"

#include <QString>

namespace vantrel::app {

/**
 * What a failed service call shows the user. A failure of this computer's network or of the connection (no
 * network, a timeout, an unreachable or untrusted server, an unreadable answer) is said in the user's language,
 * followed by the technical detail in brackets; an error the service itself sent shows its own words unchanged.
 */
QString serviceErrorText(const Error& error);

} // namespace vantrel::app
