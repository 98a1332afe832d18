// Heap figures of the debugger link, used by MemoryManager::DumpMemory.
#pragma once

#include <cstdint>

// used = bytes the system allocator has in use less the bytes held in free pool blocks
// (bucketFreeSize); free = those free bytes; peak = the highest bytes in use seen.
void Debug_QueryHeapMem(int64_t& used, int64_t& free, int64_t& peak);
