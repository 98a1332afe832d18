#include "platform/bucket.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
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

// ---- Per-thread stocks of the general pools ----

CBucketBase* const kStockedPools[kBucketThreadCaches] = {&_8byte,   &_16byte,  &_32byte,  &_64byte,
                                                         &_128byte, &_256byte, &_512byte, &_16Kbyte};
// Blocks moved from a pool to a stock at once; a stock holding twice that gives half back. Large
// blocks move in fewer numbers, so that an idle thread keeps little memory from the others.
constexpr int32_t kStockBatch[kBucketThreadCaches] = {64, 64, 64, 64, 64, 32, 16, 2};

struct Stock {
    void* head;
    // Written by the owning thread only; read by any thread for the pools' counts.
    std::atomic<int32_t> count;
    // A free that brings the count to this takes the slow side; 0 until the thread is listed and
    // again once it ends, so that those cases cost the common free nothing.
    int32_t limit;
};

struct ThreadStocks {
    Stock stock[kBucketThreadCaches];
    ThreadStocks* next;  // in the list of every thread's stocks
    bool listed;
    bool ended;  // the thread is ending: its stocks went back and every block goes straight to its pool
};

// Constant-initialised and trivially destructible: reaching it costs no guard.
thread_local constinit ThreadStocks t_stocks = {};

std::mutex g_stockListMutex;
ThreadStocks* g_stockList = nullptr;

inline void*& Link(void* block)
{
    return *static_cast<void**>(block);
}

inline void SetCount(Stock& s, int32_t n)
{
    s.count.store(n, std::memory_order_relaxed);
}

void ReturnStock(int32_t index)
{
    Stock& s = t_stocks.stock[index];
    const int32_t n = s.count.load(std::memory_order_relaxed);
    if (n == 0) return;
    void* last = s.head;
    while (Link(last)) last = Link(last);
    kStockedPools[index]->GiveBlocks(s.head, last, n);
    s.head = nullptr;
    SetCount(s, 0);
}

// Gives a thread's stocks back to the pools when the thread ends.
struct StockReturner {
    ~StockReturner()
    {
        for (int32_t i = 0; i < kBucketThreadCaches; ++i) ReturnStock(i);
        std::lock_guard<std::mutex> lock(g_stockListMutex);
        for (ThreadStocks** p = &g_stockList; *p; p = &(*p)->next) {
            if (*p == &t_stocks) {
                *p = t_stocks.next;
                break;
            }
        }
        t_stocks.listed = false;
        t_stocks.ended = true;
        for (Stock& s : t_stocks.stock) s.limit = 0;
    }
};

void ListThisThread()
{
    static thread_local StockReturner returner;
    (void)returner;
    std::lock_guard<std::mutex> lock(g_stockListMutex);
    t_stocks.next = g_stockList;
    g_stockList = &t_stocks;
    t_stocks.listed = true;
    for (int32_t i = 0; i < kBucketThreadCaches; ++i) t_stocks.stock[i].limit = 2 * kStockBatch[i];
}

// The slow side of a pooled allocation: the stock is empty.
[[gnu::noinline]] void* RefillAndTake(int32_t index)
{
    int32_t taken = 0;
    if (t_stocks.ended) return kStockedPools[index]->TakeBlocks(1, taken);
    if (!t_stocks.listed) ListThisThread();
    void* first = kStockedPools[index]->TakeBlocks(kStockBatch[index], taken);
    if (!first) return nullptr;
    Stock& s = t_stocks.stock[index];
    s.head = Link(first);
    SetCount(s, taken - 1);
    return first;
}

