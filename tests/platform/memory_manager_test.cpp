// Memory manager: block header, pool routing, reallocation, aligned blocks,
// statistics and failure handling.
#include "platform/memory_manager.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <climits>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "instance/event_context.h"
#include "support/script_error.h"
#include "platform/bucket.h"
#include "platform/pool_guard.h"
#include "platform/error_raise.h"
#include "platform/frame.h"
#include "script/exception.h"
#include "value/ref_string.h"

namespace {

// Reads a 32-bit word at a byte offset from p through memcpy, so header fields at negative or
// unaligned offsets can be read without breaking alignment or aliasing rules.
uint32_t U32At(const void* p, ptrdiff_t offset)
{
    uint32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(p) + offset, sizeof v);
    return v;
}

// Signed counterpart of U32At, used for the header fields whose sign matters: the source line, the
// frame and the marker word whose bit 31 is set.
int32_t S32At(const void* p, ptrdiff_t offset)
{
    int32_t v;
    std::memcpy(&v, static_cast<const unsigned char*>(p) + offset, sizeof v);
    return v;
}

// Reads a pointer-sized field at a byte offset; the header tests use it for the source-file
// pointer at -56 and the object-name pointer at -48.
const void* PtrAt(const void* p, ptrdiff_t offset)
{
    const void* v;
    std::memcpy(&v, static_cast<const unsigned char*>(p) + offset, sizeof v);
    return v;
}

// True when each of the first n bytes equals value, and true for n of zero; used both for cleared
// memory (value 0) and for contents a failed call must leave alone.
bool AllBytes(const void* p, size_t n, unsigned char value)
{
    auto* b = static_cast<const unsigned char*>(p);
    for (size_t i = 0; i < n; ++i) {
        if (b[i] != value) return false;
    }
    return true;
}

// A copy of the manager's five global counters, taken before and after an operation so that a test
// compares differences and not absolute figures shared with earlier tests.
struct Stats {
    uint64_t total, inUse, peak;
    int32_t count, size;
    // Copies the globals at the moment of the call; a snapshot already taken does not change when
    // the counters move later.
    static Stats Now()
    {
        return {MemoryManager::m_Total, MemoryManager::m_InUse, MemoryManager::m_Peak, MemoryManager::m_StandardCount,
                MemoryManager::m_StandardSize};
    }
};

// Installs an error handler for one scope and puts the previous one back on destruction, so a test
// that changes g_MMErrorHandler does not pass its choice on to later tests.
class HandlerScope {
public:
    explicit HandlerScope(MMErrorHandlerFunc handler) : m_old(g_MMErrorHandler) { g_MMErrorHandler = handler; }
    ~HandlerScope() { g_MMErrorHandler = m_old; }

private:
    MMErrorHandlerFunc m_old;
};

// Source-file argument for the allocations in these tests; the header test compares the stored
// pointer with this array's address, not with its text.
const char kFile[] = "Files/Code/MemoryTest";

// Gives every general pool its first page (pages are heap blocks and count in the statistics),
// so that a test comparing statistics sees only its own blocks.
void WarmPools()
{
    // With pooling switched off no pool exists, so there is no page to create.
    if (bucketAllocatorDisabled) return;
    // One allocation per pool block size. The block is freed at once, but the pool's page stays,
    // so later snapshots no longer include that page's heap block.
    for (size_t size : {8, 16, 32, 64, 128, 256, 512, 16384}) {
        MemoryManager::Free(MemoryManager::Alloc(size, kFile, __LINE__, false));
    }
}

}  // namespace

// Each allocation entry point answers null for a zero size, and calloc does so when either count
// is zero; both free functions accept null.
TEST(MemoryManager, ZeroSizesGiveNull)
{
    EXPECT_EQ(MemoryManager::Alloc(0, kFile, 1, false), nullptr);
    EXPECT_EQ(MemoryManager::Alloc(0, kFile, 1, true), nullptr);
    EXPECT_EQ(MemoryManager::AllocAligned(0, 128, kFile, 1, true), nullptr);
    EXPECT_EQ(vx_calloc(0, 16), nullptr);
    EXPECT_EQ(vx_calloc(16, 0), nullptr);
    EXPECT_EQ(vx_malloc(0), nullptr);
    MemoryManager::Free(nullptr);  // ignored
    vx_free(nullptr);
}

