// Small-block pools.
#include "platform/bucket.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/memory_manager.h"
#include "platform/pool_guard.h"

namespace {

// The file name passed with each request.
const char kFile[] = "Files/Code/BucketTest";

bool AllBytes(const void* p, size_t n, unsigned char value)
{
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != value) return false;
    }
    return true;
}

// Runs in a fresh process (the threadsafe death-test style re-executes the test binary), so the
// general pools do not exist yet.
[[noreturn]] void FirstPooledRequestChild()
{
    bucketAllocatorDisabled = false;
    bucketsShouldInit = false;
    // Each check exits with its own code, so the exit status shows which check failed; _Exit skips
    // destructors and atexit handlers.
    if (bucketsCreated()) std::_Exit(10);
    // Before bucketsShouldInit is set, every request goes to the heap path.
    void* early = MemoryManager::Alloc(8, kFile, __LINE__, false);
    // The early block comes from the heap: no pools exist yet, and bucketSize gives 0 for it.
    if (!early || bucketsCreated() || bucketSize(early) != 0 || !MemoryManager::IsAllocated(early)) std::_Exit(11);
    // The number of heap blocks before the pools appear.
    int32_t heapCount = MemoryManager::m_StandardCount;

    bucketsShouldInit = true;
    void* first = MemoryManager::Alloc(8, kFile, __LINE__, false);
    if (!bucketsCreated()) std::_Exit(12);
    if (bucketSize(first) != 8) std::_Exit(13);
    if (_8byte.PageCount() != 1) std::_Exit(14);
    if (_8byte.UsedCount() != 1) std::_Exit(15);
    // A 131072-byte page holds 131072 / 8 - 1 = 16383 blocks of 8 bytes; one is taken, leaving
    // 16382.
    if (_8byte.FreeCount() != 131072 / 8 - 2) std::_Exit(16);
    if (_16byte.PageCount() != 0 || _16Kbyte.PageCount() != 0) std::_Exit(17);
    if (g_bucketNumPages != 1 || pagedata_size != 16) std::_Exit(18);
    // The page is a heap block and counts; the pooled block does not.
    if (MemoryManager::m_StandardCount != heapCount + 1) std::_Exit(19);
    // Blocks of a fresh page are handed out from the top down.
    void* second = MemoryManager::Alloc(3, kFile, __LINE__, false);
    // A 3-byte request is served from the 8-byte pool, by the block just below first.
    if (static_cast<unsigned char*>(second) + 8 != first) std::_Exit(20);
    MemoryManager::Free(second);
    MemoryManager::Free(first);
    // Both blocks are back, so all 16383 are free.
    if (_8byte.UsedCount() != 0 || _8byte.FreeCount() != 131072 / 8 - 1) std::_Exit(21);
    // The early heap block is freed by the header path after the pools came up.
    MemoryManager::Free(early);
    if (MemoryManager::m_StandardCount != heapCount) std::_Exit(22);
    std::_Exit(0);
}

// Pools with small pages, general and private, living for the whole process like the real ones
// (their pages are never returned).
// Each is initialised once (Init empties a pool and makes a new mutex).
CBucket<64, 4096, false> g_fresh;
CBucket<64, 4096, false> g_twoPages;
CBucket<64, 4096, false> g_private;
// A 16384-byte page with 8192-byte blocks holds 16384 / 8192 - 1 = 1 block.
CBucket<8192, 16384, true> g_onePerPage;
CBucket<16, 1048576, false> g_valuePoolShape;

}  // namespace

TEST(BucketDeathTest, FirstPooledRequestCreatesThePools)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FirstPooledRequestChild(), ::testing::ExitedWithCode(0), "");
}

