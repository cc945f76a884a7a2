/*
 * Trims the heap where __GLIBC__ is defined; otherwise does nothing.
 */
#include "platform/engine/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace engine {

void TrimFreeMemory() {
#if defined(__GLIBC__)
    // Zero padding leaves only the minimum free at the heap's top.
    malloc_trim(0);
#endif
}

} // namespace engine
