/*
 * Sets the environment variables that this process and its children read, pointing them into one
 * folder.
 */
#include "tests/support/IsolatedEnvironment.h"

#include <cstdlib>

namespace vantrel::testing {

// Each variable is overwritten except QT_QPA_PLATFORM, whose last argument 0 keeps a value the
// caller already set.
void isolateFromTheMachine(const std::filesystem::path& folder)
{
    ::setenv("VANTREL_CACHE_DIR", (folder / "cache").c_str(), 1);
    ::setenv("VANTREL_CONFIG_DIR", (folder / "config").c_str(), 1);
    ::setenv("VANTREL_DOCUMENTS_DIR", (folder / "documents").c_str(), 1);
    ::setenv("VANTREL_ANALYTICS", "off", 1);
    ::setenv("VANTREL_BUS_ADDRESS", ("unix:path=" + (folder / "no-bus").string()).c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

} // namespace vantrel::testing
