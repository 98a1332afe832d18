/*
 * Implements script maps. CDS_Map keeps its entries in a Hash<MapStore>: buckets of doubly linked
 * nodes chosen by hash & mask, each node holding a heap MapStore with a key and a value.
 * DS_MapKeyHash and KeysEqual decide where a key goes and whether two keys match, and neither
 * looks at the nesting flags. Adding a value that needs collector tracking creates a DS_GCProxy
 * and pushes it on the context stack while the copy is made. Clear and the nested-destroy
 * functions remove the maps and lists that flagged values name, guarded by m_clearing and the
 * stamp counters. The built-ins take DS_AutoMutex and resolve handles in themaps.
 */
#include "ds/ds_map.h"

#include <cstdio>
#include <cstring>
#include "ds/ds_builtins.h"
#include "ds/ds_pools.h"
#include "ds/ds_proxy.h"
#include "platform/device_id.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "platform/sha1.h"
#include "script/arg_getters.h"
#include "script/result.h"
#include "value/array.h"
#include "value/compare.h"
#include "value/conversions.h"
#include "value/crc32.h"
#include "value/gc.h"
#include "value/gc_generation.h"
#include "value/object_base.h"
#include "value/ref_string.h"

// g_DsStampCounter only increases; each nested destroy draws a new value from it into the current
// map or list stamp.
uint32_t g_DsStampCounter = 1;
uint32_t g_DsCurrentMapStamp = 1;
uint32_t g_DsCurrentListStamp = 1;

// ---- Hash<MapStore> ----

template <> Hash<MapStore>::Hash(int bucketCount)
    : m_pBuckets(new Bucket[static_cast<size_t>(bucketCount)]()), m_mask(bucketCount - 1), m_count(0)
{
}

template <> void Hash<MapStore>::Append(uint32_t hash, MapStore* obj)
{
    // A new node goes to the tail of its bucket, so nodes within a bucket keep insertion order.
    auto* node = new HashNode<MapStore>{nullptr, nullptr, hash, obj};
    Bucket& b = m_pBuckets[hash & static_cast<uint32_t>(m_mask)];
    node->m_pPrev = b.m_pLast;
    if (b.m_pLast != nullptr)
        b.m_pLast->m_pNext = node;
    else
        b.m_pFirst = node;
    b.m_pLast = node;
    ++m_count;
}

namespace {
// eDelete_Delete and eDelete_ReleaseFree release the key and value, then free the store.
// eDelete_Free frees the store without releasing them, and eDelete_None leaves the store alive.
void ReleaseStore(MapStore* s, eDeleteType type)
{
    switch (type) {
    case eDelete_None:
        break;
    case eDelete_Delete:
    case eDelete_ReleaseFree:
        FREE_RValue(&s->m_key);
        FREE_RValue(&s->m_value);
        delete s;
        break;
    case eDelete_Free:
        delete s;
        break;
    }
}
}  // namespace

template <> void Hash<MapStore>::DeleteNode(HashNode<MapStore>* node, eDeleteType type)
{
    Bucket& b = m_pBuckets[node->m_hash & static_cast<uint32_t>(m_mask)];
    // The node is unlinked, and the bucket's first or last pointer moves when the node sits at an
    // end.
    if (node->m_pPrev != nullptr)
        node->m_pPrev->m_pNext = node->m_pNext;
    else
        b.m_pFirst = node->m_pNext;
    if (node->m_pNext != nullptr)
        node->m_pNext->m_pPrev = node->m_pPrev;
    else
        b.m_pLast = node->m_pPrev;
    ReleaseStore(node->m_pObj, type);
    delete node;
    --m_count;
}

template <> void Hash<MapStore>::Clear(eDeleteType type)
{
    // Buckets are walked from last to first, and each ends with its first and last pointers reset,
    // so the table is empty but still usable.
    for (int i = m_mask; i >= 0; --i) {
        HashNode<MapStore>* n = m_pBuckets[i].m_pFirst;
        while (n != nullptr) {
            HashNode<MapStore>* next = n->m_pNext;
            ReleaseStore(n->m_pObj, type);
            delete n;
            --m_count;
            n = next;
        }
        m_pBuckets[i].m_pFirst = m_pBuckets[i].m_pLast = nullptr;
    }
}

template <> Hash<MapStore>::~Hash()
{
    // Stores left in the table have their key and value released before the bucket array is freed.
    Clear(eDelete_Delete);
    delete[] m_pBuckets;
}

