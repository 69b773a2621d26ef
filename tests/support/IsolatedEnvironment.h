#pragma once

#include <filesystem>

namespace vantrel::testing {

/**
 * Points the programs' cache, configuration and documents folders into folder, turns the usage analytics off and
 * names a message bus that does not exist, so that what this process (and every program it starts) does touches
 * nothing of the machine's. Qt draws offscreen unless QT_QPA_PLATFORM says otherwise. For a program's main.
 */
void isolateFromTheMachine(const std::filesystem::path& folder);

} // namespace vantrel::testing
