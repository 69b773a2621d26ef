#pragma once

#include <filesystem>
#include <system_error>

namespace vantrel::platform {

/**
 * Makes file readable and writable by its owner alone, never through a link: creates it empty with mode 0600 where
 * it is missing, else takes every right of the group and others from it. Files the owner's programs keep in a
 * folder others may read (a home folder of mode 0755, say) stay theirs. An error when neither can be done.
 */
std::error_code makeOwnerOnlyFile(const std::filesystem::path& file);

} // namespace vantrel::platform
