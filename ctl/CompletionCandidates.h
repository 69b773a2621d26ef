#pragma once

#include "ctl/CtlContext.h"

#include <string_view>

namespace vantrel::ctl {

/**
 * What the shell completion scripts offer, one "VALUE<TAB>DESCRIPTION" line each, read from local files only (no
 * service, no daemon), so that a Tab press answers at once:
 *   forwards  the stored forwards' IDs and local ports
 *   devices   the serials of the last device listing and of the stored forwards, while someone is signed in
 * Any other kind is bad usage.
 */
int runCompletionCandidates(CtlContext& context, std::string_view kind);

} // namespace vantrel::ctl
