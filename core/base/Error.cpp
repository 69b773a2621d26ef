/*
 * Formats an Error for log lines and drops the domain when it equals the description, so {"net",
 * 7, "net"} gives "net (7)".
 */
#include "core/base/Error.h"

#include <fmt/format.h>

namespace vantrel {

std::string Error::text() const
{
    if (domain == description) {
        return fmt::format("{} ({})", description, code);
    }
    return fmt::format("{} ({} {})", description, domain, code);
}

} // namespace vantrel
