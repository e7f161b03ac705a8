/*
 * Returns freed heap memory through glibc's malloc_trim, requesting no extra padding.
 */
#include "platform/memory.h"

#include <malloc.h>

namespace pcad::platform {

void releaseFreeMemory() {
    malloc_trim(0);
}

}  // namespace pcad::platform
