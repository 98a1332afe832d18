// The pool of 16-byte value cells behind every object's variable map: a free list
// over a private 16-byte block allocator with 1 MiB pages.
#pragma once

#include <atomic>
#include <cstdint>
#include "platform/bucket.h"
#include "value/rvalue.h"

struct GCContext;

// The block allocator; reset, with its lock "BucketMutex", by the first object construction.
extern CBucket<16, 1048576, false> g_RValueBucket;
// Free cells, linked through their first 8 bytes.
extern RValue* g_pRValueFreeList;
// Cells on the free list plus those released onto a context's cell list (the collector thread
// adds to it, so it is atomic).
extern std::atomic<int> numRValueFreeList;

// Resets the block allocator and creates its lock, once (later calls do nothing).
void InitRValuePool();
// The first cell of the pool, or a new block when the pool is empty. Contents undefined.
RValue* GetRValue();
// Without a context the cell goes back to the pool; with one, onto the context's cell list (the
// first cell pushed on an empty list becomes its tail). Either way the pool count rises by one.
void FreeRValue(RValue* cell, GCContext* ctx = nullptr);
// Bytes in free cells: (free blocks of the block allocator + the pool count) x 16.
int64_t GetRValueFreeSize();
