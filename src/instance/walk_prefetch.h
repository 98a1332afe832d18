// Prefetching for walks over linked lists of instances and layer elements.
#pragma once

#include <cstddef>
#include <vector>

// The order in which a walk over a linked list met its items the last time it ran. A list walk
// cannot see past the next link, so on lists larger than the cache each step waits for a miss;
// replaying last time's order lets the walk prefetch a dozen items ahead. It is only a hint: a
// list that changed since, or an item freed since, costs at most a wasted prefetch.
class WalkPrefetch {
public:
    static constexpr size_t kAhead = 12;

    // At the k-th item of a walk (k from 0), whose prefetched line holds `field`: prefetches that
    // line of the item met kAhead later last time, then records the item for the next walk.
    void Step(size_t k, const void* item, const void* field)
    {
        Peek(k, item, field);
        if (k >= m_order.size()) m_order.resize(k + 1);
        m_order[k] = item;
    }
    // The prefetch alone, for a later walk over the list the last recording walk went through.
    void Peek(size_t k, const void* item, const void* field) const
    {
        // Walks that record only some of their steps leave gaps.
        if (k + kAhead >= m_order.size() || m_order[k + kAhead] == nullptr) return;
        const auto offset = static_cast<const char*>(field) - static_cast<const char*>(item);
        __builtin_prefetch(static_cast<const char*>(m_order[k + kAhead]) + offset);
    }
    // After a recording walk of count items: forgets what stood beyond its end.
    void End(size_t count)
    {
        if (count < m_order.size()) m_order.resize(count);
    }

private:
    std::vector<const void*> m_order;
};
