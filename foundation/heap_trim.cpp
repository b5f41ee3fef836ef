/*
 * Asks the C library's allocator to release free memory, keeping no extra padding.
 */
#include "foundation/heap_trim.h"

#include <malloc.h>

void ReturnFreedHeap() { malloc_trim(0); }
