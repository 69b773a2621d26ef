#pragma once

#include <string>

namespace vantrel::app {

/**
 * This system's channel on the release site (Debian packages): the text of its latest version, and the page of a
 * release, which offers the package to download.
 */
std::string latestVersionUrl();
std::string releasePageUrl(const std::string& version);

} // namespace vantrel::app
