#pragma once

// Handing freed memory back to the system.

namespace platform {

/// Gives the heap's free memory back to the system where the C library keeps it for
/// reuse. Called after a large store was emptied (a Scan after a flood), so that the
/// process's resident size falls with it; without that the allocator may keep it all.
void ReturnFreeMemory();

}  // namespace platform