TEST(MemoryManager, HeapBlockHeader)
{
    // Forces the heap path, which is the path that writes the 64-byte header read below.
    PoolsOff heap;
    // The allocator copies the global frame and current object into the header; the frame is saved
    // and restored so the change stays inside this test.
    int64_t savedFrame = g_GlobalGameFrame;
    g_GlobalGameFrame = 4321;
    Current_Object = 3;  // no object exists yet: the name stays null
    const int line = __LINE__;
    // The header occupies the 64 bytes before the returned pointer; the checks below read its
    // fields from -64 up to -24.
    auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(100, kFile, line, true));
    // Reset straight after the call so that no later allocation records object 3.
    Current_Object = -1;
    g_GlobalGameFrame = savedFrame;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
    EXPECT_EQ(U32At(p, -64), 0u);              // reserved link word
    EXPECT_EQ(U32At(p, -60), 0u);
    EXPECT_EQ(PtrAt(p, -56), kFile);           // source file
    EXPECT_EQ(PtrAt(p, -48), nullptr);         // object name
    EXPECT_EQ(U32At(p, -40), 100u);            // size
    EXPECT_EQ(U32At(p, -36), 0xdeadc0deu);     // tags
    EXPECT_EQ(U32At(p, -32), 0xbaadb00bu);
    EXPECT_EQ(S32At(p, -28), line);            // source line
    EXPECT_EQ(S32At(p, -24), 4321);            // frame
    // The last Alloc argument true asks for a cleared block, so all 100 bytes read zero.
    EXPECT_TRUE(AllBytes(p, 100, 0));
    EXPECT_TRUE(MemoryManager::IsAllocated(p));
    // A null pointer is not an allocated block, and its size reads as 0.
    EXPECT_FALSE(MemoryManager::IsAllocated(nullptr));
    EXPECT_EQ(MemoryManager::GetSize(p), 100u);
    EXPECT_EQ(MemoryManager::GetSize(nullptr), 0u);
    MemoryManager::Free(p);
}

TEST(MemoryManager, MacrosRecordCallSite)
{
    PoolsOff heap;
    // The macro sits on the next line, and it records the caller's __FILE__ and __LINE__, so the
    // expected line is this one plus one.
    const int line = __LINE__ + 1;
    void* p = VX_MM_ALLOC(600, false);
    ASSERT_NE(p, nullptr);
    // Compared by text, since this file's __FILE__ need not be the same pointer as the one the
    // macro stored.
    EXPECT_STREQ(static_cast<const char*>(PtrAt(p, -56)), __FILE__);
    EXPECT_EQ(S32At(p, -28), line);
    VX_MM_FREE(p);
}

TEST(MemoryManager, PoolRouting)
{
    // Each size goes to the smallest pool at least as large among 8 to 512 and 16384. Sizes from
    // 513 to 16383, and above 16384, have no pool and take the heap: 17 lands in 32, 513 on the
    // heap and 16385 on the heap.
    PoolsOn pools;
    struct Case {
        size_t size;
        int pool;
    } cases[] = {{1, 8}, {8, 8}, {9, 16}, {16, 16}, {17, 32}, {33, 64}, {65, 128}, {129, 256}, {257, 512},
                 {512, 512}, {513, 0}, {16383, 0}, {16384, 16384}, {16385, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        void* p = MemoryManager::Alloc(c.size, kFile, __LINE__, true);
        ASSERT_NE(p, nullptr);
        // bucketSize gives the pool's block size, or 0 for a heap block.
        EXPECT_EQ(bucketSize(p), c.pool);
        EXPECT_TRUE(AllBytes(p, c.size, 0));
        if (c.pool != 0) {
            // A pool block starts at a multiple of its own block size; for example, a 64-byte
            // block sits at an address divisible by 64.
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % static_cast<uintptr_t>(c.pool), 0u) << "aligned to the block size";
        } else {
            EXPECT_TRUE(MemoryManager::IsAllocated(p)) << "heap path carries the header";
            // A heap block stores the requested size at -40, not a rounded size: 16383 is stored
            // as 16383.
            EXPECT_EQ(U32At(p, -40), static_cast<uint32_t>(c.size));
        }
        MemoryManager::Free(p);
    }
}