// ---- Keys ----

uint32_t DS_MapKeyHash(const RValue* key)
{
    // Reference kinds hash the 8 raw bytes of their pointer, so two arrays with equal contents
    // hash apart. Strings hash their text, and undefined and unset hash to 0. Other kinds are
    // converted to a double first, so an int32 5 and a real 5 hash the same bytes.
    switch (key->kind & KIND_MASK) {
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_OBJECT:
    case VALUE_VEC4:
    case VALUE_VEC44:
    case VALUE_ACCESSOR:
        return CalcCRC(reinterpret_cast<const char*>(&key->v64), 8);
    case VALUE_STRING:
        return CalcCRC_string(StringText(key));
    case VALUE_UNDEFINED:
    case VALUE_UNSET:
        return 0;
    case VALUE_REAL:
        return CalcCRC(reinterpret_cast<const char*>(&key->val), 8);
    default: {
        const double d = REAL_RValue_Ex(key);
        return CalcCRC(reinterpret_cast<const char*>(&d), 8);
    }
    }
}

namespace {
// Keys are compared without the nesting flags.
bool KeysEqual(const RValue* stored, const RValue* key)
{
    // Both sides are copied so the masks touch neither the stored key nor the caller's key.
    RValue a = *stored;
    a.kind &= KIND_MASK;
    RValue b = *key;
    b.kind &= KIND_MASK;
    return VXCompareVal(a, b, theprec, false) == 0;
}

// For its scope, ContextPush pushes obj on the context stack and pops exactly one entry on exit; a
// null obj pushes and pops nothing.
struct ContextPush {
    explicit ContextPush(VXObjectBase* obj) : pushed(obj != nullptr)
    {
        if (pushed) PushContextStack(obj);
    }
    ~ContextPush()
    {
        if (pushed) PopContextStack(1);
    }
    bool pushed;
};
}  // namespace

// ---- CDS_Map ----

CDS_Map::CDS_Map() : CDS_Map(256) {}

// The CRC table is set up before any key is hashed.
CDS_Map::CDS_Map(int bucketCount) : m_pStore(new Hash<MapStore>(bucketCount))
{
    InitFastCRC();
}

CDS_Map::~CDS_Map()
{
    // Clear runs first, so the structures that flagged values name are destroyed while the store
    // still exists.
    Clear();
    delete m_pStore;
    m_pStore = nullptr;
    DetachProxy();
}

void CDS_Map::MakeProxy()
{
    // There is at most one proxy at a time, created on first need.
    if (m_pProxy == nullptr) m_pProxy = new DS_GCProxy(DS_KIND_MAP, this);
}

void CDS_Map::DetachProxy()
{
    if (m_pProxy != nullptr) {
        m_pProxy->Detach();
        m_pProxy = nullptr;
    }
}

HashNode<MapStore>* CDS_Map::FindNode(const RValue* key, uint32_t hash)
{
    // Only the key's bucket is walked, and the stored hash is compared before the costlier key
    // comparison.
    for (HashNode<MapStore>* n = m_pStore->m_pBuckets[hash & static_cast<uint32_t>(m_pStore->m_mask)].m_pFirst;
         n != nullptr; n = n->m_pNext)
        if (n->m_hash == hash && KeysEqual(&n->m_pObj->m_key, key)) return n;
    return nullptr;
}

MapStore* CDS_Map::Find(const RValue* key)
{
    HashNode<MapStore>* n = FindNode(key, DS_MapKeyHash(key));
    return n ? n->m_pObj : nullptr;
}

void CDS_Map::AppendCopy(uint32_t hash, const RValue* key, const RValue* value)
{
    auto* s = new MapStore;
    SetUndefined(&s->m_key);
    SetUndefined(&s->m_value);
    COPY_RValue(&s->m_key, key);
    COPY_RValue(&s->m_value, value);
    m_pStore->Append(hash, s);
}

bool CDS_Map::Add(RValue* key, RValue* value)
{
    const uint32_t hash = DS_MapKeyHash(key);
    // An existing key leaves the map unchanged and returns false.
    if (FindNode(key, hash) != nullptr) return false;
    // The proxy is made only when the key or the value needs collector tracking, and it is pushed
    // while the copy is made.
    const bool needs = NeedsCollectionProxy(key) || NeedsCollectionProxy(value);
    if (needs) MakeProxy();
    ContextPush push(needs ? m_pProxy : nullptr);
    AppendCopy(hash, key, value);
    return true;
}

