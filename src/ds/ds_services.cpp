/*
 * Lets native code make and fill maps and drive the list and queue built-ins without script
 * arguments of its own. CreateDsMap, DestroyDsMap and the map-adding helpers work on CDS_Map
 * directly under the data-structure mutex. The queue, list and extern "C" map wrappers instead
 * pack native values into an Args block and call the built-in's native function, so its handle
 * checks apply. CallForReal reads a numeric result back as a double, and Args and HeldRValue
 * release the temporary values on every path.
 */
#include "ds/ds_services.h"

#include <cstdarg>
#include <cstring>
#include "ds/ds_builtins.h"
#include "ds/ds_list.h"
#include "ds/ds_map.h"
#include "ds/ds_pools.h"
#include "ds/ds_queue.h"
#include "script/function_table.h"
#include "value/crc32.h"
#include "value/ref_string.h"

namespace {
RValue Real(double d) { return RealRValue(d); }

// Arguments of a wrapped call: released however the call ends.
struct Args {
    explicit Args(int n) : count(n)
    {
        for (int i = 0; i < n; ++i) SetUndefined(&v[i]);
    }
    ~Args()
    {
        for (int i = 0; i < count; ++i) FREE_RValue(&v[i]);
    }
    Args(const Args&) = delete;
    Args& operator=(const Args&) = delete;
    RValue v[3];
    int count;
};

// Calls a ds_* built-in's native, so its checks and messages apply.
double CallForReal(BuiltinFunction native, Args& a)
{
    // Held so that any string the native returns is released when this returns; a non-numeric
    // result reads as 0.
    HeldRValue result;
    native(result.value, nullptr, nullptr, a.count, a.v);
    // Built-ins without a result leave it undefined.
    switch (result.value.kind & KIND_MASK) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return REAL_RValue(&result.value);
    default:
        return 0.0;
    }
}

bool AddByHandle(int handle, RValue* key, RValue* value)
{
    // The lock spans both the lookup and the Add, and DestroyDsMap takes the same lock, so the map
    // cannot be deleted between them.
    DS_AutoMutex lock;
    CDS_Map* map = DS_GetMap(handle);
    return map != nullptr && map->Add(key, value);
}
}  // namespace

int CreateDsMap(int count, ...)
{
    InitFastCRC();
    auto* map = new CDS_Map();
    va_list ap;
    va_start(ap, count);
    for (int i = 0; i < count; ++i) {
        const char* key = va_arg(ap, const char*);
        // va_arg reads a double, so each number must be passed as a double and not as an int.
        const double number = va_arg(ap, double);
        const char* text = va_arg(ap, const char*);
        map->Add(key, number, text);
    }
    va_end(ap);
    // Only publishing the finished map in a slot needs the lock; the map is built before it is
    // taken.
    DS_AutoMutex lock;
    const int slot = DS_TakeSlot(themaps, mapnumb);
    themaps.m_pEntries[slot] = map;
    return slot;
}

CDS_Map* GetDsMap(int handle)
{
    // Out-of-range handles are rejected before the lock is taken; the lookup itself runs locked.
    if (handle < 0 || handle >= themaps.m_capacity) return nullptr;
    DS_AutoMutex lock;
    return DS_GetMap(handle);
}

void DestroyDsMap(int handle)
{
    DS_AutoMutex lock;
    if (!DS_ValidHandle(themaps, mapnumb, handle)) return;
    CDS_Map* map = themaps.m_pEntries[handle];
    // A map whose m_clearing flag is set is left in place, slot included.
    if (map->m_clearing) return;
    delete map;
    themaps.m_pEntries[handle] = nullptr;
}

bool AddToDsMap(int handle, const char* key, const char* text)
{
    if (key == nullptr) return false;
    HeldRValue k;
    HeldRValue v;
    VXCreateString(&k.value, key);
    VXCreateString(&v.value, text);
    // The addition runs under the lock too: scripts may reach the map from the main thread.
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(handle);
    if (map == nullptr) return false;
    map->Add(&k.value, &v.value);
    return true;
}

bool AddObjectToDsMap(int handle, const char* key, VXObjectBase* object)
{
    if (key == nullptr) return false;
    HeldRValue k;
    VXCreateString(&k.value, key);
    RValue v;
    v.pObj = object;
    v.flags = 0;
    // A null object is stored as undefined rather than as an object value.
    v.kind = object != nullptr ? VALUE_OBJECT : VALUE_UNDEFINED;
    DS_AutoMutex lock;
    CDS_Map* map = GetDsMap(handle);
    if (map == nullptr) return false;
    map->Add(&k.value, &v);
    return true;
}

bool F_DsMapAdd_Internal(int handle, const char* key, double number)
{
    HeldRValue k;
    VXCreateString(&k.value, key);
    RValue v = Real(number);
    return AddByHandle(handle, &k.value, &v);
}

// The flag is unused; the number is stored as a 64-bit integer value.
bool F_DsMapAdd_Internal(int handle, const char* key, long long number, bool /*flag*/)
{
    HeldRValue k;
    VXCreateString(&k.value, key);
    RValue v = Int64RValue(number);
    return AddByHandle(handle, &k.value, &v);
}

bool F_DsMapAdd_Internal(int handle, const char* key, RValue* value)
{
    HeldRValue k;
    VXCreateString(&k.value, key);
    return AddByHandle(handle, &k.value, value);
}

bool F_DsMapAdd_Internal(int handle, const char* key, const char* text)
{
    HeldRValue k;
    HeldRValue v;
    VXCreateString(&k.value, key);
    VXCreateString(&v.value, text);
    return AddByHandle(handle, &k.value, &v.value);
}

bool F_DsMapAdd_Internal(int handle, double key, double number)
{
    RValue k = Real(key);
    RValue v = Real(number);
    return AddByHandle(handle, &k, &v);
}