TEST(MemoryManager, PooledBlocksSkipTheStatistics)
{
    PoolsOn pools;
    // The first 64-byte request may create the pool and its page, which count as a heap block;
    // holding one block first keeps that out of the snapshot.
    void* warm = MemoryManager::Alloc(64, kFile, __LINE__, false);  // pools and page exist
    Stats before = Stats::Now();
    void* p = MemoryManager::Alloc(64, kFile, __LINE__, false);
    Stats during = Stats::Now();
    // A second block from a pool that already exists moves neither the block count nor the total.
    EXPECT_EQ(during.count, before.count);
    EXPECT_EQ(during.total, before.total);
    MemoryManager::Free(p);
    MemoryManager::Free(warm);
}

TEST(MemoryManager, PoolBlockAllocatedBeforePoolsStaysAHeapBlock)
{
    // A heap block made while pooling is off is freed by the header path once pools exist.
    void* heap;
    {
        PoolsOff off;
        heap = MemoryManager::Alloc(32, kFile, __LINE__, false);
    }
    PoolsOn pools;
    ASSERT_NE(heap, nullptr);
    // The block stays a heap block even though pools now exist: bucketSize answers 0 and freeing
    // it lowers the heap block count by one.
    EXPECT_EQ(bucketSize(heap), 0);
    EXPECT_TRUE(MemoryManager::IsAllocated(heap));
    Stats before = Stats::Now();
    MemoryManager::Free(heap);
    EXPECT_EQ(Stats::Now().count, before.count - 1);
}

TEST(MemoryManager, ReAllocCases)
{
    // Runs the same sequence on both paths. PoolsOn restores the switches at the end of each pass,
    // and the next line picks the path for the pass.
    for (bool pooled : {false, true}) {
        SCOPED_TRACE(pooled ? "pools on" : "pools off");
        PoolsOn pools;
        bucketAllocatorDisabled = !pooled;
        // Warming the pools first keeps their pages out of the comparison at the end of the pass.
        WarmPools();
        Stats before = Stats::Now();

        // Same size: unchanged. (Cleared: a pool block's old size is its whole slot, all copied.)
        void* p = MemoryManager::Alloc(10, kFile, __LINE__, true);
        ASSERT_NE(p, nullptr);
        // A 10-byte pooled request lands in the 16-byte slot, and the slot size counts as the old
        // size, so 16 is the same-size case there; on the heap it is 10.
        size_t same = pooled ? 16 : 10;  // the old size of a pool block is its slot size
        // Resizing to the same size answers the same pointer, with no copy.
        EXPECT_EQ(MemoryManager::ReAlloc(p, same, kFile, __LINE__, false), p);

        // Grow 10 -> 100: a new block, the first 10 bytes copied, the rest zero.
        std::memcpy(p, "0123456789", 10);
        auto* q = static_cast<unsigned char*>(MemoryManager::ReAlloc(p, 100, kFile, __LINE__, false));
        ASSERT_NE(q, nullptr);
        EXPECT_NE(static_cast<void*>(q), p);
        EXPECT_EQ(std::memcmp(q, "0123456789", 10), 0);
        EXPECT_TRUE(AllBytes(q + 10, 90, 0));

        // Shrink keeps the leading bytes.
        auto* r = static_cast<unsigned char*>(MemoryManager::ReAlloc(q, 4, kFile, __LINE__, false));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(std::memcmp(r, "0123", 4), 0);

        // Size 0 frees and answers null.
        EXPECT_EQ(MemoryManager::ReAlloc(r, 0, kFile, __LINE__, false), nullptr);

        // Null block: a cleared Alloc; null with size 0.
        EXPECT_EQ(MemoryManager::ReAlloc(nullptr, 0, kFile, __LINE__, false), nullptr);
        // A null block with a non-zero size acts as a cleared allocation of 700 bytes.
        auto* n = static_cast<unsigned char*>(MemoryManager::ReAlloc(nullptr, 700, kFile, __LINE__, false));
        ASSERT_NE(n, nullptr);
        EXPECT_TRUE(AllBytes(n, 700, 0));

        // SetLength stores the result back.
        void* slot = n;
        // SetLength writes the result into *slot and also returns it; the size-0 call below frees
        // the block and leaves slot null.
        void* grown = MemoryManager::SetLength(&slot, 2000, kFile, __LINE__);
        EXPECT_EQ(slot, grown);
        EXPECT_TRUE(AllBytes(grown, 2000, 0));
        MemoryManager::SetLength(&slot, 0, kFile, __LINE__);
        EXPECT_EQ(slot, nullptr);

        // All four figures equal the snapshot, so every block made in the pass was freed; the peak
        // is left out because it may have risen.
        Stats after = Stats::Now();
        EXPECT_EQ(after.count, before.count);
        EXPECT_EQ(after.total, before.total);
        EXPECT_EQ(after.inUse, before.inUse);
        EXPECT_EQ(after.size, before.size);
    }
}

