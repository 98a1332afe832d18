#include "value/value_pool.h"

#include "value/gc.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// The kind and flags half of a pooled cell is poisoned while the cell is free, so that a read or
// write through a stale cell pointer is reported; the link half stays readable for the lists.
#define VX_POISON_CELL(c) ASAN_POISON_MEMORY_REGION(reinterpret_cast<char*>(c) + 8, 8)
#define VX_UNPOISON_CELL(c) ASAN_UNPOISON_MEMORY_REGION(reinterpret_cast<char*>(c) + 8, 8)
#else
#define VX_POISON_CELL(c) ((void)0)
#define VX_UNPOISON_CELL(c) ((void)0)
#endif

constinit CBucket<16, 1048576, false> g_RValueBucket;
RValue* g_pRValueFreeList = nullptr;
std::atomic<int> numRValueFreeList{0};

namespace {
bool g_RValuePoolReady = false;

inline RValue*& NextCell(RValue* cell)
{
    return *reinterpret_cast<RValue**>(cell);
}
}

void InitRValuePool()
{
    if (g_RValuePoolReady) return;
    g_RValuePoolReady = true;
    g_RValueBucket.Init();
}

RValue* GetRValue()
{
    RValue* cell = g_pRValueFreeList;
    if (cell != nullptr) {
        g_pRValueFreeList = NextCell(cell);
        numRValueFreeList.fetch_sub(1, std::memory_order_relaxed);
        VX_UNPOISON_CELL(cell);
        return cell;
    }
    InitRValuePool();
    return static_cast<RValue*>(g_RValueBucket.Alloc(false));
}

void FreeRValue(RValue* cell, GCContext* ctx)
{
    if (ctx == nullptr) {
        NextCell(cell) = g_pRValueFreeList;
        g_pRValueFreeList = cell;
    } else {
        NextCell(cell) = ctx->m_pCellHead;
        if (ctx->m_pCellHead == nullptr) ctx->m_pCellTail = cell;
        ctx->m_pCellHead = cell;
    }
    VX_POISON_CELL(cell);
    numRValueFreeList.fetch_add(1, std::memory_order_relaxed);
}

int64_t GetRValueFreeSize()
{
    const int64_t blocks = g_RValueBucket.FreeCount();
    return (blocks + numRValueFreeList.load(std::memory_order_relaxed)) * 16;
}
