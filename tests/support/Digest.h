#pragma once

#include <string>
#include <string_view>

namespace vantrel::testing {

/** The SHA-256 digest of bytes (32 raw bytes): compares what went in with what came out of a transfer. */
std::string sha256Of(std::string_view bytes);

} // namespace vantrel::testing
