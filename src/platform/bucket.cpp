#include "platform/bucket.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/memory_lock.h"
#include "platform/memory_manager.h"

#ifdef VX_MM_USE_MALLOC
bool bucketAllocatorDisabled = true;
#else
bool bucketAllocatorDisabled = false;
#endif

constinit CBucket<8, 131072, true> _8byte;
constinit CBucket<16, 262144, true> _16byte;
constinit CBucket<32, 262144, true> _32byte;
constinit CBucket<64, 524288, true> _64byte;
constinit CBucket<128, 524288, true> _128byte;
constinit CBucket<256, 1048576, true> _256byte;
constinit CBucket<512, 2097152, true> _512byte;
constinit CBucket<16384, 262144, true> _16Kbyte;
constinit CBucket<32768, 1048576, false> stackPages;

int32_t checkCounter = 0;
int32_t curCheckSize = 0;
const char* g_checkFail = nullptr;

uintptr_t* g_pages = nullptr;
int32_t g_bucketNumPages = 0;
int32_t pagedata_size = 0;

namespace {
std::atomic<bool> g_bucketsCreated{false};
bool g_checkFailReported = false;

// The page list is published as immutable snapshots: an insert (under g_MemoryMutex) builds a
// new sorted array and publishes it, so lookups (every pooled Free) need no lock. Pages are
// never removed; earlier snapshots stay reachable through `retired` because a lookup may still
// be reading one.
struct PageSnapshot {
    PageSnapshot* retired;
    int32_t count;
    int32_t capacity;
    uintptr_t* pairs;  // 2 x capacity addresses, stored right after the record
};
std::atomic<PageSnapshot*> g_pageSnapshot{nullptr};

PageSnapshot* NewSnapshot(int32_t capacity)
{
    size_t bytes = sizeof(PageSnapshot) + sizeof(uintptr_t) * 2 * static_cast<size_t>(capacity);
    auto* snapshot = static_cast<PageSnapshot*>(std::malloc(bytes));
    if (!snapshot) {
        std::fputs("bucket: cannot grow the global page list\n", stderr);
        std::abort();
    }
    snapshot->retired = nullptr;
    snapshot->count = 0;
    snapshot->capacity = capacity;
    snapshot->pairs = reinterpret_cast<uintptr_t*>(snapshot + 1);
    return snapshot;
}

// Makes `snapshot` the current page list (g_MemoryMutex held).
void Publish(PageSnapshot* snapshot)
{
    g_pages = snapshot->pairs;
    g_bucketNumPages = snapshot->count;
    pagedata_size = snapshot->capacity;
    g_pageSnapshot.store(snapshot, std::memory_order_release);
}

constexpr int32_t kInitialPageListPairs = 16;

bool CreatePools()
{
    if (g_bucketsCreated.load(std::memory_order_acquire)) return true;
    if (!bucketsShouldInit) return false;
    MemoryLock lock;
    if (!g_bucketsCreated.load(std::memory_order_relaxed)) {
        if (!g_pageSnapshot.load(std::memory_order_relaxed)) Publish(NewSnapshot(kInitialPageListPairs));
        _8byte.Init();
        _16byte.Init();
        _32byte.Init();
        _64byte.Init();
        _128byte.Init();
        _256byte.Init();
        _512byte.Init();
        _16Kbyte.Init();
        g_bucketsCreated.store(true, std::memory_order_release);
    }
    return true;
}

// Lower bound over the page list read as one sorted run of 2 x count addresses.
int32_t PageListLowerBound(const PageSnapshot* snapshot, uintptr_t address)
{
    int32_t lo = 0;
    int32_t hi = snapshot->count * 2;
    while (lo < hi) {
        int32_t mid = lo + (hi - lo) / 2;
        if (snapshot->pairs[mid] < address) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}
}  // namespace

bool bucketsCreated()
{
    return g_bucketsCreated.load(std::memory_order_acquire);
}

void* bucketAlloc(size_t size, bool clear)
{
    if (bucketAllocatorDisabled || size == 0) return nullptr;
    if (size > 512 && size != 16384) return nullptr;
    if (!CreatePools()) return nullptr;
    if (size <= 8) return _8byte.Alloc(clear);
    if (size <= 16) return _16byte.Alloc(clear);
    if (size <= 32) return _32byte.Alloc(clear);
    if (size <= 64) return _64byte.Alloc(clear);
    if (size <= 128) return _128byte.Alloc(clear);
    if (size <= 256) return _256byte.Alloc(clear);
    if (size <= 512) return _512byte.Alloc(clear);
    return _16Kbyte.Alloc(clear);
}

bool bucketFree(const void* p)
{
    CBucketBase* owner = globalPageListFindAddr(p);
    return owner ? owner->Free(p) : false;
}

int bucketSize(const void* p)
{
    CBucketBase* owner = globalPageListFindAddr(p);
    return owner ? owner->GetSize() : 0;
}

int64_t bucketFreeSize()
{
    int64_t total = 0;
    if (bucketsCreated()) {
        total += static_cast<int64_t>(_8byte.FreeCount()) * 8;
        total += static_cast<int64_t>(_16byte.FreeCount()) * 16;
        total += static_cast<int64_t>(_32byte.FreeCount()) * 32;
        total += static_cast<int64_t>(_64byte.FreeCount()) * 64;
        total += static_cast<int64_t>(_128byte.FreeCount()) * 128;
        total += static_cast<int64_t>(_256byte.FreeCount()) * 256;
        total += static_cast<int64_t>(_512byte.FreeCount()) * 512;
        total += static_cast<int64_t>(_16Kbyte.FreeCount()) * 16384;
    }
    total += static_cast<int64_t>(stackPages.FreeCount()) * 32768;
    return total;
}

void bucketCheck(const char* label)
{
    checkCounter = 0;
    g_checkFail = label;
    if (!bucketsCreated()) return;
    _8byte.Check();
    _16byte.Check();
    _32byte.Check();
    _64byte.Check();
    _128byte.Check();
    _256byte.Check();
    _512byte.Check();
    _16Kbyte.Check();
}

void addPageToGlobalPageList(const void* first, const void* last)
{
    MemoryLock lock;
    PageSnapshot* current = g_pageSnapshot.load(std::memory_order_relaxed);
    int32_t count = current ? current->count : 0;
    int32_t capacity = current ? current->capacity : kInitialPageListPairs;
    // Grow first when count + 1 reaches the capacity.
    while (count + 1 >= capacity) capacity = capacity * 3 / 2;
    PageSnapshot* next = NewSnapshot(capacity);
    uintptr_t a = reinterpret_cast<uintptr_t>(first);
    uintptr_t b = reinterpret_cast<uintptr_t>(last);
    // Insert before the first pair whose first byte lies above the new page's.
    int32_t at = 0;
    while (at < count && current->pairs[2 * at] <= a) ++at;
    for (int32_t i = 0; i < at; ++i) {
        next->pairs[2 * i] = current->pairs[2 * i];
        next->pairs[2 * i + 1] = current->pairs[2 * i + 1];
    }
    next->pairs[2 * at] = a;
    next->pairs[2 * at + 1] = b;
    for (int32_t i = at; i < count; ++i) {
        next->pairs[2 * (i + 1)] = current->pairs[2 * i];
        next->pairs[2 * (i + 1) + 1] = current->pairs[2 * i + 1];
    }
    next->count = count + 1;
    next->retired = current;
    Publish(next);
}

CBucketBase* globalPageListFindAddr(const void* p)
{
    if (!p) return nullptr;
    const PageSnapshot* snapshot = g_pageSnapshot.load(std::memory_order_acquire);
    if (!snapshot) return nullptr;
    int32_t pos = PageListLowerBound(snapshot, reinterpret_cast<uintptr_t>(p));
    if (pos >= snapshot->count * 2 || (pos & 1) == 0) return nullptr;
    // The owner was written into the page header before the page was published.
    auto* page = reinterpret_cast<CBucketBase* const*>(snapshot->pairs[pos - 1]);
    return page[1];
}

void* bucketAllocPageRaw(size_t bytes)
{
    return MemoryManager::_Alloc(bytes, __FILE__, __LINE__, false);
}

void bucketReportPageFailure(size_t bytes)
{
    MemoryManager::ReportAllocFailure(bytes);
}

void bucketCheckAbort()
{
    std::fprintf(stderr, "bucket check failed (%s, block size %d)\n", g_checkFail ? g_checkFail : "", curCheckSize);
    std::fflush(stderr);
    std::abort();
}

void logLocation(const char* /*file*/, int /*line*/)
{
}

void printPageInfo()
{
}

void printCheckFail()
{
    g_checkFailReported = true;
}
