// The prefetch cursor of the per-frame walks: a walk nested inside another over the same order
// (a handler that starts the walk again) must leave the outer walk's array where it is.
#include <gtest/gtest.h>

#include <vector>

#include "instance/walk_prefetch.h"

namespace {

// Walks items (from the given one on) through a cursor as the step's walks do: prefetch, then
// record, in order.
void Walk(WalkCursor& cursor, const std::vector<int>& items, size_t from = 0)
{
    for (size_t k = from; k < items.size(); ++k) {
        cursor.Prefetch(k, &items[k], &items[k]);
        cursor.Record(k, &items[k]);
    }
    cursor.End(items.size());
}

TEST(WalkCursor, NestedWalkOverTheSameOrderLeavesTheOuterArrayInPlace)
{
    WalkPrefetch order;
    const std::vector<int> few(4), many(5000);
    {
        WalkCursor first(order);
        Walk(first, few);
    }
    WalkCursor outer(order);
    outer.Record(0, &few[0]);
    {
        // Recording this many would move the array the outer cursor writes into.
        WalkCursor inner(order);
        Walk(inner, many);
    }
    // Under the address sanitizer a moved array fails these writes.
    Walk(outer, few, 1);
}

TEST(WalkCursor, WalksThatGrowAndShrinkTheOrderKeepRecording)
{
    WalkPrefetch order;
    for (size_t n : {3u, 200u, 7u, 0u, 500u}) {
        const std::vector<int> items(n);
        WalkCursor cursor(order);
        Walk(cursor, items);
    }
    // A later walk still prefetches along the last one without reading past it.
    const std::vector<int> items(600);
    WalkCursor cursor(order);
    Walk(cursor, items);
}

}  // namespace