// Large heap blocks are resized by the C library (extended, or moved whole); one that comes to need
// a mapping of its own, or stops needing one, is copied. Either way the contents stay, the new
// part reads zero and the figures move by the difference alone.
TEST(MemoryManager, ReAllocOfLargeBlocksKeepsContentsAndFigures)
{
    // The sizes run 100 KiB, 300 KiB, 40 MiB, 48 MiB, 200 KiB and 80 KiB, so the test covers
    // growth by a small and a large step, and then shrinking. Every size is above 16384, so each
    // takes the heap path whatever the pool switch says.
    const Stats before = Stats::Now();
    constexpr size_t kPattern = 100 << 10;
    size_t size = kPattern;
    auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(size, kFile, __LINE__, false));
    ASSERT_NE(p, nullptr);
    // Truncating i * 7 to a byte gives a pattern in which shifted or lost bytes show up.
    for (size_t i = 0; i < size; ++i) p[i] = static_cast<unsigned char>(i * 7);
    for (size_t next : {size_t{300} << 10, size_t{40} << 20, size_t{48} << 20, size_t{200} << 10, size_t{80} << 10}) {
        SCOPED_TRACE(next);
        p = static_cast<unsigned char*>(MemoryManager::ReAlloc(p, next, kFile, __LINE__, false));
        ASSERT_NE(p, nullptr);
        bool kept = true;
        // The pattern only covers the first 100 KiB, and after the last shrink only the first 80
        // KiB exist, hence the minimum.
        for (size_t i = 0; i < std::min(kPattern, next); ++i) kept = kept && p[i] == static_cast<unsigned char>(i * 7);
        EXPECT_TRUE(kept);
        // Checked only when the block grows: the new part runs from the old size to the new one,
        // so the step from 300 KiB to 40 MiB checks 40 MiB minus 300 KiB bytes.
        if (next > size) EXPECT_TRUE(AllBytes(p + size, next - size, 0));
        EXPECT_TRUE(MemoryManager::IsAllocated(p));
        EXPECT_EQ(MemoryManager::GetSize(p), next);
        const Stats now = Stats::Now();
        // Only this block is live, so the total and in-use figures are the snapshot plus the
        // current size, and the count is one more.
        EXPECT_EQ(now.total, before.total + next);
        EXPECT_EQ(now.inUse, before.inUse + next);
        EXPECT_EQ(now.count, before.count + 1);
        EXPECT_GE(now.peak, now.total);
        size = next;
    }
    MemoryManager::Free(p);
    const Stats after = Stats::Now();
    EXPECT_EQ(after.total, before.total);
    EXPECT_EQ(after.inUse, before.inUse);
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(after.size, before.size);
}

TEST(MemoryManager, ReAllocRunsAcrossPoolAndHeap)
{
    PoolsOn pools;
    // 500 bytes goes to the 512-byte pool.
    auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(500, kFile, __LINE__, false));
    ASSERT_EQ(bucketSize(p), 512);
    for (int i = 0; i < 500; ++i) p[i] = static_cast<unsigned char>(i);
    // 5000 is above every pool size except 16384, so the block moves to the heap.
    auto* q = static_cast<unsigned char*>(MemoryManager::ReAlloc(p, 5000, kFile, __LINE__, false));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(bucketSize(q), 0);
    // The old size of a pool block is its slot: 512 bytes are copied, the rest is zero.
    for (int i = 0; i < 500; ++i) ASSERT_EQ(q[i], static_cast<unsigned char>(i));
    // Bytes 500 to 511 are not checked: they are whatever the slot held, and they were copied with
    // the rest of it.
    EXPECT_TRUE(AllBytes(q + 512, 5000 - 512, 0));
    // 16384 has its own pool, so the block moves back from the heap into a pool.
    auto* r = static_cast<unsigned char*>(MemoryManager::ReAlloc(q, 16384, kFile, __LINE__, false));
    EXPECT_EQ(bucketSize(r), 16384);
    for (int i = 0; i < 500; ++i) ASSERT_EQ(r[i], static_cast<unsigned char>(i));
    MemoryManager::Free(r);
}

