/*
 * Builds two addresses on the release site from its base and this channel's path.
 * releasePageUrl("1.2.3"), for example, gives base + channel + "releases/tag/1.2.3".
 */
#include "app/shell/ReleaseChannel.h"

#include "core/base/Deployment.h"

namespace vantrel::app {
namespace {

constexpr const char* kChannel = "quillmont/corvane-vantrel-releases-deb/";

} // namespace

std::string latestVersionUrl()
{
    return deployment::releaseSiteUrl() + kChannel + "master/latest.txt";
}

std::string releasePageUrl(const std::string& version)
{
    return deployment::releaseSiteUrl() + kChannel + "releases/tag/" + version;
}

} // namespace vantrel::app
