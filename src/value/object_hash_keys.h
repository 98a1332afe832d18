// The hash map's keys of script objects: how an object pointer hashes, and the method cache's hash
// of function ids. Every file that makes a map of these key kinds includes this header, so that
// each map hashes its keys one way throughout.
#pragma once

#include <cstdint>
#include "platform/hash_map.h"

class VXObjectBase;

inline uint32_t CHashMapCalculateHash(VXObjectBase* key)
{
    return uint32_t(reinterpret_cast<uintptr_t>(key) >> 6) * 7u + 1u;
}

// The method cache keys function ids with the 64-bit hash of the sign-extended id.
template <>
inline uint32_t CHashMap<int, VXObjectBase*, 3>::RawHash(const int& key)
{
    return CHashMapCalculateHash(static_cast<unsigned long long>(static_cast<long long>(key)));
}
