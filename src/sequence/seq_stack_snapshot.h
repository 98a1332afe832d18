// A copy of the track-path stack: keys the per-path maps of a sequence instance.
#pragma once

#include <cstdint>
#include "platform/hash_map.h"

struct CSeqStackSnapshot {
    int32_t m_count = 0;
    uint64_t* m_pStack = nullptr;
};

// XOR of the entries' low 32 bits, each turned by its own amount; 0 for an empty snapshot.
uint32_t CHashMapCalculateHash(CSeqStackSnapshot key);
// Same count and equal 64-bit entries; two empty snapshots are equal.
bool CHashMapCompareKeys(CSeqStackSnapshot a, CSeqStackSnapshot b);

// Maps keyed by snapshots own a copy of each live key's entries.
template <>
struct CHashMapKeyOwner<CSeqStackSnapshot> {
    static constexpr bool owns = true;
    static void Copy(CSeqStackSnapshot& key);
    static void Free(CSeqStackSnapshot& key);
};
