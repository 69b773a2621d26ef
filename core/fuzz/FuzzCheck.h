#pragma once

#include <cstdlib>

namespace vantrel::fuzz {

/** Stops the run (libFuzzer keeps the input) when an invariant a target checks does not hold. */
inline void require(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace vantrel::fuzz
