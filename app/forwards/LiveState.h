#pragma once

#include "core/base/JsonValue.h"

#include <QString>

#include <optional>
#include <string>

namespace vantrel::app {

/**
 * What a row of the forwards list says about the daemon serving its forward, from the daemon's status answer
 * (an object of live states keyed by forward key; nothing while the daemon has not answered): listening, or why
 * it is not (the local port could not be listened on, the account may not forward the remote port, no device),
 * or that the daemon does not run the forward at all (nobody signed in there, or the change not reviewed yet).
 */
QString liveStateText(const std::optional<Json>& status, const std::string& forwardKey);

/**
 * What cannot be reached and since when ("service unreachable since 10:05"), as the first forward with an outage
 * says, for the status panel; empty while every forward reaches the service and the relay, or nothing is known.
 */
QString outageSummary(const std::optional<Json>& status);

/** Whether the row's state is a problem the user should see (drawn in the warning colour). */
bool liveStateIsProblem(const std::optional<Json>& status, const std::string& forwardKey);

} // namespace vantrel::app
