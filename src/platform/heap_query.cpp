#include "platform/heap_query.h"

#include <atomic>
#include <malloc.h>

#include "platform/bucket.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#include <cstddef>
#define VX_HEAP_FROM_SANITIZER 1
// From the sanitizer runtime's allocator interface (its header is not installed with GCC).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {
std::atomic<int64_t> g_heapPeak{0};

int64_t SystemBytesInUse()
{
#ifdef VX_HEAP_FROM_SANITIZER
    // Under a sanitizer its allocator serves every block; glibc's arena stays nearly empty.
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    struct mallinfo2 info = mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}
}  // namespace

void Debug_QueryHeapMem(int64_t& used, int64_t& free, int64_t& peak)
{
    int64_t inUse = SystemBytesInUse();
    int64_t seen = g_heapPeak.load(std::memory_order_relaxed);
    while (inUse > seen && !g_heapPeak.compare_exchange_weak(seen, inUse, std::memory_order_relaxed)) {
    }
    // The value pool's free cells (GetRValueFreeSize) join these figures when the
    // value pool exists.
    free = bucketFreeSize();
    used = inUse - free;
    peak = g_heapPeak.load(std::memory_order_relaxed);
}