bool F_DsMapAdd_Internal(int handle, double key, char* text)
{
    RValue k = Real(key);
    HeldRValue v;
    VXCreateString(&v.value, text);
    return AddByHandle(handle, &k, &v.value);
}

void DestroyDsList(int handle)
{
    Args a(1);
    a.v[0] = Real(handle);
    CallForReal(F_DsListDestroy, a);
}

int DsQueueCreate()
{
    Args a(0);
    // Adding 0.5 before truncation rounds the real handle to the nearest int, so 2.9999 becomes 3.
    return static_cast<int>(CallForReal(F_DsQueueCreate, a) + 0.5);
}

namespace {
// Each pair is read as a double and then a pointer. A null pointer enqueues the number; otherwise
// the pointer is enqueued as a VALUE_PTR or as a copied string, depending on pointers. The queue
// built-in is called once per pair.
void EnqueuePairs(int queue, int count, va_list ap, bool pointers)
{
    for (int i = 0; i < count; ++i) {
        const double number = va_arg(ap, double);
        void* p = va_arg(ap, void*);
        Args a(2);
        a.v[0] = Real(queue);
        if (p == nullptr) {
            a.v[1] = Real(number);
        } else if (pointers) {
            a.v[1].ptr = p;
            a.v[1].kind = VALUE_PTR;
        } else {
            VXCreateString(&a.v[1], static_cast<const char*>(p));
        }
        CallForReal(F_DsQueueEnqueue, a);
    }
}
}  // namespace

void DsQueueEnqueue(int queue, int count, ...)
{
    if (queue < 0) return;
    va_list ap;
    va_start(ap, count);
    EnqueuePairs(queue, count, ap, false);
    va_end(ap);
}

void DsQueueEnqueuePtr(int queue, int count, ...)
{
    if (queue < 0) return;
    va_list ap;
    va_start(ap, count);
    EnqueuePairs(queue, count, ap, true);
    va_end(ap);
}

void DsQueueDequeue(int queue, RValue& out)
{
    if (queue < 0) return;
    Args a(1);
    a.v[0] = Real(queue);
    // out is written by the built-in itself and stays untouched when the queue is empty or the
    // handle is bad.
    F_DsQueueDequeue(out, nullptr, nullptr, 1, a.v);
}

int DsQueueSize(int queue)
{
    if (queue < 0) return 0;
    Args a(1);
    a.v[0] = Real(queue);
    return static_cast<int>(CallForReal(F_DsQueueSize, a) + 0.5);
}

void DsQueueClear(int queue)
{
    if (queue < 0) return;
    Args a(1);
    a.v[0] = Real(queue);
    CallForReal(F_DsQueueClear, a);
}

namespace {
void MapAdd(int map, const char* key, const RValue& value)
{
    Args a(3);
    a.v[0] = Real(map);
    VXCreateString(&a.v[1], key);
    // The copy belongs to the argument block and is released with it, so the caller keeps its own
    // value.
    COPY_RValue(&a.v[2], &value);
    CallForReal(F_DsMapAdd, a);
}
}  // namespace

extern "C" {
int dsMapCreate()
{
    Args a(0);
    return static_cast<int>(CallForReal(F_DsMapCreate, a));
}

void dsMapClear(int map)
{
    Args a(1);
    a.v[0] = Real(map);
    CallForReal(F_DsMapClear, a);
}

void dsMapAddInt(int map, const char* key, int value) { MapAdd(map, key, Real(value)); }

void dsMapAddDouble(int map, const char* key, double value) { MapAdd(map, key, Real(value)); }

void dsMapAddInt64(int map, const char* key, int64_t value)
{
    MapAdd(map, key, Int64RValue(value));
}

void dsMapAddString(int map, const char* key, const char* value)
{
    HeldRValue v;
    VXCreateString(&v.value, value);
    MapAdd(map, key, v.value);
}

void dsMapAddPtr(int map, const char* key, void* value)
{
    // The raw pointer is stored as a VALUE_PTR value.
    RValue v;
    v.ptr = value;
    v.flags = 0;
    v.kind = VALUE_PTR;
    MapAdd(map, key, v);
}

void dsMapAddList(int map, const char* key, int list)
{
    Args a(3);
    a.v[0] = Real(map);
    VXCreateString(&a.v[1], key);
    // The list's handle is passed as a real to F_DsMapAddList.
    a.v[2] = Real(list);
    CallForReal(F_DsMapAddList, a);
}

void dsMapAddRValue(int map, const char* key, RValue* value)
{
    if (value != nullptr) MapAdd(map, key, *value);
}

int dsListCreate()
{
    Args a(0);
    return static_cast<int>(CallForReal(F_DsListCreate, a));
}

void dsListClear(int list)
{
    Args a(1);
    a.v[0] = Real(list);
    CallForReal(F_DsListClear, a);
}

const char* dsListGetValueString(int list, int position)
{
    Args a(2);
    a.v[0] = Real(list);
    a.v[1] = Real(position);
    HeldRValue result;
    F_DsListFindValue(result.value, nullptr, nullptr, 2, a.v);
    // The text lives on in the list's own entry.
    return (result.value.kind & KIND_MASK) == VALUE_STRING ? StringText(&result.value) : nullptr;
}

double dsListGetValueDouble(int list, int position)
{
    Args a(2);
    a.v[0] = Real(list);
    a.v[1] = Real(position);
    HeldRValue result;
    F_DsListFindValue(result.value, nullptr, nullptr, 2, a.v);
    // A missing entry gives 0.0; any other kind is read from its val field.
    return (result.value.kind & KIND_MASK) == VALUE_UNDEFINED ? 0.0 : result.value.val;
}
}
