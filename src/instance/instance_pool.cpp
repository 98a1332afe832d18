#include "instance/instance_pool.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "instance/instance.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define VX_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define VX_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define VX_POISON(p, n) ((void)(p), (void)(n))
#define VX_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Every step walks all instances several times over two lines each. From the heap's small pages
// ten thousand instances need more address translations than the TLB holds, and the walks wait on
// page-table walks; slots handed out in order also let the walks run through memory forwards.
constexpr size_t kBlockBytes = size_t{2} << 20;
constexpr size_t kSlotBytes = (sizeof(CInstance) + 63) / 64 * 64;
constexpr size_t kAlign = 64;

struct FreeSlot {
    FreeSlot* next;
};

// Never destroyed: instances may be freed by other objects' destructors at exit.
struct Pool {
    std::mutex lock;
    FreeSlot* free = nullptr;
    char* bump = nullptr;  // the next never-used slot of the newest block
    char* bumpEnd = nullptr;
    std::vector<uintptr_t> blocks;  // sorted starts
};

Pool& ThePool()
{
    static Pool* pool = new Pool;
    return *pool;
}

// A 2 MiB-aligned block, advised for huge pages; null when the system has no memory.
char* MapBlock()
{
    void* raw = mmap(nullptr, kBlockBytes * 2, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kBlockBytes - 1) & ~(kBlockBytes - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + kBlockBytes * 2;
    if (end > aligned + kBlockBytes) munmap(reinterpret_cast<void*>(aligned + kBlockBytes), end - aligned - kBlockBytes);
    auto* block = reinterpret_cast<char*>(aligned);
    madvise(block, kBlockBytes, MADV_HUGEPAGE);
    VX_POISON(block, kBlockBytes);
    return block;
}

bool InPool(const Pool& pool, const void* p)
{
    const uintptr_t block = reinterpret_cast<uintptr_t>(p) & ~(kBlockBytes - 1);
    return std::binary_search(pool.blocks.begin(), pool.blocks.end(), block);
}

}  // namespace

void* InstancePool_Alloc(size_t bytes)
{
    if (bytes > kSlotBytes) return ::operator new(bytes, std::align_val_t{kAlign});
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> hold(pool.lock);
    void* slot = nullptr;
    if (pool.free != nullptr) {
        slot = pool.free;
        VX_UNPOISON(slot, sizeof(FreeSlot));
        pool.free = pool.free->next;
    } else {
        if (pool.bump == pool.bumpEnd) {
            char* block = MapBlock();
            if (block == nullptr) throw std::bad_alloc();
            const auto start = reinterpret_cast<uintptr_t>(block);
            pool.blocks.insert(std::upper_bound(pool.blocks.begin(), pool.blocks.end(), start), start);
            pool.bump = block;
            pool.bumpEnd = block + kBlockBytes / kSlotBytes * kSlotBytes;
        }
        slot = pool.bump;
        pool.bump += kSlotBytes;
    }
    VX_UNPOISON(slot, kSlotBytes);
    return slot;
}

void InstancePool_Free(void* p)
{
    if (p == nullptr) return;
    Pool& pool = ThePool();
    std::lock_guard<std::mutex> hold(pool.lock);
    if (!InPool(pool, p)) {
        ::operator delete(p, std::align_val_t{kAlign});
        return;
    }
    VX_POISON(p, kSlotBytes);
    VX_UNPOISON(p, sizeof(FreeSlot));
    auto* slot = static_cast<FreeSlot*>(p);
    slot->next = pool.free;
    pool.free = slot;
    VX_POISON(p, sizeof(FreeSlot));
}
