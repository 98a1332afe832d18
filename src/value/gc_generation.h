// The five collector generations: root maps, dynamic roots, slot ranges and the statistics the
// collection scheduler keeps.
#pragma once

#include <climits>
#include <cstdint>
#include "value/object_hash_keys.h"

class VXObjectBase;

using CGCRootMap = CHashMap<VXObjectBase*, VXObjectBase*, 4>;

constexpr int kNumGCGenerations = 5;
constexpr float g_GCinitialcollectionefficiency = 4096.0f;

class CGCGeneration {
public:
    // Fields in their fixed order.
    CGCRootMap* m_pRootMap;            // every object the barrier recorded for this generation; key = value
    VXObjectBase** m_pDynamicRoots;    // refilled by every collection call; not owned
    int m_numDynamicRoots;
    int m_maxDynamicRoots;
    int m_index;                       // 0 to 4, written when the data file loads
    int m_rangeLow;                    // lowest and highest slot given to an object of this generation
    int m_rangeHigh;
    int m_lastCollection;              // g_GCframe at the last completed collection; -1 never
    int m_refTouched;
    int m_firstFreed;
    int m_touched;
    int m_freed;
    float m_efficiency;
    int64_t m_collectionTime;          // microseconds spent in the last collection
    // The membership bit of the root map held now: it travels with the map when promotion hands
    // a whole map to the next generation, so that the map's members need no update. 0 for a
    // record outside g_GCGens (whose members are found by lookup only).
    uint32_t m_rootMapBit;

    static constexpr int kEmptyRangeLow = INT_MAX;
    static constexpr int kEmptyRangeHigh = -1;

    // An empty root map of capacity 16 and everything else as after Reset; collection time 0.
    CGCGeneration();
    // Frees the root map and the dynamic-root array.
    ~CGCGeneration();
    CGCGeneration(const CGCGeneration&) = delete;
    CGCGeneration& operator=(const CGCGeneration&) = delete;

    // Dynamic roots 0; root map emptied in place (delete callback per entry, storage made again at
    // the same capacity); range empty; last collection -1; counts 0; efficiency 4096. The
    // collection time is kept.
    void Reset();
    // Sets obj's root flag 0x20 and enters it in the root map; nothing for null.
    void AddRoot(VXObjectBase* obj);
    // Removes obj from the root map if present (flags untouched).
    void RemoveRoot(VXObjectBase* obj);
    // Appends obj unless it is null, or force is false and its generation is not this record's.
    void AddDynamicRoot(VXObjectBase* obj, bool force);
    void ResetDynamicRoots() { m_numDynamicRoots = 0; }
    void UpdateRange(int slot)
    {
        if (slot < m_rangeLow) m_rangeLow = slot;
        if (slot > m_rangeHigh) m_rangeHigh = slot;
    }
    bool HasRoot(VXObjectBase* obj) const;

    // The bit that marks membership of this record's root map in an object.
    uint32_t MemberBit() const { return m_rootMapBit; }
    // Exchanges the two records' root maps with their membership bits.
    void SwapRootMaps(CGCGeneration& other);
};

// Removes obj from every collector root map that holds it (main thread).
void RemoveFromAllRootMaps(VXObjectBase* obj);

extern CGCGeneration g_GCGens[kNumGCGenerations];