TEST(Bucket, FreshPageCountsAndFill)
{
    // Init comes before any use; the first Alloc makes the page.
    g_fresh.Init();
    EXPECT_EQ(g_fresh.GetSize(), 64);
    auto* a = static_cast<unsigned char*>(g_fresh.Alloc(false));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(g_fresh.PageCount(), 1);
    EXPECT_EQ(g_fresh.UsedCount(), 1);
    // 4096 / 64 = 64 slots, less one, gives 63 blocks; one used leaves 62.
    EXPECT_EQ(g_fresh.FreeCount(), 4096 / 64 - 2);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 64, 0u);
    // A never-used block reads 0x78 except where its free-list link lay.
    EXPECT_TRUE(AllBytes(a + 8, 56, 0x78));
    // Alloc(true) hands out a zeroed block.
    auto* b = static_cast<unsigned char*>(g_fresh.Alloc(true));
    EXPECT_EQ(b + 64, a) << "handed out from the top down";
    EXPECT_TRUE(AllBytes(b, 64, 0));
    // Every block lies inside the page: page + 16 .. page + P + B + 16.
    auto* page = static_cast<unsigned char*>(g_fresh.m_pages);
    EXPECT_GE(b, page + 16);
    EXPECT_LE(a + 64, page + 4096 + 64 + 16);
    EXPECT_EQ(*reinterpret_cast<void**>(page), nullptr) << "first page links to no earlier page";
    EXPECT_TRUE(g_fresh.Free(a));
    EXPECT_TRUE(g_fresh.Free(b));
    EXPECT_EQ(g_fresh.UsedCount(), 0);
    EXPECT_EQ(g_fresh.FreeCount(), 4096 / 64 - 1);
}

TEST(Bucket, SecondPageLinksToTheFirst)
{
    g_twoPages.Init();
    std::vector<void*> blocks;
    // 63 requests take every block of the first page.
    for (int i = 0; i < 4096 / 64 - 1; ++i) blocks.push_back(g_twoPages.Alloc(false));
    EXPECT_EQ(g_twoPages.PageCount(), 1);
    EXPECT_EQ(g_twoPages.FreeCount(), 0);
    void* firstPage = g_twoPages.m_pages;
    blocks.push_back(g_twoPages.Alloc(false));
    EXPECT_EQ(g_twoPages.PageCount(), 2);
    // The new page's first word links to the previous page, so m_pages heads a chain of pages.
    EXPECT_EQ(*static_cast<void**>(g_twoPages.m_pages), firstPage);
    EXPECT_EQ(g_twoPages.FreeCount(), 4096 / 64 - 2);
    for (void* b : blocks) EXPECT_TRUE(g_twoPages.Free(b));
    EXPECT_EQ(g_twoPages.UsedCount(), 0);
    checkCounter = 0;
    // Check visits every free block of both pages, 2 × 63 = 126, counting them in checkCounter.
    g_twoPages.Check();
    EXPECT_EQ(checkCounter, 2 * (4096 / 64 - 1));
}

TEST(Bucket, PrivateFreeOutsideItsPagesReturnsFalse)
{
    g_private.Init();
    void* mine = g_private.Alloc(false);
    int32_t used = g_private.UsedCount();
    int32_t free = g_private.FreeCount();
    void* head = g_private.m_freeList;
    // 64-aligned, so only its place differs from a real block.
    alignas(64) static unsigned char outside[64];
    EXPECT_FALSE(g_private.Free(outside));
    auto* page = static_cast<unsigned char*>(g_private.m_pages);
    EXPECT_FALSE(g_private.Free(page + 8)) << "the page header is no block";
    EXPECT_FALSE(g_private.Free(page + 4096 + 16)) << "beyond page + P + 16";
    EXPECT_FALSE(g_private.Free(nullptr));
    // The refused frees change no count and leave the free-list head where it was.
    EXPECT_EQ(g_private.UsedCount(), used);
    EXPECT_EQ(g_private.FreeCount(), free);
    EXPECT_EQ(g_private.m_freeList, head);
    EXPECT_TRUE(g_private.Free(mine));
}

TEST(Bucket, ValuePoolShape)
{
    // The value pool: 1 MiB pages of 65535 blocks of 16 bytes.
    g_valuePoolShape.Init();
    void* cell = g_valuePoolShape.Alloc(true);
    ASSERT_NE(cell, nullptr);
    // 1048576 / 16 - 1 = 65535 blocks; one taken leaves 65534.
    EXPECT_EQ(g_valuePoolShape.FreeCount(), 65534);
    EXPECT_TRUE(AllBytes(cell, 16, 0));
    EXPECT_TRUE(g_valuePoolShape.Free(cell));
    EXPECT_EQ(g_valuePoolShape.FreeCount(), 65535);
}

