// Per-frame scratch area: a bump allocator whose main block settles at the largest frame's need.
#include <climits>
#include <cstdint>
#include "platform/memory_manager.h"
#include "platform/error_raise.h"
#include "value/ref_string.h"

char* g_pStringNursery = nullptr;
int g_nStringNurserySize = 0;
int g_nStringNurseryTargetSize = 0;
char* g_pCurrStringNursery = nullptr;
int g_nStringNurseryFree = 0;
void* g_pStringNurseryTemp = nullptr;

namespace {
// Overflow blocks begin with the link to the next one; the space handed out follows it.
constexpr int64_t kLinkSize = 8;
constexpr int64_t kLargest = INT32_MAX - kLinkSize;
}

void* NurseryAlloc(int size)
{
    // Requests are rounded up to 8 bytes so that value cells taken from here stay aligned.
    int64_t n = (static_cast<int64_t>(size < 0 ? 0 : size) + 7) & ~int64_t{7};
    if (n <= g_nStringNurseryFree) {
        char* p = g_pCurrStringNursery;
        g_pCurrStringNursery += n;
        g_nStringNurseryFree -= static_cast<int>(n);
        return p;
    }
    if (n > kLargest) {
        VXError("NurseryAlloc: %d bytes is too large", size);
        return nullptr;
    }
    int64_t target = static_cast<int64_t>(g_nStringNurseryTargetSize) * 3 / 2;
    if (target < n) target = n * 3 / 2;
    if (target > kLargest) target = kLargest;
    g_nStringNurseryTargetSize = static_cast<int>(target);

    auto* block = static_cast<char*>(VX_MM_ALLOC(static_cast<size_t>(target + kLinkSize), false));
    *reinterpret_cast<void**>(block) = g_pStringNurseryTemp;
    g_pStringNurseryTemp = block;
    char* p = block + kLinkSize;
    g_pCurrStringNursery = p + n;
    g_nStringNurseryFree = static_cast<int>(target - n);
    return p;
}

void NurseryReset()
{
    while (g_pStringNurseryTemp) {
        void* next = *static_cast<void**>(g_pStringNurseryTemp);
        MemoryManager::Free(g_pStringNurseryTemp);
        g_pStringNurseryTemp = next;
    }
    if (g_nStringNurseryTargetSize != g_nStringNurserySize) {
        // The old contents are dead: a fresh block saves the copy a resize would make.
        if (g_pStringNursery) MemoryManager::Free(g_pStringNursery);
        g_pStringNursery = g_nStringNurseryTargetSize > 0
            ? static_cast<char*>(VX_MM_ALLOC(static_cast<size_t>(g_nStringNurseryTargetSize), false))
            : nullptr;
        g_nStringNurserySize = g_nStringNurseryTargetSize;
    }
    g_pCurrStringNursery = g_pStringNursery;
    g_nStringNurseryFree = g_nStringNurserySize;
}

void NurseryCheck()
{
}
