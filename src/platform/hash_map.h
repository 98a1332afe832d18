// CHashMap: the runner's open-addressing map. Linear probing with Robin Hood placement,
// backward-shift deletion (no tombstones), power-of-two capacity that doubles when more
// than 60 % full, and a 31-bit stored hash in which 0 marks an empty entry.
//
// Keys and values are moved bitwise: both must be trivially copyable. Users that need speed
// look entries up inline over m_elements; they must take the stored hash from
// CHashMap::CalculateHash, never from CHashMapCalculateHash directly (a map type may specialise
// its RawHash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include "platform/memory_manager.h"
#include "platform/murmur_hash.h"

// Raw key hashes. Each adds 1 so that the common keys (0, null) do not land on the empty marker.
inline uint32_t CHashMapCalculateHash(int key)
{
    return uint32_t(key) * 0x9E3779B1u + 1u;
}

inline uint32_t CHashMapCalculateHash(unsigned long long key)
{
    return uint32_t((key * 0x9E3779B97F4A7C55ull) >> 32) + 1u;
}

inline uint32_t CHashMapCalculateHash(void* key)
{
    return uint32_t(reinterpret_cast<uintptr_t>(key) >> 8) + 1u;
}

template <typename R, typename... A>
inline uint32_t CHashMapCalculateHash(R (*key)(A...))
{
    return uint32_t(reinterpret_cast<uintptr_t>(key) >> 8) + 1u;
}

// Bytecode addresses: no shift, the low bits already differ.
inline uint32_t CHashMapCalculateHash(unsigned char* key)
{
    return uint32_t(reinterpret_cast<uintptr_t>(key)) + 1u;
}

// A null text hashes like the empty text instead of crashing.
inline uint32_t CHashMapCalculateHash(const char* key)
{
    return key != nullptr ? murmurhash(key, uint32_t(std::strlen(key)), 0) : 0u;
}

inline bool CHashMapCompareKeys(int a, int b)
{
    return a == b;
}

inline bool CHashMapCompareKeys(unsigned long long a, unsigned long long b)
{
    return a == b;
}

template <typename T>
inline bool CHashMapCompareKeys(T* a, T* b)
{
    return a == b;
}

inline bool CHashMapCompareKeys(const char* a, const char* b)
{
    if (a == nullptr || b == nullptr) return a == b;
    return std::strcmp(a, b) == 0;
}

// Keys the map owns a copy of (snapshot keys) specialise this: Copy replaces the key's
// storage with the map's own copy, Free releases that copy.
template <typename K>
struct CHashMapKeyOwner {
    static constexpr bool owns = false;
    static void Copy(K&) {}
    static void Free(K&) {}
};

template <typename K, typename V, int N>
class CHashMap {
    static_assert(N >= 0 && N <= 30, "initial size power out of range");
    static_assert(std::is_trivially_copyable_v<K> && std::is_trivially_copyable_v<V>,
                  "entries are moved bitwise");

    using KeyOwner = CHashMapKeyOwner<K>;

public:
    struct Element {
        V v;
        K k;
        uint32_t hash;
    };

    using DeleteFunc = void (*)(K* key, V* value);

    // A key whose masked hash is 0 would look like an empty entry; it is stored under this
    // hash instead. No other key can produce it (stored hashes are 31-bit), so lookups that
    // match on the hash alone stay exact.
    static constexpr uint32_t kZeroHashSubstitute = 0x80000000u;

    int m_curSize;
    int m_numUsed;
    int m_curMask;
    int m_growThreshold;
    Element* m_elements;
    DeleteFunc m_deleter;

    CHashMap() : m_curSize(1 << N), m_numUsed(0), m_curMask(0), m_growThreshold(0), m_elements(nullptr), m_deleter(nullptr)
    {
        Init();
    }

    ~CHashMap()
    {
        if (m_elements != nullptr) {
            FreeKeyCopies();
            MemoryManager::Free(m_elements);
            m_elements = nullptr;
        }
    }

    CHashMap(const CHashMap&) = delete;
    CHashMap& operator=(const CHashMap&) = delete;

    // Rebuilds an empty block at the current capacity. The old block (and any key copies)
    // is released rather than leaked; values are not touched.
    void Init()
    {
        if (m_elements != nullptr) {
            FreeKeyCopies();
            MemoryManager::Free(m_elements);
        }
        m_curMask = m_curSize - 1;
        m_elements = AllocBlock(m_curSize);
        m_numUsed = 0;
        m_growThreshold = ThresholdFor(m_curSize);
    }

    static uint32_t CalculateHash(const K& key)
    {
        const uint32_t h = RawHash(key) & 0x7FFFFFFFu;
        return h != 0 ? h : kZeroHashSubstitute;
    }

    int ProbeDistance(int position, uint32_t hash) const
    {
        return (m_curSize + position - int(hash & uint32_t(m_curMask))) & m_curMask;
    }

    void Insert(K key, V value)
    {
        if (m_numUsed > m_growThreshold) Grow();
        const uint32_t h = CalculateHash(key);
        KeyOwner::Copy(key);
        InsertHashed(key, value, h);
    }