TEST(Bucket, SameBlockReusedLastInFirstOut)
{
    PoolsOn pools;
    // Each size goes to its own pool: 8, 16, 64, 256 for 200, 512 and 16384.
    for (size_t size : {8, 16, 64, 200, 512, 16384}) {
        SCOPED_TRACE(size);
        void* a = MemoryManager::Alloc(size, kFile, __LINE__, false);
        void* b = MemoryManager::Alloc(size, kFile, __LINE__, false);
        MemoryManager::Free(a);
        MemoryManager::Free(b);
        // b was freed last, so it comes back first.
        EXPECT_EQ(MemoryManager::Alloc(size, kFile, __LINE__, false), b);
        EXPECT_EQ(MemoryManager::Alloc(size, kFile, __LINE__, false), a);
        MemoryManager::Free(a);
        MemoryManager::Free(b);
    }
}

TEST(Bucket, CountsFollowAllocAndFree)
{
    PoolsOn pools;
    // 100 bytes rounds up to the 128-byte pool, the same one that bucketAlloc(100, true) uses
    // below.
    void* warm = MemoryManager::Alloc(100, kFile, __LINE__, false);
    int32_t used = _128byte.UsedCount();
    int32_t free = _128byte.FreeCount();
    void* p = bucketAlloc(100, true);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(AllBytes(p, 128, 0)) << "clear zeroes the whole block";
    EXPECT_EQ(_128byte.UsedCount(), used + 1);
    EXPECT_EQ(_128byte.FreeCount(), free - 1);
    EXPECT_TRUE(bucketFree(p));
    EXPECT_EQ(_128byte.UsedCount(), used);
    EXPECT_EQ(_128byte.FreeCount(), free);
    MemoryManager::Free(warm);
}

TEST(Bucket, BucketAllocRefusals)
{
    PoolsOn pools;
    // 513 up to 16383 and anything above 16384 are refused, as is 0; only exactly 16384 reaches
    // the largest pool.
    EXPECT_EQ(bucketAlloc(513, false), nullptr);
    EXPECT_EQ(bucketAlloc(16383, false), nullptr);
    EXPECT_EQ(bucketAlloc(16385, false), nullptr);
    EXPECT_EQ(bucketAlloc(0, false), nullptr);
    bucketAllocatorDisabled = true;
    // The disabled flag refuses even a size that a pool would take.
    EXPECT_EQ(bucketAlloc(8, false), nullptr);
}

TEST(Bucket, BucketSizeAndFree)
{
    PoolsOn pools;
    void* pooled = MemoryManager::Alloc(40, kFile, __LINE__, false);
    void* heap = MemoryManager::Alloc(4000, kFile, __LINE__, false);
    // 40 bytes rounds up to 64; 4000 bytes is served by the heap.
    EXPECT_EQ(bucketSize(pooled), 64);
    EXPECT_EQ(bucketSize(heap), 0);
    EXPECT_EQ(bucketSize(nullptr), 0);
    EXPECT_EQ(globalPageListFindAddr(pooled), static_cast<CBucketBase*>(&_64byte));
    EXPECT_EQ(globalPageListFindAddr(heap), nullptr);
    // bucketFree refuses a heap block, which MemoryManager::Free then frees by its own path.
    EXPECT_FALSE(bucketFree(heap));
    MemoryManager::Free(heap);
    MemoryManager::Free(pooled);
}

