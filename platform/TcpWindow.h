#pragma once

#include <system_error>

namespace vantrel::platform {

/**
 * Bounds the receive window a connected socket advertises to bytes, leaving the system's receive-buffer
 * autotuning on: the buffer still grows only as far as the reader keeps up, up to what the window needs. (Setting
 * the receive buffer size instead fixes it and turns the autotuning off.)
 */
std::error_code clampTcpWindow(int socket, int bytes);

} // namespace vantrel::platform