TEST(MemoryManagerDeathTest, ReAllocOfAForeignBlockAborts)
{
    // A zero-filled static array the manager never handed out. The offset of 64 keeps the 64 bytes
    // where a header would sit inside the array.
    alignas(16) static unsigned char foreign[128] = {};
    // The child must die by SIGABRT, with its standard error matching the message; dup2 in the
    // child sends standard output to standard error, the stream the matcher reads, and the regex
    // escapes the question mark.
    EXPECT_EXIT(
        {
            dup2(2, 1);  // the console writes to standard output
            MemoryManager::ReAlloc(foreign + 64, 10, kFile, __LINE__, false);
        },
        ::testing::KilledBySignal(SIGABRT), "Why are we reallocing a block that we didn't alloc\\?!");
}

TEST(MemoryManager, AllocAlignedHeapBlock)
{
    PoolsOn pools;
    WarmPools();
    Stats before = Stats::Now();
    // An alignment of 128 is more than the 16 that heap blocks get on their own.
    auto* a = static_cast<unsigned char*>(MemoryManager::AllocAligned(1000, 128, kFile, __LINE__, true));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 128, 0u);
    EXPECT_TRUE(AllBytes(a, 1000, 0));
    // One block is counted whether or not the pointer was moved forward inside it.
    EXPECT_EQ(Stats::Now().count, before.count + 1);
    EXPECT_TRUE(MemoryManager::IsAllocated(a));
    // The tag at -8 shows whether the pointer was moved forward from the start of its base block;
    // both cases pass, since it depends on the address the heap gives.
    if (U32At(a, -8) == 0x1234abcdu) {
        // Moved forward: the marker holds the tag and the distance with bit 31 set.
        int32_t word = S32At(a, -4);
        EXPECT_LT(word, 0);
        // Clearing bit 31 gives the distance to the base; for a base at 16 past a multiple of 128
        // the distance is 112.
        uint32_t distance = static_cast<uint32_t>(word) & 0x7fffffffu;
        EXPECT_GT(distance, 0u);
        EXPECT_LT(distance, 128u);
        // 1000 + 127 = 1127 bytes leaves room to find a 128-aligned start within the first 128
        // bytes and still fit 1000 bytes after it.
        EXPECT_EQ(U32At(a - distance, -40), 1000u + 127u) << "the base block holds size + alignment - 1";
    } else {
        EXPECT_EQ(U32At(a, -40), 1000u + 127u) << "not moved: the block is the base itself";
    }
    // Freeing the moved pointer releases the whole base block, so the count and total return to
    // the snapshot.
    MemoryManager::Free(a);
    Stats after = Stats::Now();
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(after.total, before.total);
}

TEST(MemoryManager, AllocAlignedMarkerOnMovedBlocks)
{
    PoolsOff heap;
    // Heap blocks are 16-aligned; over a few sizes at least one needs moving to 128.
    int moved = 0;
    std::vector<void*> blocks;
    for (int i = 0; i < 16; ++i) {
        auto* a = static_cast<unsigned char*>(MemoryManager::AllocAligned(1000 + 16 * i, 128, kFile, __LINE__, false));
        ASSERT_NE(a, nullptr);
        ASSERT_EQ(reinterpret_cast<uintptr_t>(a) % 128, 0u);
        // Counted as moved only when the tag and a negative second word both appear.
        if (U32At(a, -8) == 0x1234abcdu && S32At(a, -4) < 0) ++moved;
        EXPECT_TRUE(MemoryManager::IsAllocated(a));
        blocks.push_back(a);
    }
    EXPECT_GT(moved, 0);
    // The blocks are kept until the end so that each new one gets a fresh address.
    for (void* b : blocks) MemoryManager::Free(b);
}

TEST(MemoryManager, AllocAlignedPoolBlockNeedsNoMarker)
{
    PoolsOn pools;
    // 100 + 127 = 227 bytes routes to the 256-byte pool, as the expected bucketSize shows; a pool
    // block starts at a multiple of its size, so it is already 128-aligned.
    auto* a = static_cast<unsigned char*>(MemoryManager::AllocAligned(100, 128, kFile, __LINE__, true));
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(bucketSize(a), 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 256, 0u) << "a block start, not moved";
    EXPECT_TRUE(AllBytes(a, 100, 0));
    MemoryManager::Free(a);
}