bool CDS_Map::Add(const char* key, double number, const char* text)
{
    HeldRValue k;
    HeldRValue v;
    VXCreateString(&k.value, key);
    // A non-null text gives a string value; otherwise the value is the real number.
    if (text != nullptr) {
        VXCreateString(&v.value, text);
    } else {
        v.value.kind = VALUE_REAL;
        v.value.val = number;
    }
    return Add(&k.value, &v.value);
}

void CDS_Map::Set(RValue* key, RValue* value, RValue* output)
{
    const bool needs = NeedsCollectionProxy(key) || NeedsCollectionProxy(value);
    if (needs) MakeProxy();
    const uint32_t hash = DS_MapKeyHash(key);
    HashNode<MapStore>* n = FindNode(key, hash);
    // For an existing key, output gets the old value, then both key and value are overwritten, so
    // the stored key takes the new key's kind.
    if (n != nullptr) {
        if (output != nullptr) COPY_RValue(output, &n->m_pObj->m_value);
        ContextPush push(needs ? m_pProxy : nullptr);
        COPY_RValue(&n->m_pObj->m_key, key);
        COPY_RValue(&n->m_pObj->m_value, value);
        return;
    }
    // For a new key, output gets the value being stored.
    if (output != nullptr) COPY_RValue(output, value);
    ContextPush push(needs ? m_pProxy : nullptr);
    AppendCopy(hash, key, value);
}

bool CDS_Map::Replace(RValue* key, RValue* value)
{
    MapStore* s = Find(key);
    // A missing key is added and false is returned, so false means the entry was added, not that
    // nothing happened.
    if (s == nullptr) {
        Add(key, value);
        return false;
    }
    const bool needs = NeedsCollectionProxy(value);
    if (needs) MakeProxy();
    ContextPush push(needs ? m_pProxy : nullptr);
    COPY_RValue(&s->m_value, value);
    return true;
}

void CDS_Map::Delete(const RValue* key)
{
    HashNode<MapStore>* n = FindNode(key, DS_MapKeyHash(key));
    // A key that is not present is ignored.
    if (n != nullptr) m_pStore->DeleteNode(n, eDelete_Delete);
}

RValue* CDS_Map::FindFirst()
{
    // Returns the first key of the lowest non-empty bucket. The order is bucket order, then
    // insertion order within a bucket, not key order.
    for (int b = 0; b <= m_pStore->m_mask; ++b)
        if (m_pStore->m_pBuckets[b].m_pFirst != nullptr) return &m_pStore->m_pBuckets[b].m_pFirst->m_pObj->m_key;
    return nullptr;
}

RValue* CDS_Map::FindLast()
{
    // Returns the last key of the highest non-empty bucket, the end of the same order.
    for (int b = m_pStore->m_mask; b >= 0; --b)
        if (m_pStore->m_pBuckets[b].m_pLast != nullptr) return &m_pStore->m_pBuckets[b].m_pLast->m_pObj->m_key;
    return nullptr;
}

RValue* CDS_Map::FindNext(const RValue* key)
{
    bool found = false;
    RValue* answer = nullptr;
    // Walks from the first bucket until the key matches, then returns the next key in that order.
    // The result is null when the key is missing or last, and each call is a linear scan.
    for (int b = 0; b <= m_pStore->m_mask && answer == nullptr; ++b)
        for (HashNode<MapStore>* n = m_pStore->m_pBuckets[b].m_pFirst; n != nullptr; n = n->m_pNext) {
            if (found) {
                answer = &n->m_pObj->m_key;
                break;
            }
            if (KeysEqual(&n->m_pObj->m_key, key)) found = true;
        }
    return answer;
}

RValue* CDS_Map::FindPrevious(const RValue* key)
{
    RValue* previous = nullptr;
    // Returns the key seen just before the match: null for the first key and for a key that is not
    // present.
    for (int b = 0; b <= m_pStore->m_mask; ++b)
        for (HashNode<MapStore>* n = m_pStore->m_pBuckets[b].m_pFirst; n != nullptr; n = n->m_pNext) {
            if (KeysEqual(&n->m_pObj->m_key, key)) return previous;
            previous = &n->m_pObj->m_key;
        }
    return nullptr;
}

