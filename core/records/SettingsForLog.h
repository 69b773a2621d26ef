#pragma once

#include <string>
#include <string_view>

namespace vantrel {

/**
 * A settings text (or any JSON text of the programs' records) as it may appear in a log line: the value of
 * every member that holds a secret or names the user (sign-in token, install token and command, e-mail,
 * password), at any depth, is replaced by "<redacted>". Text that is not JSON shows only its length. A logger cuts
 * the result to size (excerptForLog).
 */
std::string settingsTextForLog(std::string_view jsonText);

} // namespace vantrel