TEST(MemoryManager, ReAllocOfAlignedBlockStaysInsideTheBase)
{
    PoolsOff heap;
    // The base block holds 1000 + 127 = 1127 bytes.
    auto* a = static_cast<unsigned char*>(MemoryManager::AllocAligned(1000, 128, kFile, __LINE__, false));
    ASSERT_NE(a, nullptr);
    for (int i = 0; i < 1000; ++i) a[i] = static_cast<unsigned char>(i * 7);
    // Larger than the base block: the copy stops at the base's end (the sanitizer build checks it).
    auto* b = static_cast<unsigned char*>(MemoryManager::ReAlloc(a, 4000, kFile, __LINE__, false));
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(b[i], static_cast<unsigned char>(i * 7));
    // The old size used for the copy is the base's 1127, so the zero part starts there; bytes 1000
    // to 1126 are not checked.
    EXPECT_TRUE(AllBytes(b + 1127, 4000 - 1127, 0));
    MemoryManager::Free(b);
}

TEST(MemoryManager, StatisticsReturnAfterFreeingEverything)
{
    PoolsOff heap;
    Stats before = Stats::Now();
    std::vector<void*> blocks;
    uint64_t sum = 0;
    // The sizes are 1, 4, 13, 40, 121, 364, 1093, 3280, 9841 and 29524: ten blocks summing to
    // 44281 bytes, which reach both small and large heap requests.
    for (size_t size = 1; size < 40000; size = size * 3 + 1) {
        blocks.push_back(MemoryManager::Alloc(size, kFile, __LINE__, false));
        sum += size;
    }
    Stats during = Stats::Now();
    EXPECT_EQ(during.total, before.total + sum);
    EXPECT_EQ(during.inUse, before.inUse + sum);
    EXPECT_EQ(during.count, before.count + static_cast<int32_t>(blocks.size()));
    // The standard count and size figures move by the number of blocks and by the byte sum.
    EXPECT_EQ(during.size, before.size + static_cast<int32_t>(sum));
    EXPECT_GE(during.peak, during.total);
    for (void* b : blocks) MemoryManager::Free(b);
    Stats after = Stats::Now();
    EXPECT_EQ(after.total, before.total);
    EXPECT_EQ(after.inUse, before.inUse);
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(after.size, before.size);
    // Frees lower the other figures but not the peak.
    EXPECT_EQ(after.peak, during.peak) << "m_Peak keeps the maximum";
}

TEST(MemoryManager, ConcurrentHeapAndPoolTraffic)
{
    // Four threads allocate 1 to 2000 bytes, which spans the pools and the heap, and free or grow
    // blocks at random. Each checks its own marks, and the figures must balance once all threads
    // have joined.
    PoolsOn pools;
    WarmPools();
    Stats before = Stats::Now();
    constexpr int kThreads = 4;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            std::vector<unsigned char*> live;
            uint32_t seed = 12345u + static_cast<uint32_t>(t);
            for (int i = 0; i < 4000; ++i) {
                // A linear congruential step from a seed that differs per thread, so each thread's
                // sequence is fixed and distinct.
                seed = seed * 1103515245u + 12345u;
                // (seed >> 8) % 2000 + 1 gives 1 to 2000.
                size_t size = 1 + (seed >> 8) % 2000;
                auto* p = static_cast<unsigned char*>(MemoryManager::Alloc(size, kFile, __LINE__, false));
                // The first and last bytes carry the thread number; a block handed out twice at
                // once would show another thread's number.
                p[0] = static_cast<unsigned char>(t);
                p[size - 1] = static_cast<unsigned char>(t);
                live.push_back(p);
                // A block is freed when more than 64 are live or the seed is odd; the chosen block
                // is swapped with the last one so removal does not shift the vector.
                if (live.size() > 64 || (seed & 1)) {
                    size_t index = (seed >> 4) % live.size();
                    unsigned char* victim = live[index];
                    live[index] = live.back();
                    live.pop_back();
                    ASSERT_EQ(victim[0], static_cast<unsigned char>(t));
                    if (seed & 2) {
                        // Growing to 3000 moves pooled blocks onto the heap; the owner mark in the
                        // first byte must survive the copy.
                        victim = static_cast<unsigned char*>(MemoryManager::ReAlloc(victim, 3000, kFile, __LINE__, false));
                        ASSERT_EQ(victim[0], static_cast<unsigned char>(t));
                    }
                    MemoryManager::Free(victim);
                }
            }
            for (unsigned char* p : live) MemoryManager::Free(p);
        });
    }
    for (auto& th : threads) th.join();
    Stats after = Stats::Now();
    EXPECT_EQ(after.total, before.total);
    EXPECT_EQ(after.count, before.count);
    EXPECT_EQ(after.size, before.size);
}

