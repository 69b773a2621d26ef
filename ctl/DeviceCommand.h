#pragma once

#include "ctl/CtlContext.h"

#include <optional>
#include <string>

namespace vantrel::ctl {

/** `devices [SEARCH]`: the account's devices whose name or serial contains SEARCH (any letter case). */
int runDevices(CtlContext& context, const std::optional<std::string>& search);

} // namespace vantrel::ctl