void CDS_Map::Assign(CDS_Map* source)
{
    // Releasing the destination first would empty a map copied onto itself.
    if (source == nullptr || source == this) return;
    // The store is emptied directly rather than through Clear, so the structures that this map's
    // flagged values name are not destroyed.
    m_pStore->Clear(eDelete_Delete);
    // A proxy is made when the source has one, since the copied values may need tracking.
    if (m_pProxy == nullptr && source->m_pProxy != nullptr) MakeProxy();
    ContextPush push(m_pProxy);
    // Values are copied with their whole kind words, nesting flags included.
    source->ForEach([this](MapStore* s) { AppendCopy(DS_MapKeyHash(&s->m_key), &s->m_key, &s->m_value); });
}

void DS_DestroyNestedMap(int handle)
{
    if (!DS_ValidHandle(themaps, mapnumb, handle)) return;
    CDS_Map* map = themaps.m_pEntries[handle];
    // A map already being cleared further up is reached through a nesting cycle: its own
    // clear finishes it.
    if (map->m_clearing || !(map->m_clearStamp < g_DsCurrentMapStamp)) return;
    // The map gets the newest stamp before delete, so during its destructor a cycle back to this
    // handle fails the stamp check as well as the m_clearing check.
    g_DsCurrentMapStamp = ++g_DsStampCounter;
    map->m_clearStamp = g_DsCurrentMapStamp;
    delete map;
    // The slot empties only after the destructor has run.
    themaps.m_pEntries[handle] = nullptr;
}

void CDS_Map::Clear()
{
    DS_AutoMutex lock;
    if (m_clearing) return;
    m_clearing = true;
    ForEach([](MapStore* s) {
        const uint32_t kind = s->m_value.kind;
        // A value at or above the list flag names a nested structure, and the map flag decides
        // which kind is destroyed.
        if (kind >= DS_FLAG_NESTED_LIST) {
            RValue plain = s->m_value;
            plain.kind &= KIND_MASK;
            const int32_t handle = INT32_RValue(&plain);
            if (kind & DS_FLAG_NESTED_MAP)
                DS_DestroyNestedMap(handle);
            else
                DS_DestroyNestedList(handle);
        }
        // Key and value are released and set undefined, so the store's own release afterwards
        // finds only undefined values.
        FREE_RValue(&s->m_key);
        SetUndefined(&s->m_key);
        FREE_RValue(&s->m_value);
        SetUndefined(&s->m_value);
    });
    m_pStore->Clear(eDelete_Delete);
    // The proxy goes with the entries; a later Add that needs tracking makes a new one.
    DetachProxy();
    // m_clearing drops last, after the store is empty.
    m_clearing = false;
}

void CDS_Map::Mark4GC(uint32_t* /*bitmap*/, int /*bitCount*/)
{
    // Reports each key and value to the collector as referenced from the proxy; bitmap and
    // bitCount are not used.
    ForEach([this](MapStore* s) {
        AddGCRefRValue(&s->m_key, m_pProxy);
        AddGCRefRValue(&s->m_value, m_pProxy);
    });
}

void CDS_Map::MarkOnlyChildren4GC(uint32_t* bitmap, int bitCount)
{
    // Passes each key and value, with the caller's bitmap, to RVALUE_GC_THISONLY.
    ForEach([bitmap, bitCount](MapStore* s) {
        RVALUE_GC_THISONLY(&s->m_key, bitmap, bitCount);
        RVALUE_GC_THISONLY(&s->m_value, bitmap, bitCount);
    });
}

void CDS_Map::Add4GC(CGCGeneration* gen)
{
    // Adds each key and value as a root of the given generation.
    ForEach([gen](MapStore* s) {
        RVALUE_GC_ADDROOT(&s->m_key, gen);
        RVALUE_GC_ADDROOT(&s->m_value, gen);
    });
}

void DS_DestroyNestedList(int handle)
{
    // Lists get no stamp check here. A list's own Clear is what skips a nested list whose Clearing
    // is set.
    if (!DS_ValidHandle(thelists, listnumb, handle)) return;
    CDS_List* list = thelists.m_pEntries[handle];
    g_DsCurrentListStamp = ++g_DsStampCounter;
    // The slot empties first, so a nesting cycle that leads back to this list skips it.
    thelists.m_pEntries[handle] = nullptr;
    delete list;
}

// ---- Built-ins ----