// The slow side of a pooled free: the stock reached its limit (or the thread is not listed yet, or
// has ended). A full stock keeps its newest batch and gives the older blocks back.
[[gnu::noinline]] void StockFull(int32_t index)
{
    if (t_stocks.ended) {
        ReturnStock(index);
        return;
    }
    if (!t_stocks.listed) ListThisThread();
    Stock& s = t_stocks.stock[index];
    if (s.count.load(std::memory_order_relaxed) < s.limit) return;
    const int32_t keep = kStockBatch[index];
    void* cut = s.head;
    for (int32_t i = 1; i < keep; ++i) cut = Link(cut);
    void* first = Link(cut);
    Link(cut) = nullptr;
    void* last = first;
    while (Link(last)) last = Link(last);
    const int32_t n = s.count.load(std::memory_order_relaxed) - keep;
    SetCount(s, keep);
    kStockedPools[index]->GiveBlocks(first, last, n);
}

inline void* TakeFromStock(int32_t index)
{
    Stock& s = t_stocks.stock[index];
    void* block = s.head;
    if (!block) return RefillAndTake(index);
    s.head = Link(block);
    SetCount(s, s.count.load(std::memory_order_relaxed) - 1);
    return block;
}

inline void PutInStock(int32_t index, void* block)
{
    Stock& s = t_stocks.stock[index];
    Link(block) = s.head;
    s.head = block;
    const int32_t n = s.count.load(std::memory_order_relaxed) + 1;
    SetCount(s, n);
    if (n >= s.limit) StockFull(index);
}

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
        for (int32_t i = 0; i < kBucketThreadCaches; ++i) kStockedPools[i]->m_threadCacheIndex = i;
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
    // Pool index: 8 bytes and below is 0, each doubling one more, 16384 is 7.
    const int32_t index = size <= 8 ? 0 : size <= 512 ? 61 - __builtin_clzll(size - 1) : 7;
    void* block = TakeFromStock(index);
    if (block && clear) std::memset(block, 0, static_cast<size_t>(kStockedPools[index]->GetSize()));
    return block;
}

bool bucketFree(const void* p)
{
    CBucketBase* owner = globalPageListFindAddr(p);
    if (!owner) return false;
    if (owner->m_threadCacheIndex < 0) return owner->Free(p);
    PutInStock(owner->m_threadCacheIndex, const_cast<void*>(p));
    return true;
}

int32_t bucketThreadCachedBlocks(int32_t index)
{
    if (index < 0 || index >= kBucketThreadCaches) return 0;
    std::lock_guard<std::mutex> lock(g_stockListMutex);
    int32_t n = 0;
    for (const ThreadStocks* t = g_stockList; t; t = t->next) n += t->stock[index].count.load(std::memory_order_relaxed);
    return n;
}

void bucketReturnThreadCache(int32_t index)
{
    if (index >= 0 && index < kBucketThreadCaches) ReturnStock(index);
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

namespace {
// Pages are never removed, so a page once found stays valid: each thread remembers the last page
// found per stretch of addresses and answers most lookups without the search.
struct FoundPage {
    uintptr_t first;
    uintptr_t last;
    CBucketBase* owner;
};
constexpr int kFoundPageShift = 17;  // no page is smaller than 128 KiB
constexpr int kFoundPages = 32;
thread_local constinit FoundPage t_foundPages[kFoundPages] = {};
}  // namespace

CBucketBase* globalPageListFindAddr(const void* p)
{
    if (!p) return nullptr;
    const auto address = reinterpret_cast<uintptr_t>(p);
    FoundPage& found = t_foundPages[(address >> kFoundPageShift) & (kFoundPages - 1)];
    // A page's first byte is its header's, never a block's.
    if (address > found.first && address <= found.last) return found.owner;
    const PageSnapshot* snapshot = g_pageSnapshot.load(std::memory_order_acquire);
    if (!snapshot) return nullptr;
    int32_t pos = PageListLowerBound(snapshot, address);
    if (pos >= snapshot->count * 2 || (pos & 1) == 0) return nullptr;
    // The owner was written into the page header before the page was published.
    auto* page = reinterpret_cast<CBucketBase* const*>(snapshot->pairs[pos - 1]);
    found = {snapshot->pairs[pos - 1], snapshot->pairs[pos], page[1]};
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
