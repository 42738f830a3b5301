#include "platform/base/Memory.h"

// Any C library header says which C library this is.
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace platform {

void ReturnFreeMemory() {
#if defined(__GLIBC__)
  // glibc keeps freed blocks in its heaps (and, once a large block was freed, serves later
  // large ones from them too); malloc_trim releases the free pages of every heap.
  (void)::malloc_trim(0);
#endif
}

}  // namespace platform