namespace {
constexpr const char* kNoStructure = "Data structure with index does not exist.";

void SetReal(RValue& r, double d)
{
    // The old result is released first, and the whole 64-bit payload is zeroed before the real is
    // written.
    FREE_RValue(&r);
    r.v64 = 0;
    r.val = d;
    r.flags = 0;
    r.kind = VALUE_REAL;
}

// A copy of a stored key or value, as scripts see it: without nesting flags.
void SetCopy(RValue& r, const RValue* v)
{
    COPY_RValue(&r, v);
    r.kind &= KIND_MASK;
}

// The map the argument names, or null after raising the handle error (errors suppressed).
CDS_Map* MapArg(const RValue* args, int i)
{
    const int handle = VXGetInt32(args, i);
    if (!DS_ValidHandle(themaps, mapnumb, handle)) {
        VXErrorC(kNoStructure);
        return nullptr;
    }
    return themaps.m_pEntries[handle];
}

bool IsSettableKeyKind(uint32_t kind)
{
    // These are the kinds that Set accepts as keys; any other kind raises the key error.
    switch (kind) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_UNDEFINED:
    case VALUE_OBJECT:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
    case VALUE_REF:
        return true;
    default:
        return false;
    }
}

// Set's key check; false after raising the error.
bool CheckSetKey(const RValue* key)
{
    // The unmasked kind is checked first, so a kind word above VALUE_REF, as one carrying a
    // nesting flag is, is refused before the masked kind is looked at.
    if (key->kind > VALUE_REF || !IsSettableKeyKind(key->kind & KIND_MASK)) {
        VXErrorC("Illegal key type for ds_map");
        return false;
    }
    return true;
}

// ds_map_add_list / ds_map_add_map: the third argument must be a plain real naming a live slot.
template <typename T>
void AddNested(RValue& result, RValue* args, const DsPool<T>& pool, int count, uint32_t flag, const char* message)
{
    // The result starts at 0 and becomes 1 only when the key was new.
    SetReal(result, 0.0);
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    const RValue& arg = args[2];
    // The handle must be a real strictly between -1 and the pool count, and it is then truncated:
    // 2.7 gives 2, and -0.5 gives 0. A handle of another kind, such as an int32, is refused.
    const bool inRange = arg.kind == VALUE_REAL && arg.val > -1.0 && arg.val < static_cast<double>(count);
    const int handle = inRange ? static_cast<int>(arg.val) : -1;
    if (!DS_ValidHandle(pool, count, handle)) {
        VXErrorC(message);
        return;
    }
    RValue value = arg;
    // The kind word becomes the flag alone, and the handle number stays in the payload.
    value.kind = flag;
    if (map->Add(&args[1], &value)) SetReal(result, 1.0);
}

template <typename T>
void ReplaceNested(RValue& result, RValue* args, const DsPool<T>& pool, int count, uint32_t flag, const char* message,
                   bool isMap)
{
    SetReal(result, 0.0);
    DS_AutoMutex lock;
    const int own = VXGetInt32(args, 0);
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    // The handle is read as an int from any numeric kind, unlike AddNested's plain-real rule.
    const int handle = VXGetInt32(args, 2);
    // For maps only, a map cannot take its own handle as the replacing value.
    if (isMap && handle == own) {
        VXErrorC("Unable to use same map for replace");
        return;
    }
    if (!DS_ValidHandle(pool, count, handle)) {
        VXErrorC(message);
        return;
    }
    RValue value = args[2];
    // The top four bits of the kind are cleared before the flag is set, so an old nesting flag of
    // the other kind is dropped.
    value.kind = (value.kind & 0x0FFFFFFFu) | flag;
    // The result is 1 only when the key existed; a missing key is added by Replace and the result
    // stays 0.
    if (map->Replace(&args[1], &value)) SetReal(result, 1.0);
}

// ds_map_keys_to_array / ds_map_values_to_array.
void ToArray(RValue& result, int argc, RValue* args, bool keys)
{
    // The result starts undefined. With an array second argument, the result refers to that array
    // and items are appended from its current length. Example: an array of length 3 and a map of
    // two entries fill indices 3 and 4.
    FREE_RValue(&result);
    SetUndefined(&result);
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    int index = 0;
    if (argc > 1) {
        if ((args[1].kind & KIND_MASK) != VALUE_ARRAY) {
            // A second argument that is not an array raises the error and leaves the result
            // undefined.
            VXError("expected array got %s\n", KindName(&args[1]));
            return;
        }
        COPY_RValue(&result, &args[1]);
        index = result.pArray != nullptr ? result.pArray->length : 0;
    }
    map->ForEach([&](MapStore* s) {
        RValue item = keys ? s->m_key : s->m_value;
        // Items carry no nesting flags into the array.
        item.kind &= KIND_MASK;
        SET_RValue(&result, &item, nullptr, index++);
    });
}

