// Maps: chained hash tables of fixed bucket count, keys hashed with the runner's CRC-32 and
// matched with the value comparison under theprec. Iteration order is bucket order, then
// insertion order within a bucket.
#pragma once

#include <cstdint>
#include <string>
#include "ds/ds_list.h"
#include "ds/ds_text.h"
#include "value/rvalue.h"

class DS_GCProxy;
class CGCGeneration;

// Nesting flags DS_FLAG_NESTED_MAP and DS_FLAG_NESTED_LIST (ds_list.h) and DS_NeedsProxy
// (ds_proxy.h) are shared with the other kinds.

// Process-wide clear stamps, shared with lists; each 1 at start.
extern uint32_t g_DsStampCounter;
extern uint32_t g_DsCurrentMapStamp;
extern uint32_t g_DsCurrentListStamp;

struct MapStore {
    RValue m_key;
    RValue m_value;
};

template <typename T> struct HashNode {
    HashNode* m_pPrev;
    HashNode* m_pNext;
    uint32_t m_hash;
    T* m_pObj;
};

// What goes with a deleted node: 0 the node only; 1 key and value released and the record
// deleted; 2 the record's memory freed without releasing; 3 values released and memory freed.
enum eDeleteType { eDelete_None = 0, eDelete_Delete = 1, eDelete_Free = 2, eDelete_ReleaseFree = 3 };

template <typename T> struct Hash {
    struct Bucket {
        HashNode<T>* m_pFirst;
        HashNode<T>* m_pLast;
    };
    Bucket* m_pBuckets;
    int32_t m_mask;
    int32_t m_count;

    explicit Hash(int bucketCount);
    ~Hash();
    Hash(const Hash&) = delete;
    Hash& operator=(const Hash&) = delete;

    void Append(uint32_t hash, T* obj);
    void DeleteNode(HashNode<T>* node, eDeleteType type);
    // Frees every chain, last bucket first; the buckets stay.
    void Clear(eDeleteType type);
};

// The key's hash: CRC-32 of the reference, the text or the double's bytes.
uint32_t DS_MapKeyHash(const RValue* key);

// Largest bucket count a map may be made with.
constexpr int DS_MAP_MAX_BUCKETS = 1 << 24;

class CDS_Map {
public:
    CDS_Map();
    // bucketCount must be 1 to DS_MAP_MAX_BUCKETS (callers check it).
    explicit CDS_Map(int bucketCount);
    ~CDS_Map();
    CDS_Map(const CDS_Map&) = delete;
    CDS_Map& operator=(const CDS_Map&) = delete;

    MapStore* Find(const RValue* key);
    bool Exists(const RValue* key) { return Find(key) != nullptr; }
    // Adds unless the key is present; true when added.
    bool Add(RValue* key, RValue* value);
    // The key as a string, the text as a string when not null, else the number as a real.
    bool Add(const char* key, double number, const char* text);
    // Sets the key's value, adding the entry when absent; output (when given) receives the old
    // value when present, else the new one.
    void Set(RValue* key, RValue* value, RValue* output);
    // Replaces a present key's value (true) or adds the pair (false).
    bool Replace(RValue* key, RValue* value);
    void Delete(const RValue* key);
    int Size() const { return m_pStore ? m_pStore->m_count : 0; }
    bool Empty() const { return Size() == 0; }
    RValue* FindFirst();
    RValue* FindLast();
    RValue* FindNext(const RValue* key);
    RValue* FindPrevious(const RValue* key);
    // This map becomes a shallow copy of source; a map assigned to itself is left unchanged.
    void Assign(CDS_Map* source);
    // Empties the map under the data-structure lock, destroying flagged nested maps and lists.
    void Clear();

    // The text form: header 403, the count, then each key and value in iteration order.
    void WriteToString(std::string& out);
    // Clears the map, then reads the text (record or colon form); false when it is not a map's, or
    // when a record is refused part-way (the map is left empty). The legacy flag has no effect for
    // maps.
    bool ReadFromString(const char* text, bool legacy);

    void Mark4GC(uint32_t* bitmap, int bitCount);
    void MarkOnlyChildren4GC(uint32_t* bitmap, int bitCount);
    void Add4GC(CGCGeneration* gen);

    // Walks the entries in iteration order.
    template <typename F> void ForEach(F&& f)
    {
        for (int b = 0; b <= m_pStore->m_mask; ++b)
            for (HashNode<MapStore>* n = m_pStore->m_pBuckets[b].m_pFirst; n != nullptr; n = n->m_pNext) f(n->m_pObj);
    }

    Hash<MapStore>* m_pStore;
    uint32_t m_clearStamp = 0;
    DS_GCProxy* m_pProxy = nullptr;
    // Set while Clear walks this map, so that a nesting cycle back to it is not followed.
    bool m_clearing = false;

private:
    HashNode<MapStore>* FindNode(const RValue* key, uint32_t hash);
    void MakeProxy();
    void AppendCopy(uint32_t hash, const RValue* key, const RValue* value);
    void DetachProxy();
};

// Destroys the nested map or list of a flagged value as Clear does (stamps, cycle guard); a
// bad handle or an empty slot is skipped. Lists use these for their own flagged values.
void DS_DestroyNestedMap(int handle);
void DS_DestroyNestedList(int handle);

// The device tag of device-bound saves: 80 lower-case hexadecimal characters and a zero, the
// same on every run on one device. Built from the device identifier, never holding it.
void DS_DeviceTag(char out[81]);
