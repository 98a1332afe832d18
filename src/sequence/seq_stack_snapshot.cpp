/*
 * Lets stack snapshots serve as hash map keys: a per-entry rotated XOR hash, equality on count and
 * raw entry bytes, and key ownership where Copy duplicates the entries into memory-manager storage
 * and Free releases it.
 */
#include "sequence/seq_stack_snapshot.h"

#include <cstring>
#include "platform/memory_manager.h"

namespace {

// A snapshot without storage counts as empty, whatever its count says.
inline bool HasEntries(const CSeqStackSnapshot& s)
{
    return s.m_count > 0 && s.m_pStack != nullptr;
}

} // namespace

uint32_t CHashMapCalculateHash(CSeqStackSnapshot key)
{
    if (!HasEntries(key)) return 0;
    uint32_t hash = 0;
    for (uint32_t i = 0; i < uint32_t(key.m_count); ++i) {
        const uint32_t e = uint32_t(key.m_pStack[i]);
        // Example: i = 0 gives r = 7, so e becomes (e << 24) | (e >> 7); r cycles back to 0 at i =
        // 25.
        const uint32_t r = (i + 7) & 31;
        // 31 - r, not 32 - r: the left part drops one bit, and r = 0 must not shift by 32.
        hash ^= (e << (31 - r)) | (e >> r);
    }
    return hash;
}

bool CHashMapCompareKeys(CSeqStackSnapshot a, CSeqStackSnapshot b)
{
    if (a.m_count != b.m_count) return false;
    // Counts are equal here, so zero or negative on both sides means two empty keys.
    if (a.m_count <= 0) return true;
    if (a.m_pStack == nullptr || b.m_pStack == nullptr) return a.m_pStack == b.m_pStack;
    return std::memcmp(a.m_pStack, b.m_pStack, size_t(a.m_count) * sizeof(uint64_t)) == 0;
}

void CHashMapKeyOwner<CSeqStackSnapshot>::Copy(CSeqStackSnapshot& key)
{
    if (!HasEntries(key)) {
        key.m_pStack = nullptr;
        return;
    }
    const size_t bytes = size_t(key.m_count) * sizeof(uint64_t);
    auto* copy = static_cast<uint64_t*>(VX_MM_ALLOC(bytes, false));
    std::memcpy(copy, key.m_pStack, bytes);
    // The key now points at its own buffer, which Free later releases.
    key.m_pStack = copy;
}

void CHashMapKeyOwner<CSeqStackSnapshot>::Free(CSeqStackSnapshot& key)
{
    if (key.m_pStack != nullptr) MemoryManager::Free(key.m_pStack);
    key.m_pStack = nullptr;
}