TEST(Bucket, GlobalPageListGrowsAndStaysSorted)
{
    PoolsOn pools;
    g_onePerPage.Init();
    int32_t pagesBefore = g_bucketNumPages;
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i) {
        void* b = g_onePerPage.Alloc(false);
        ASSERT_NE(b, nullptr);
        // Blocks of 8192 bytes lie on 8192-byte boundaries.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 8192, 0u);
        blocks.push_back(b);
    }
    EXPECT_EQ(g_onePerPage.PageCount(), 40) << "P / B - 1 = 1 block per page";
    // Each new page enters the global page list.
    EXPECT_EQ(g_bucketNumPages, pagesBefore + 40);
    EXPECT_GT(pagedata_size, g_bucketNumPages);
    // The list holds two addresses per page, all in strictly rising order.
    for (int32_t i = 0; i + 1 < 2 * g_bucketNumPages; ++i) ASSERT_LT(g_pages[i], g_pages[i + 1]);
    for (void* b : blocks) {
        EXPECT_EQ(globalPageListFindAddr(b), static_cast<CBucketBase*>(&g_onePerPage));
        // The last byte of a block still maps to its pool.
        EXPECT_EQ(globalPageListFindAddr(static_cast<unsigned char*>(b) + 8191), static_cast<CBucketBase*>(&g_onePerPage));
        EXPECT_EQ(bucketSize(b), 8192);
    }
    // A page's first byte is its header, no block.
    auto* page = static_cast<unsigned char*>(g_onePerPage.m_pages);
    EXPECT_EQ(globalPageListFindAddr(page), nullptr);
    EXPECT_EQ(globalPageListFindAddr(page + 16), static_cast<CBucketBase*>(&g_onePerPage));
    // The memory manager frees them through the page list.
    for (void* b : blocks) MemoryManager::Free(b);
    EXPECT_EQ(g_onePerPage.UsedCount(), 0);
    EXPECT_EQ(g_onePerPage.FreeCount(), 40);
}

TEST(Bucket, FreeSizeAndCheck)
{
    PoolsOn pools;
    void* p = MemoryManager::Alloc(30, kFile, __LINE__, false);
    int64_t expected = 0;
    int32_t freeBlocks = 0;
    // Free bytes of every general pool, with the stack pages counted at 32768 each.
    expected += int64_t{_8byte.FreeCount()} * 8 + int64_t{_16byte.FreeCount()} * 16 + int64_t{_32byte.FreeCount()} * 32 +
                int64_t{_64byte.FreeCount()} * 64 + int64_t{_128byte.FreeCount()} * 128 +
                int64_t{_256byte.FreeCount()} * 256 + int64_t{_512byte.FreeCount()} * 512 +
                int64_t{_16Kbyte.FreeCount()} * 16384 + int64_t{stackPages.FreeCount()} * 32768;
    // The free blocks the check should visit; the stack pages are not among them.
    freeBlocks = _8byte.FreeCount() + _16byte.FreeCount() + _32byte.FreeCount() + _64byte.FreeCount() +
                 _128byte.FreeCount() + _256byte.FreeCount() + _512byte.FreeCount() + _16Kbyte.FreeCount();
    EXPECT_EQ(bucketFreeSize(), expected);
    EXPECT_GT(expected, 0);
    // bucketCheck keeps its label in g_checkFail and counts the free blocks it visits in
    // checkCounter.
    bucketCheck("test check");
    EXPECT_EQ(checkCounter, freeBlocks);
    EXPECT_STREQ(g_checkFail, "test check");
    EXPECT_EQ(curCheckSize, 16384) << "the last pool checked";
    MemoryManager::Free(p);
}

namespace {
using SmallPrivatePool = CBucket<64, 4096, false>;

void CheckPoolWithBlockOutsideItsPages()
{
    static SmallPrivatePool broken;
    broken.Init();
    void* b = broken.Alloc(false);
    alignas(64) static unsigned char outside[64] = {};
    // Freeing puts b at the head of the free list; overwriting its link then points the list
    // outside every page, and Check stops on that.
    broken.Free(b);
    *static_cast<void**>(b) = outside;  // a free block now links outside every page
    broken.Check();
}

void CheckPoolWithFreeBlocksButNoPages()
{
    static SmallPrivatePool broken;
    broken.Init();
    alignas(64) static unsigned char outside[64] = {};
    // A free list with no page behind it.
    broken.m_freeList = outside;
    broken.Check();
}
}  // namespace

TEST(BucketDeathTest, CorruptFreeListStopsTheProcess)
{
    EXPECT_DEATH(CheckPoolWithBlockOutsideItsPages(), "bucket check failed");
}