void FindKey(RValue& result, RValue* args, bool next)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    RValue* key = next ? map->FindNext(&args[1]) : map->FindPrevious(&args[1]);
    // When there is no neighbour, the result is left untouched.
    if (key != nullptr) SetCopy(result, key);
}
}  // namespace

void F_DsMapCreate(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    int buckets = 256;
    // The bucket count is read only when there is exactly one argument; otherwise it is 256.
    if (argc == 1) {
        buckets = VXGetInt32(args, 0);
        if (buckets < 1 || buckets > DS_MAP_MAX_BUCKETS) {
            VXError("ds_map_create: bucket count %d is outside 1 to %d", buckets, DS_MAP_MAX_BUCKETS);
            return;
        }
    }
    DS_AutoMutex lock;
    // The lock covers taking the slot and filling it.
    const int slot = DS_TakeSlot(themaps, mapnumb);
    themaps.m_pEntries[slot] = new CDS_Map(buckets);
    SetReal(result, slot);
}

void F_DsMapDestroy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    const int handle = VXGetInt32(args, 0);
    // An out-of-range handle raises the handle error; an empty slot, or a map in the middle of a
    // clear, is skipped silently.
    if (handle < 0 || handle >= mapnumb) {
        VXErrorC(kNoStructure);
        return;
    }
    CDS_Map* map = themaps.m_pEntries[handle];
    // Already destroyed, or being destroyed further up a nesting cycle.
    if (map == nullptr || map->m_clearing) return;
    // The map is deleted while it is still in its slot. Its destructor's Clear sets m_clearing, so
    // a nesting cycle back to this handle stops at that check.
    delete map;
    themaps.m_pEntries[handle] = nullptr;
}

void F_DsMapClear(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) map->Clear();
}

void F_DsMapCopy(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    // The destination is checked first, and an invalid one stops before the source is looked at.
    CDS_Map* dst = MapArg(args, 0);
    if (dst == nullptr) return;
    CDS_Map* src = MapArg(args, 1);
    if (src == nullptr) return;
    dst->Assign(src);
}

void F_DsMapSize(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) SetReal(result, map->Size());
}

void F_DsMapEmpty(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) SetReal(result, map->Empty() ? 1.0 : 0.0);
}

void F_DsMapAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, 0.0);
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (map != nullptr && map->Add(&args[1], &args[2])) SetReal(result, 1.0);
}

void F_DsMapSet(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    // Unlike Add, Set checks the key kind and overwrites an existing entry.
    if (map != nullptr && CheckSetKey(&args[1])) map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPre(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    // The assigned value is copied to the result before any check, so the result is set even when
    // the handle or key is refused.
    if (argc > 2) COPY_RValue(&result, &args[2]);
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (map != nullptr && CheckSetKey(&args[1])) map->Set(&args[1], &args[2], nullptr);
}

void F_DsMapSetPost(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    // The result gets the old value when the key existed and the new one otherwise, copied with
    // its kind word as stored.
    if (map != nullptr && CheckSetKey(&args[1])) map->Set(&args[1], &args[2], &result);
}

void F_DsMapAddList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    AddNested(result, args, thelists, listnumb, DS_FLAG_NESTED_LIST, "Invalid list index for value");
}

void F_DsMapAddMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    AddNested(result, args, themaps, mapnumb, DS_FLAG_NESTED_MAP, "Invalid map index for value");
}

void F_DsMapReplace(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    SetReal(result, 0.0);
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    // The result is 1 only when the key existed; a missing key is added and the result stays 0.
    if (map != nullptr && map->Replace(&args[1], &args[2])) SetReal(result, 1.0);
}

void F_DsMapReplaceList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ReplaceNested(result, args, thelists, listnumb, DS_FLAG_NESTED_LIST, "Invalid list index for value", false);
}

void F_DsMapReplaceMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    ReplaceNested(result, args, themaps, mapnumb, DS_FLAG_NESTED_MAP, "Invalid map index for value", true);
}

void F_DsMapDelete(RValue&, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) map->Delete(&args[1]);
}

void F_DsMapExists(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    if (CDS_Map* map = MapArg(args, 0)) SetReal(result, map->Exists(&args[1]) ? 1.0 : 0.0);
}

