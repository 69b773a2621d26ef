#pragma once

#include "core/base/JsonValue.h"

#include <optional>
#include <string>
#include <vector>

namespace vantrel::ctl {

/**
 * The stored forwards as the tool lists them, ordered by local port: {"id", "device", "serial", "remote_port",
 * "local_port", "unrestricted"} each, "id" being the forward's key in the forwards file.
 */
std::vector<Json> forwardRows(const Json& storedForwards);

/** The key of the stored forward named by its key or by its local port; nothing when none matches. */
std::optional<std::string> findForward(const Json& storedForwards, const std::string& keyOrLocalPort);

} // namespace vantrel::ctl
