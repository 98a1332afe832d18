// Small-block pools: fixed-size blocks carved from large pages, threaded on a
// free list. Eight general pools back the memory manager and are found by address through the
// sorted global page list; private pools (the interpreter's stack pages, the value pool) use the
// same machinery and are only freed through their owner.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/mutex.h"

class CBucketBase {
public:
    virtual void Init() = 0;
    virtual void Check() = 0;
    virtual int GetSize() = 0;
    // True when the block was taken back.
    virtual bool Free(const void* block) = 0;
    // Hands up to n free blocks (at least one, adding a page when none is free) to a thread's
    // stock: the first of them, linked through their first words in the order Alloc would give
    // them; taken receives the count. Null, with nothing taken, when no page could be added.
    virtual void* TakeBlocks(int32_t n, int32_t& taken) = 0;
    // Takes back n blocks linked from first to last (whose link is overwritten).
    virtual void GiveBlocks(void* first, void* last, int32_t n) = 0;

    // The per-thread stock this pool's blocks go through, or -1 for none (every operation locks).
    int32_t m_threadCacheIndex = -1;

protected:
    constexpr CBucketBase() = default;
    ~CBucketBase() = default;
};

// Check state.
extern int32_t checkCounter;
extern int32_t curCheckSize;
extern const char* g_checkFail;

// Global page list: (first byte, last byte) pairs of every general pool's pages, sorted by address.
// Inserts run under the memory manager's mutex and publish a new immutable copy, so lookups
// (globalPageListFindAddr, bucketFree, bucketSize) take no lock. These three describe the
// current copy; read them under the memory manager's mutex.
extern uintptr_t* g_pages;
extern int32_t g_bucketNumPages;
extern int32_t pagedata_size;

// A pooled block of the size, or null when the size is not pooled (above 512 and not 16384), when
// the pools do not exist and may not be created yet, or when pooling is switched off.
void* bucketAlloc(size_t size, bool clear);
// Gives p back to the general pool whose page holds it; false when no general pool owns p.
bool bucketFree(const void* p);
// Block size of the general pool owning p, or 0. Lock-free.
int bucketSize(const void* p);
// Total bytes in free blocks of the general pools and of the interpreter's stack-page pool.
int64_t bucketFreeSize();
// Checks the free lists of the eight general pools; a corrupted list stops the process.
void bucketCheck(const char* label);
// Whether the general pools have been created.
bool bucketsCreated();

// The eight general pools serve each thread from a stock of free blocks of its own, so that the
// common allocation and free take no lock; a stock that runs dry or overflows moves a batch to or
// from its pool in one locked step, and a thread's stocks go back to the pools when it ends.
// Blocks in stocks count as free (FreeCount) and not in use (UsedCount).
constexpr int32_t kBucketThreadCaches = 8;
// Free blocks held in the stocks of every thread for the stock index.
int32_t bucketThreadCachedBlocks(int32_t index);
// Gives the calling thread's stock for the index back to its pool.
void bucketReturnThreadCache(int32_t index);

// Registers a page (under the memory manager's mutex).
void addPageToGlobalPageList(const void* first, const void* last);
// The general pool owning p, or null. Lock-free.
CBucketBase* globalPageListFindAddr(const void* p);

void logLocation(const char* file, int line);
void printPageInfo();
void printCheckFail();

// Helpers of the pool template (bucket.cpp).
// A page of the given size through MemoryManager::_Alloc; null on failure, no report.
void* bucketAllocPageRaw(size_t bytes);
// Reports a failed page allocation as MemoryManager::Alloc does (the handler may throw).
void bucketReportPageFailure(size_t bytes);
// Aborts the process after a failed check.
[[noreturn]] void bucketCheckAbort();

