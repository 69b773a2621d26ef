#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace vantrel::platform {

/** How long one question to the fingerprint service may take before it counts as unanswered. */
inline constexpr std::chrono::milliseconds kFingerprintServiceTimeout{1000};

/**
 * Whether the fingerprint service (fprintd, on the system message bus or on the bus at systemBusAddress) reports
 * an enrolled finger for the current user on its default reader. False when there is no fprintd, no reader, no
 * enrolled finger, or no answer within callTimeout per question (two questions at most). Blocks the calling
 * thread meanwhile; thread-safe.
 */
bool hasEnrolledFingerprint(const std::optional<std::string>& systemBusAddress,
                            std::chrono::milliseconds callTimeout = kFingerprintServiceTimeout);

} // namespace vantrel::platform