TEST(MemoryManager, FailureWithoutHandlerIsSilentNull)
{
    // With no handler installed, each failed request below answers null and raises nothing.
    HandlerScope none(nullptr);
    EXPECT_EQ(MemoryManager::Alloc(SIZE_MAX - 8, kFile, __LINE__, false), nullptr);
    EXPECT_EQ(MemoryManager::_Alloc(SIZE_MAX - 8, kFile, __LINE__, false), nullptr);
    EXPECT_EQ(MemoryManager::AllocAligned(SIZE_MAX - 8, 128, kFile, __LINE__, false), nullptr);
    EXPECT_EQ(vx_malloc(size_t{1} << 60), nullptr);
    // SIZE_MAX / 2 times 4 does not fit in size_t; the test expects null and not a block sized by
    // the wrapped product.
    EXPECT_EQ(vx_calloc(SIZE_MAX / 2, 4), nullptr);
    void* p = MemoryManager::Alloc(40, kFile, __LINE__, false);
    // The failed ReAlloc answers null, so the free below uses p and not the result.
    EXPECT_EQ(MemoryManager::ReAlloc(p, SIZE_MAX - 8, kFile, __LINE__, false), nullptr);
    MemoryManager::Free(p);  // left allocated by the failed ReAlloc
}

namespace {
// Runs attempt with the manager's own handler and with script errors thrown, and captures standard
// output. It expects one VXQSLException whose text names the size, and returns what was printed
// for further checks.
std::string ExpectScriptError(void* (*attempt)(), size_t size)
{
    // Makes raised script errors throw, so the catch below sees them.
    testsupport::ScriptErrorsThrow();
    HandlerScope handler(MemoryManager::MMErrorHandler);
    testing::internal::CaptureStdout();
    std::string text;
    bool thrown = false;
    try {
        attempt();
    } catch (const VXQSLException& e) {
        thrown = true;
        text = testsupport::ErrorText(e);
        // The error object inside the exception is freed once its text has been read.
        testsupport::FreeErrorStruct(e.GetExceptionObject());
    }
    std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_TRUE(thrown);
    // For example, a size of 1 << 59 must give "Memory allocation failed: Attempting to allocate
    // 576460752303423488 bytes" followed by a newline.
    EXPECT_EQ(text, "Memory allocation failed: Attempting to allocate " + std::to_string(size) + " bytes\n");
    return printed;
}
}  // namespace

TEST(MemoryManager, FailureWithHandlerRaisesScriptError)
{
    // The first failure also checks the memory summary printed along with the error.
    std::string printed = ExpectScriptError(
        [] { return MemoryManager::Alloc(SIZE_MAX - 8, kFile, __LINE__, false); }, SIZE_MAX - 8);
    // The three totals (each printed when not zero): used and peak are never zero here.
    EXPECT_NE(printed.find("Total memory used = "), std::string::npos) << printed;
    EXPECT_NE(printed.find("Peak memory used = "), std::string::npos) << printed;
    EXPECT_NE(printed.find(" bytes "), std::string::npos);
    EXPECT_NE(printed.find("MB\n"), std::string::npos);

    // Each other entry point must raise the same message with its own size.
    ExpectScriptError([] { return MemoryManager::Alloc(size_t{1} << 60, kFile, __LINE__, false); }, size_t{1} << 60);
    ExpectScriptError([] { return vx_malloc(size_t{1} << 59); }, size_t{1} << 59);
    // vx_realloc of null is an allocation and fails the same way.
    ExpectScriptError([] { return vx_realloc(nullptr, size_t{1} << 58); }, size_t{1} << 58);
}