// Each pool takes whole cache lines, so that threads working on different pools do not share one.
template <int B, int P, bool General>
class alignas(64) CBucket final : public CBucketBase {
    static_assert(B >= 8 && (B & (B - 1)) == 0, "block size is a power of two of at least 8");
    static_assert(P > B && P % B == 0, "page area holds whole blocks");

public:
    static constexpr size_t kBlockSize = static_cast<size_t>(B);
    static constexpr size_t kPageArea = static_cast<size_t>(P);
    static constexpr size_t kHeaderSize = 16;
    static constexpr size_t kPageBytes = kPageArea + kBlockSize + kHeaderSize;
    static constexpr int32_t kBlocksPerPage = P / B - 1;

    constexpr CBucket() = default;

    // Empties the pool and creates its mutex "BucketMutex" with the system allocator.
    void Init() override
    {
        m_pages = nullptr;
        m_freeList = nullptr;
        m_freshBottom = 0;
        m_freshTop = 0;
        m_inUse = 0;
        m_free = 0;
        m_mutex = CreateSystemMutex("BucketMutex");
    }

    void* Alloc(bool clear)
    {
        int32_t taken = 0;
        void* block = TakeBlocks(1, taken);
        if (block && clear) std::memset(block, 0, kBlockSize);
        return block;
    }

    void* TakeBlocks(int32_t n, int32_t& taken) override
    {
        taken = 0;
        Lock();
        if (!m_freeList && m_freshTop == m_freshBottom) {
            void* page = bucketAllocPageRaw(kPageBytes);
            if (!page) {
                // The report may throw: the pool's mutex is released first.
                Unlock();
                bucketReportPageFailure(kPageBytes);
                return nullptr;
            }
            AddPage(page);
        }
        // Freed blocks first, then the never-used part of the newest page.
        void* first = nullptr;
        void* last = nullptr;
        int32_t count = 0;
        if (m_freeList) {
            first = m_freeList;
            last = first;
            count = 1;
            while (count < n && *static_cast<void**>(last)) {
                last = *static_cast<void**>(last);
                ++count;
            }
            m_freeList = *static_cast<void**>(last);
            *static_cast<void**>(last) = nullptr;
        }
        while (count < n && m_freshTop > m_freshBottom) {
            void* block = reinterpret_cast<void*>(m_freshTop -= kBlockSize);
            std::memset(block, 0x78, kBlockSize);
            *static_cast<void**>(block) = nullptr;
            if (last) {
                *static_cast<void**>(last) = block;
            } else {
                first = block;
            }
            last = block;
            ++count;
        }
        m_free -= count;
        m_inUse += count;
        Unlock();
        taken = count;
        return first;
    }

    void GiveBlocks(void* first, void* last, int32_t n) override
    {
        Lock();
        *static_cast<void**>(last) = m_freeList;
        m_freeList = first;
        m_free += n;
        m_inUse -= n;
        Unlock();
    }

    bool Free(const void* block) override
    {
        if (!block) return false;
        Lock();
        if constexpr (!General) {
            if (!OwnsBlock(block)) {
                Unlock();
                return false;
            }
        }
        void* b = const_cast<void*>(block);
        *static_cast<void**>(b) = m_freeList;
        m_freeList = b;
        ++m_free;
        --m_inUse;
        Unlock();
        return true;
    }

    int GetSize() override { return B; }

    void Check() override
    {
        // The calling thread's stock goes back first, so that its blocks are walked with the free
        // list; other threads' stocks are theirs alone and are not walked.
        if (m_threadCacheIndex >= 0) bucketReturnThreadCache(m_threadCacheIndex);
        Lock();
        curCheckSize = B;
        if constexpr (!General) {
            if (m_freeList && !m_pages) {
                printCheckFail();
                bucketCheckAbort();
            }
        }
        for (void* block = m_freeList; block; block = *static_cast<void**>(block)) {
            if (!InsidePage(block)) {
                printCheckFail();
                bucketCheckAbort();
            }
            ++checkCounter;
        }
        // The never-used blocks lie inside the newest page by construction.
        checkCounter += static_cast<int32_t>((m_freshTop - m_freshBottom) / kBlockSize);
        Unlock();
    }