void F_DsMapKeysToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ToArray(result, argc, args, true);
}

void F_DsMapValuesToArray(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    ToArray(result, argc, args, false);
}

void F_DsMapFindValue(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    // A missing key leaves the result untouched.
    if (MapStore* s = map->Find(&args[1])) SetCopy(result, &s->m_value);
}

void F_DsMapIsMap(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    if (MapStore* s = map->Find(&args[1])) SetResultBool(result, (s->m_value.kind & DS_FLAG_NESTED_MAP) != 0);
}

void F_DsMapIsList(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    if (MapStore* s = map->Find(&args[1])) SetResultBool(result, (s->m_value.kind & DS_FLAG_NESTED_LIST) != 0);
}

void F_DsMapFindPrevious(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FindKey(result, args, false);
}

void F_DsMapFindNext(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    FindKey(result, args, true);
}

void F_DsMapFindFirst(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    if (RValue* key = map->FindFirst()) SetCopy(result, key);
}

void F_DsMapFindLast(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    if (RValue* key = map->FindLast()) SetCopy(result, key);
}

bool VXQSL_ds_map_add(int handle, const VXRValue& key, const VXRValue& value)
{
    DS_AutoMutex lock;
    // The handle is checked under the lock, and a bad handle prints its number and gives false.
    if (!DS_ValidHandle(themaps, mapnumb, handle)) {
        VXError("Data structure with index %d, does not exist", handle);
        return false;
    }
    RValue k = key;
    RValue v = value;
    return themaps.m_pEntries[handle]->Add(&k, &v);
}

void DS_DeviceTag(char out[81])
{
    // out needs 81 chars: two SHA-1 digests of the device identifier, each printed as five 32-bit
    // words of 8 hex digits, fill 80 chars, followed by the terminator.
    char* id = nullptr;
    VXUDID(&id);
    const auto* bytes = reinterpret_cast<const uint8_t*>(id);
    const auto length = static_cast<unsigned int>(std::strlen(id));
    // Two digests of the identifier, the second salted, give the 80 digits.
    static const char* const kSalts[2] = {"ds_map secure tag 1", "ds_map secure tag 2"};
    for (int half = 0; half < 2; ++half) {
        SHA1Context ctx;
        SHA1Reset(&ctx);
        SHA1Input(&ctx, bytes, length);
        SHA1Input(&ctx, reinterpret_cast<const uint8_t*>(kSalts[half]),
                  static_cast<unsigned int>(std::strlen(kSalts[half])));
        SHA1Result(&ctx);
        // Each snprintf writes 8 digits plus a terminator, which the next write overwrites.
        for (int i = 0; i < 5; ++i) std::snprintf(out + half * 40 + i * 8, 9, "%08x", ctx.Intermediate_Hash[i]);
    }
    out[80] = 0;
    // The identifier string is freed through the memory manager once it has been hashed.
    MemoryManager::Free(id);
}

// ---- Text form ----

