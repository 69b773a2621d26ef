#pragma once

namespace vantrel::platform {

/**
 * Hands the memory the allocator holds free back to the system. Costs a walk over the heap: call it after a burst
 * has ended, not per operation. Thread-safe.
 */
void releaseFreeMemory();

} // namespace vantrel::platform
