#pragma once

#include <cstddef>
#include <filesystem>
#include <string_view>
#include <system_error>

#include <sys/types.h>

namespace vantrel::platform {

/** How many copies of one damaged file are kept, the newest: a sender of damaged texts cannot fill the disk. */
inline constexpr std::size_t kKeptDamagedCopies = 3;

/**
 * Keeps a damaged file for recovery before anything can write over it: renames file to
 * "<name>.damaged-<UTC time stamp>" in the same folder and leaves a new empty file with mode in its place.
 * Only a file that still holds content moves: when another process has replaced it meanwhile, the new file
 * stays where it is. Older copies beyond kKeptDamagedCopies are removed. keptAs receives the new name; the error is
 * returned when the file could not be moved.
 */
std::error_code setAsideDamagedFile(const std::filesystem::path& file, std::string_view content, mode_t mode,
                                    std::filesystem::path& keptAs);

} // namespace vantrel::platform