TEST(BucketDeathTest, PrivatePoolWithFreeBlocksButNoPagesStops)
{
    EXPECT_DEATH(CheckPoolWithFreeBlocksButNoPages(), "bucket check failed");
}

TEST(Bucket, ConcurrentPoolTraffic)
{
    PoolsOn pools;
    // Warm-up requests in the three size classes are made before the counts are read.
    void* warm[3] = {MemoryManager::Alloc(8, kFile, __LINE__, false), MemoryManager::Alloc(24, kFile, __LINE__, false),
                     MemoryManager::Alloc(300, kFile, __LINE__, false)};
    int32_t used8 = _8byte.UsedCount();
    int32_t used32 = _32byte.UsedCount();
    int32_t used512 = _512byte.UsedCount();
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            std::vector<void*> live;
            const size_t sizes[] = {8, 24, 300};
            for (int i = 0; i < 20000; ++i) {
                // Threads cycle through 8, 24 and 300 bytes (the 8-, 32- and 512-byte pools),
                // offset by t so they mostly ask for different sizes at the same moment.
                size_t size = sizes[(i + t) % 3];
                auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(size, kFile, __LINE__, false));
                // Writes every byte of the block.
                std::memset(p, t, size);
                live.push_back(p);
                // Blocks are freed in batches of 100, so each thread holds at most 100 at once.
                if (live.size() >= 100) {
                    for (void* q : live) MemoryManager::Free(q);
                    live.clear();
                }
            }
            for (void* q : live) MemoryManager::Free(q);
        });
    }
    for (auto& th : threads) th.join();
    // With every thread ended, each pool's used count is back where it started.
    EXPECT_EQ(_8byte.UsedCount(), used8);
    EXPECT_EQ(_32byte.UsedCount(), used32);
    EXPECT_EQ(_512byte.UsedCount(), used512);
    for (void* w : warm) MemoryManager::Free(w);
}

namespace {
// Frees its block from a thread-local destructor: constructed before the thread's first pooled
// request, it is destroyed after the thread's stocks went back to the pools.
struct LateFree {
    void* block = nullptr;
    ~LateFree() { MemoryManager::Free(block); }
};
}  // namespace

TEST(Bucket, BlocksCrossingThreadsAreCountedUntilTheThreadsEnd)
{
    PoolsOn pools;
    void* warm = MemoryManager::Alloc(48, kFile, __LINE__, false);
    const int32_t used = _64byte.UsedCount();
    const int32_t total = used + _64byte.FreeCount();
    // Allocated here, freed on another thread (as the collector thread frees the main thread's
    // objects): far more than one stock holds, so most go back to the pool while the thread runs.
    std::vector<void*> blocks;
    // Sizes of 40 to 63 bytes all round up to 64.
    for (int i = 0; i < 1000; ++i) blocks.push_back(MemoryManager::Alloc(40 + i % 24, kFile, __LINE__, false));
    EXPECT_EQ(_64byte.UsedCount(), used + 1000);
    std::thread freer([&] {
        // Constructed here, before this thread's first pooled request, so its destructor runs
        // after the thread's stock has gone back.
        thread_local LateFree late;
        late.block = MemoryManager::Alloc(64, kFile, __LINE__, false);
        for (void* b : blocks) MemoryManager::Free(b);
        // Only late's block is counted as used, and used plus free still matches the starting
        // total.
        EXPECT_EQ(_64byte.UsedCount(), used + 1);
        EXPECT_EQ(_64byte.UsedCount() + _64byte.FreeCount(), total);
    });
    freer.join();
    EXPECT_EQ(_64byte.UsedCount(), used) << "the block freed as the thread ended is back";
    EXPECT_EQ(_64byte.UsedCount() + _64byte.FreeCount(), total) << "no block lost in an ended thread's stock";
    // The blocks serve this thread again.
    for (void*& b : blocks) b = MemoryManager::Alloc(64, kFile, __LINE__, false);
    EXPECT_EQ(_64byte.UsedCount(), used + 1000);
    EXPECT_EQ(_64byte.UsedCount() + _64byte.FreeCount(), total) << "served without a new page";
    for (void* b : blocks) MemoryManager::Free(b);
    MemoryManager::Free(warm);
}