namespace {
constexpr int32_t kMapBase = 400;  // headers 401 to 403

int HexDigit(char c)
{
    // Returns -1 for any character that is not a hex digit.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// A comma, a colon or the end of the text ends an item.
bool IsColonSeparator(char c) { return c == ',' || c == ':' || c == 0; }

// One key or value of the colon form: a string of hex byte pairs, or up to 16 hex digits of a
// double from its most significant byte down. Advances p to the separator.
void ReadColonItem(const char*& p, bool isString, RValue* out)
{
    const char* start = p;
    while (!IsColonSeparator(*p)) ++p;
    const size_t digits = static_cast<size_t>(p - start);
    if (isString) {
        std::string text;
        // Hex digits are taken in pairs. An odd last digit is dropped, and the string stops at the
        // first pair with a non-hex digit. Example: 414 gives one byte, 0x41.
        for (size_t i = 0; i + 2 <= digits; i += 2) {
            const int hi = HexDigit(start[i]);
            const int lo = HexDigit(start[i + 1]);
            if (hi < 0 || lo < 0) break;
            text.push_back(static_cast<char>(hi * 16 + lo));
        }
        VXCreateString(out, text.c_str());
        return;
    }
    uint64_t bits = 0;
    // The result is always built from 16 digits. A shorter item is padded with zeros at the low
    // end, so 4 gives 0x4000000000000000; digits past 16 are ignored, and a non-hex digit counts
    // as 0.
    for (size_t i = 0; i < 16; ++i) {
        const int d = i < digits ? HexDigit(start[i]) : 0;
        bits = (bits << 4) | static_cast<uint64_t>(d < 0 ? 0 : d);
    }
    // The bits become the double's raw payload, not a converted number.
    out->v64 = static_cast<int64_t>(bits);
    out->flags = 0;
    out->kind = VALUE_REAL;
}
}  // namespace

void CDS_Map::WriteToString(std::string& out)
{
    DS_Record r;
    // The record holds the header, the entry count, then the key and value of each entry in
    // iteration order.
    r.WriteInt(DS_CurrentHeader(kMapBase));
    r.WriteInt(Size());
    ForEach([&r](MapStore* s) {
        WriteValue(r, s->m_key);
        WriteValue(r, s->m_value);
    });
    out = r.ToString();
}

bool CDS_Map::ReadFromString(const char* text, bool /*legacy*/)
{
    // The map is cleared before the text is looked at, so any call, even one that returns false,
    // empties it.
    Clear();
    // A null text, or one shorter than two characters, is refused.
    if (text == nullptr || text[0] == 0 || text[1] == 0) return false;
    // A colon as the second character selects the colon form: kind digit, colon, key, separator,
    // value, separator. Bit 1 of the kind digit makes the key a string and bit 2 makes the value a
    // string. Example: 3 makes both strings, 0 makes both reals.
    if (text[1] == ':') {
        const char* p = text;
        while (*p != 0) {
            const int kindDigit = HexDigit(*p);
            // A kind digit that ends the text starts no entry: the text stops there.
            if (kindDigit < 0 || p[1] == 0) break;
            p += 2;  // the digit and the ":" after it
            HeldRValue key;
            HeldRValue value;
            ReadColonItem(p, (kindDigit & 1) != 0, &key.value);
            // This skips the separator between key and value.
            if (*p != 0) ++p;
            ReadColonItem(p, (kindDigit & 2) != 0, &value.value);
            // Of two equal keys the first stays, as in the record form: a map never holds a key twice.
            Add(&key.value, &value.value);
            if (*p == 0) break;
            ++p;
            if (*p == 0) break;
        }
        // The colon form always reports success, even when it stopped early.
        return true;
    }
    DS_Record r = DS_Record::FromString(text);
    // The legacy argument is not used; the record form is always read as the current kind.
    const int version = DS_ValueVersion(r.ReadInt(), kMapBase, false);
    if (version < 0) return false;
    const int32_t count = r.ReadInt();
    // Each entry takes at least two bytes: a count beyond the text is refused.
    if (!DS_CountPlausible(count, r)) return false;
    // A text refused part-way leaves the map empty, as a text of another kind does. What it held
    // came from this text alone, so its arrays go at once; the map keeps its proxy, as a map that
    // held arrays once does.
    auto refuse = [this] {
        ForEach([](MapStore* s) {
            DS_FreeReadValue(&s->m_key);
            DS_FreeReadValue(&s->m_value);
        });
        m_pStore->Clear(eDelete_Delete);
        return false;
    };
    for (int32_t i = 0; i < count; ++i) {
        RValue key;
        RValue value;
        if (!ReadValue(key, r, version)) return refuse();
        if (!ReadValue(value, r, version)) {
            DS_FreeReadValue(&key);
            return refuse();
        }
        // Add stores copies, so the values read are released after a successful add.
        if (Add(&key, &value)) {
            FREE_RValue(&key);
            FREE_RValue(&value);
        } else {
            // A duplicate key: what was read is nobody's, its arrays go at once.
            DS_FreeReadValue(&key);
            DS_FreeReadValue(&value);
        }
    }
    return true;
}

void F_DsMapWrite(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    std::string text;
    map->WriteToString(text);
    // The previous result is released before the text is stored as a string.
    FREE_RValue(&result);
    VXCreateString(&result, text.c_str());
}

void F_DsMapRead(RValue&, CInstance*, CInstance*, int argc, RValue* args)
{
    DS_AutoMutex lock;
    CDS_Map* map = MapArg(args, 0);
    if (map == nullptr) return;
    // A missing text argument passes null, which clears the map and reads nothing. The third
    // argument is passed on but ReadFromString does not use it.
    const char* text = argc > 1 ? VXGetString(args, 1) : nullptr;
    map->ReadFromString(text, argc > 2 && VXGetReal(args, 2) > 0);
}
