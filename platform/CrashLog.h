#pragma once

namespace vantrel::platform {

/**
 * From now on, a fatal signal (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) writes one line to standard error,
 * "fatal signal <n>, backtrace: <addresses>", and then ends the program as the signal would have. Nothing is
 * sent anywhere. Call once at start.
 */
void logFatalSignals();

} // namespace vantrel::platform