// Where no script can catch the error (the raise only shows it, or the failure is on another
// thread than the main one) the process ends with status 1: its caller cannot go on without the
// block.
TEST(MemoryManagerDeathTest, AFailureNoScriptCanCatchEndsTheProcessWithStatusOne)
{
    // Each EXPECT_EXIT child runs the test afresh in a new process, which the second case needs
    // because it starts a thread.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string expected = "Out of memory: Memory allocation failed: Attempting to allocate " +
                                 std::to_string(size_t{1} << 60) + " bytes\n";
    // In the first child the raise handler is cleared, so the error is only shown and the child
    // must exit with 1; reaching _Exit(0) would fail the expectation.
    EXPECT_EXIT(
        {
            ErrorRaise_SetHandler(nullptr);  // shown on standard error and not thrown
            g_MMErrorHandler = MemoryManager::MMErrorHandler;
            MemoryManager::Alloc(size_t{1} << 60, kFile, __LINE__, false);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), expected);
    // In the second child errors do throw, but the failure happens on a thread other than the one
    // Init marked as main, so the exit code is still 1.
    EXPECT_EXIT(
        {
            testsupport::ScriptErrorsThrow();
            g_MMErrorHandler = MemoryManager::MMErrorHandler;
            MemoryManager::Init();  // this thread is the main one
            std::thread([] { MemoryManager::Alloc(size_t{1} << 60, kFile, __LINE__, false); }).join();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), expected);
}

TEST(MemoryManager, ReAllocFailureLeavesTheBlockAllocated)
{
    void* p = MemoryManager::Alloc(1000, kFile, __LINE__, false);
    // The 0x5a fill shows afterwards that the failed resize neither changed nor freed the block.
    std::memset(p, 0x5a, 1000);
    // Static, so that the lambda needs no capture and converts to the function pointer
    // ExpectScriptError takes.
    static void* s_block;
    s_block = p;
    ExpectScriptError([] { return MemoryManager::ReAlloc(s_block, size_t{1} << 60, kFile, __LINE__, false); },
                      size_t{1} << 60);
    EXPECT_TRUE(AllBytes(p, 1000, 0x5a));
    MemoryManager::Free(p);
}

TEST(MemoryManager, DumpMemoryCallbackAndQuiet)
{
    struct Seen {
        std::vector<std::string> keys;
        std::vector<long long> values;
    } seen;
    testing::internal::CaptureStdout();
    // The last argument true is the quiet mode: nothing goes to standard output, and each figure
    // goes to the callback as a key and a value, with context handed back.
    MemoryManager::DumpMemory(
        [](void* context, const char* key, long long value) {
            auto* s = static_cast<Seen*>(context);
            s->keys.emplace_back(key);
            s->values.push_back(value);
        },
        &seen, true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "quiet prints nothing";
    // At least the first and last keys must arrive, in that order.
    ASSERT_GE(seen.keys.size(), 2u);
    EXPECT_EQ(seen.keys.front(), "totalUsed");
    EXPECT_EQ(seen.keys.back(), "peakUsage");
    // Every reported figure must be non-zero here.
    for (long long v : seen.values) EXPECT_NE(v, 0);
}

TEST(MemoryManager, PlainEntryPoints)
{
    // 7 × 13 = 91 cleared bytes.
    auto* a = static_cast<unsigned char*>(vx_calloc(7, 13));
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(AllBytes(a, 91, 0));
    // Growing from 91 to 3000 bytes keeps the zero contents and clears the new part, so all 3000
    // read zero.
    a = static_cast<unsigned char*>(vx_realloc(a, 3000));
    EXPECT_TRUE(AllBytes(a, 3000, 0));
    vx_free(a);
    char* s = vx_strdup("hello, pools");
    EXPECT_STREQ(s, "hello, pools");
    vx_free(s);
    // Duplicating null gives null.
    EXPECT_EQ(vx_strdup(nullptr), nullptr);
    void* m = vx_malloc(24);
    EXPECT_NE(m, nullptr);
    vx_free(m);
}

TEST(MemoryManager, InitTickAndInertHooks)
{
    // Init sets bucketsShouldInit, so the old value is saved and put back afterwards.
    bool shouldInit = bucketsShouldInit;
    MemoryManager::Init();
    EXPECT_TRUE(bucketsShouldInit);
    EXPECT_TRUE(g_MemoryInitialised);
    bucketsShouldInit = shouldInit;
    // Each Memory_Tick call advances g_FrameCounter by exactly one.
    int32_t frames = g_FrameCounter;
    MemoryManager::Memory_Tick();
    EXPECT_EQ(g_FrameCounter, frames + 1);
    // The remaining hooks run with no effect that the test checks; GetStackTrace gives null.
    EXPECT_EQ(MemoryManager::GetStackTrace(), nullptr);
    MemoryManager::CheckMemory();
    MemoryManager::DisplayMemoryError(10, "x");
    MemoryManager::Quit();
}
