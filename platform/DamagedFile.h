#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace vantrel::platform {

/**
 * Keeps a damaged file for recovery before anything can write over it: renames file to
 * "<name>.damaged-<UTC time stamp>" in the same folder and leaves a new empty file with mode in its place.
 * Only a file that still holds content moves: when another process has replaced it meanwhile, the new file
 * stays where it is. keptAs receives the new name; the error is returned when the file could not be moved.
 */
std::error_code setAsideDamagedFile(const std::filesystem::path& file, std::string_view content, mode_t mode,
                                    std::filesystem::path& keptAs);

} // namespace vantrel::platform
