#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel {

/** How much of one piece of outside input (a command, a packet, a service answer) a log line shows. */
inline constexpr std::size_t kLogExcerptBytes = 4096;

/**
 * Outside input as a log line may show it: whole when it fits in maxBytes, otherwise its first bytes, never cut
 * inside a UTF-8 character, followed by "... (N bytes in all)". A sender of huge texts thus cannot flood the log,
 * and the reader still learns how much came. Thread-safe (no state).
 */
std::string excerptForLog(std::string_view text, std::size_t maxBytes = kLogExcerptBytes);

} // namespace vantrel
