// Storage for instances: slots carved in order from 2 MiB blocks that the kernel may back with
// huge pages.
#pragma once

#include <cstddef>

// A slot of at least `bytes`, aligned to 64; larger requests than a slot come from the heap.
void* InstancePool_Alloc(size_t bytes);
// Takes back what InstancePool_Alloc gave; any thread may free.
void InstancePool_Free(void* p);