    // Matches on the stored hash alone.
    Element* Find(K key)
    {
        const int p = FindPosition(CalculateHash(key), nullptr);
        return p >= 0 ? &m_elements[p] : nullptr;
    }

    int FindPositionCheckKey(const K& key) const
    {
        return FindPosition(CalculateHash(key), &key);
    }

    // Removes the first entry whose stored hash matches; no key comparison.
    bool Delete(K key)
    {
        const int p = FindPosition(CalculateHash(key), nullptr);
        if (p < 0) return false;
        CommonDelete(p);
        return true;
    }

    bool DeleteCheckKey(K key)
    {
        const int p = FindPosition(CalculateHash(key), &key);
        if (p < 0) return false;
        CommonDelete(p);
        return true;
    }

    void CommonDelete(int position)
    {
        if (position < 0 || position >= m_curSize || m_elements[position].hash == 0) return;
        Element& gone = m_elements[position];
        if (m_deleter != nullptr) m_deleter(&gone.k, &gone.v);
        KeyOwner::Free(gone.k);

        int p = position;
        int q = (p + 1) & m_curMask;
        while (m_elements[q].hash != 0 && ProbeDistance(q, m_elements[q].hash) != 0) {
            m_elements[p] = m_elements[q];
            p = q;
            q = (q + 1) & m_curMask;
        }
        std::memset(static_cast<void*>(&m_elements[p]), 0, sizeof(Element));
        --m_numUsed;
    }

    void Grow()
    {
        Rebuild(m_curSize * 2);
    }

    void Shrink()
    {
        int target = int(float(m_numUsed) * 1.6666666f);
        if (target < 8) target = 8;
        int size = 1;
        while (size < target) size <<= 1;
        if (m_curSize < size) return;
        Rebuild(size);
    }

    // Empties the map, keeping its capacity; the delete callback sees every live entry.
    void Clear()
    {
        for (int i = 0; i < m_curSize; ++i) {
            Element& e = m_elements[i];
            if (e.hash == 0) continue;
            if (m_deleter != nullptr) m_deleter(&e.k, &e.v);
            KeyOwner::Free(e.k);
        }
        std::memset(static_cast<void*>(m_elements), 0, size_t(m_curSize) * sizeof(Element));
        m_numUsed = 0;
    }

private:
    static uint32_t RawHash(const K& key)
    {
        return CHashMapCalculateHash(key);
    }

    static int ThresholdFor(int capacity)
    {
        return int(float(capacity) * 0.6f);
    }

    static Element* AllocBlock(int capacity)
    {
        return static_cast<Element*>(VX_MM_ALLOC(size_t(capacity) * sizeof(Element), true));
    }

    void FreeKeyCopies()
    {
        if constexpr (KeyOwner::owns) {
            for (int i = 0; i < m_curSize; ++i) {
                if (m_elements[i].hash != 0) KeyOwner::Free(m_elements[i].k);
            }
        }
    }

    // Robin Hood lookup: stops at an empty entry or at one closer to its home than the probe,
    // which an insertion would have displaced had the key been present.
    int FindPosition(uint32_t h, const K* key) const
    {
        int p = int(h & uint32_t(m_curMask));
        for (int d = 0;; ++d) {
            const Element& e = m_elements[p];
            if (e.hash == 0) return -1;
            if (e.hash == h && (key == nullptr || CHashMapCompareKeys(e.k, *key))) return p;
            if (ProbeDistance(p, e.hash) < d) return -1;
            p = (p + 1) & m_curMask;
        }
    }

    // The key is already the map's own (copied or moved from another block).
    void InsertHashed(K key, V value, uint32_t h)
    {
        ++m_numUsed;
        Element carried{value, key, h};
        int p = int(h & uint32_t(m_curMask));
        int d = 0;
        while (m_elements[p].hash != 0) {
            Element& e = m_elements[p];
            const int ed = ProbeDistance(p, e.hash);
            if (ed < d) {
                const Element richer = e;
                e = carried;
                carried = richer;
                d = ed;
            } else if (ed == d && e.hash == carried.hash && CHashMapCompareKeys(e.k, carried.k)) {
                if (m_deleter != nullptr) m_deleter(&e.k, &e.v);
                KeyOwner::Free(e.k);
                e = carried;
                --m_numUsed;
                return;
            }
            p = (p + 1) & m_curMask;
            ++d;
        }
        m_elements[p] = carried;
    }

    // Moves every live entry, in block order, into a fresh block of the given capacity.
    // Keys move with their copies; no callback runs.
    void Rebuild(int capacity)
    {
        Element* old = m_elements;
        const int oldSize = m_curSize;
        m_curSize = capacity;
        m_curMask = capacity - 1;
        m_elements = AllocBlock(capacity);
        m_numUsed = 0;
        m_growThreshold = ThresholdFor(capacity);
        for (int i = 0; i < oldSize; ++i) {
            if (old[i].hash != 0) InsertHashed(old[i].k, old[i].v, old[i].hash);
        }
        MemoryManager::Free(old);
    }
};
