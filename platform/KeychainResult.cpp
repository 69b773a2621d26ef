/*
 * Renders a KeychainError as a log line.
 */
#include "platform/KeychainResult.h"

#include <fmt/format.h>

namespace vantrel::platform {
namespace {

const char* kindName(KeychainErrorKind kind)
{
    switch (kind) {
    case KeychainErrorKind::noPassword:
        return "noPassword";
    case KeychainErrorKind::unexpectedPasswordData:
        return "unexpectedPasswordData";
    case KeychainErrorKind::unexpectedItemData:
        return "unexpectedItemData";
    case KeychainErrorKind::unhandledError:
        // Breaking here lets a value outside the named kinds also fall through to
        // "unhandledError".
        break;
    }
    return "unhandledError";
}

} // namespace

std::string KeychainError::text() const
{
    // For example, unhandledError with status -1 and detail "locked" gives "unhandledError (-1):
    // locked".
    return fmt::format("{} ({}): {}", kindName(kind), status, detail);
}

} // namespace vantrel::platform