    // Counts, each read under the pool's mutex (when it has one); blocks in threads' stocks are free.
    int32_t FreeCount()
    {
        Lock();
        int32_t n = m_free;
        Unlock();
        return n + Stocked();
    }
    int32_t UsedCount()
    {
        Lock();
        int32_t n = m_inUse;
        Unlock();
        return n - Stocked();
    }
    int32_t PageCount()
    {
        Lock();
        int32_t n = 0;
        for (void* page = m_pages; page; page = *static_cast<void**>(page)) ++n;
        Unlock();
        return n;
    }
    Mutex* GetMutex() const { return m_mutex; }

    // Fields in their fixed order.
    void* m_pages = nullptr;     // most recently added page; each page's first word links to the one before
    void* m_freeList = nullptr;  // next block to hand out; each free block's first word links to the next
    int32_t m_inUse = 0;
    int32_t m_free = 0;
    Mutex* m_mutex = nullptr;    // "BucketMutex"; a pool without one runs unlocked

private:
    int32_t Stocked() const { return m_threadCacheIndex >= 0 ? bucketThreadCachedBlocks(m_threadCacheIndex) : 0; }

    void Lock()
    {
        if (m_mutex) m_mutex->Lock();
    }
    void Unlock()
    {
        if (m_mutex) m_mutex->Unlock();
    }

    static uintptr_t FirstBlock(uintptr_t page)
    {
        uintptr_t start = page + kHeaderSize;
        return (start + kBlockSize - 1) & ~(static_cast<uintptr_t>(kBlockSize) - 1);
    }

    // The private pools' test: the block lies between page + 16 and page + P + 16.
    bool OwnsBlock(const void* block) const
    {
        uintptr_t a = reinterpret_cast<uintptr_t>(block);
        for (void* page = m_pages; page; page = *static_cast<void**>(page)) {
            uintptr_t p = reinterpret_cast<uintptr_t>(page);
            if (a >= p + kHeaderSize && a < p + kPageArea + kHeaderSize) return true;
        }
        return false;
    }

    bool InsidePage(const void* block) const
    {
        uintptr_t a = reinterpret_cast<uintptr_t>(block);
        for (void* page = m_pages; page; page = *static_cast<void**>(page)) {
            uintptr_t p = reinterpret_cast<uintptr_t>(page);
            if (a >= p + kHeaderSize && a + kBlockSize <= p + kPageBytes) return true;
        }
        return false;
    }

    // Takes a new page (under the pool's mutex). Its blocks are carved, and filled, only as they
    // are handed out, top down: a new page costs no pass over its memory, and its pages are
    // faulted in one at a time by the allocations that reach them.
    void AddPage(void* raw)
    {
        auto* page = static_cast<unsigned char*>(raw);
        std::memset(page, 0, kHeaderSize);
        *reinterpret_cast<void**>(page) = m_pages;
        m_pages = page;
        m_freshBottom = FirstBlock(reinterpret_cast<uintptr_t>(page));
        m_freshTop = m_freshBottom + static_cast<uintptr_t>(kBlocksPerPage) * kBlockSize;
        m_free += kBlocksPerPage;
        if constexpr (General) {
            reinterpret_cast<CBucketBase**>(page)[1] = this;
            addPageToGlobalPageList(page, page + kPageBytes - 1);
        }
    }

    // The never-used blocks of the newest page: [m_freshBottom, m_freshTop).
    uintptr_t m_freshBottom = 0;
    uintptr_t m_freshTop = 0;
};

// The eight general pools of the memory manager.
extern CBucket<8, 131072, true> _8byte;
extern CBucket<16, 262144, true> _16byte;
extern CBucket<32, 262144, true> _32byte;
extern CBucket<64, 524288, true> _64byte;
extern CBucket<128, 524288, true> _128byte;
extern CBucket<256, 1048576, true> _256byte;
extern CBucket<512, 2097152, true> _512byte;
extern CBucket<16384, 262144, true> _16Kbyte;

// The interpreter's stack pages; its owner calls Init. Defined with the pools because
// bucketFreeSize counts its free pages.
extern CBucket<32768, 1048576, false> stackPages;
