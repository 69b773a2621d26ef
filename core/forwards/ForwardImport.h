#pragma once

#include "core/base/JsonValue.h"
#include "core/base/Result.h"

#include <string_view>

namespace vantrel {

/** The text shown when a file cannot be imported as the forwards. */
inline constexpr const char* kInvalidSettingsFormat = "Invalid settings format.";

/**
 * Checks a file's text before it replaces every stored forward: it must be a JSON object whose every member is a
 * forward record (an object with a local port and a remote port, each a port number as text or number, and a
 * device object). An empty object is valid: importing it removes every forward. Anything else (an array, text
 * that is not JSON or not UTF-8, a member that is no forward) is refused with kInvalidSettingsFormat, so a wrong
 * file cannot wipe the forwards or leave records the programs cannot run.
 *
 * Returns the parsed forwards; the text itself is what gets stored.
 */
Result<Json> checkForwardsImport(std::string_view text);

} // namespace vantrel
