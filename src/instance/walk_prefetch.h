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
    friend class WalkCursor;
    std::vector<const void*> m_order;
    bool m_held = false;  // a WalkCursor walks it
};

// A walk's hold on a WalkPrefetch, for walks that call out at each item: the order's array is
// read once rather than again after every call, and only a walk that outgrows it touches the
// vector. Record(k, ...) must follow Prefetch(k, ...) in order of k, as Step does. A walk that
// a handler nests inside another over the same order neither prefetches nor records, so the
// outer walk's array never moves under it.
class WalkCursor {
public:
    static constexpr size_t kAhead = 32;

    explicit WalkCursor(WalkPrefetch& order)
        : m_order(order), m_passive(order.m_held)
    {
        if (m_passive) return;
        order.m_held = true;
        m_items = order.m_order.data();
        m_count = order.m_order.size();
    }
    ~WalkCursor()
    {
        if (!m_passive) m_order.m_held = false;
    }
    WalkCursor(const WalkCursor&) = delete;
    WalkCursor& operator=(const WalkCursor&) = delete;

    void Prefetch(size_t k, const void* item, const void* field) const
    {
        if (k + kAhead >= m_count) return;
        const void* ahead = m_items[k + kAhead];
        if (ahead == nullptr) return;
        __builtin_prefetch(static_cast<const char*>(ahead) + (static_cast<const char*>(field) - static_cast<const char*>(item)));
    }
    void Record(size_t k, const void* item)
    {
        if (k < m_count) {
            m_items[k] = item;
            return;
        }
        if (m_passive) return;
        m_order.m_order.resize(k + 1);
        m_order.m_order[k] = item;
        m_items = m_order.m_order.data();
        m_count = m_order.m_order.size();
    }
    // After a recording walk of count items.
    void End(size_t count)
    {
        if (!m_passive) m_order.End(count);
    }

private:
    WalkPrefetch& m_order;
    const bool m_passive;
    const void** m_items = nullptr;
    size_t m_count = 0;
};
