// The process's own memory.
#pragma once

namespace pcad::platform {

// Hands the memory freed so far back to the system, in every pool the
// allocator keeps (the threads' ones too). A stage about to allocate much
// calls it, so that what earlier stages freed does not stay in the
// process's resident size beside what it allocates.
void releaseFreeMemory();

}  // namespace pcad::platform
