#pragma once

#include <string>

namespace vantrel {

/** A new forward's key: a random UUID (version 4) in upper-case text, "0F3C9A1E-....-....-....-............". */
std::string newForwardKey();

} // namespace vantrel
