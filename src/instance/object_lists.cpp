/*
 * Builds the tables the runner looks up once objects are loaded. PatchParents links each object to
 * its parent and into the parent's children map, copies ancestor handlers into every event map,
 * and then spreads collision handlers to the descendants of the objects they name, running each
 * pass over all objects in that order. Create_Object_Lists then records, per event type and
 * subtype, the ascending indices of objects with a handler. CreateColPairs flags objects taking
 * part in collisions and stores unordered index pairs, and FINALIZE_Object_Lists frees the lists
 * and the pair set.
 */
#include "instance/object_lists.h"

#include "input/gesture.h"
#include "instance/event.h"
#include "instance/object.h"
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "datafile/header.h"
#include "platform/timing.h"

// Number of valid entries in the matching obj_has_event array, which may have more capacity.
int32_t obj_numb_event[kEventListTypes][kEventListSubtypes];
SObjectIndexArray obj_has_event[kEventListTypes][kEventListSubtypes];
// Null until CreateColPairs; its keys come from PairKey.
CCollisionPairSet* g_col_pairs = nullptr;

namespace {

// Scratch for the expansion: the map must not change while it is walked.
struct ExpansionScratch {
    // Used as a stack: each ExpandCollisionEvents pushes above the count it found and truncates
    // back to it, so nested calls through the parent share the buffer. It starts at 256 entries
    // and doubles.
    CEvent** events = nullptr;
    CObjectQS** objects = nullptr;
    int capacity = 0;
    int count = 0;

    void Push(CEvent* event, CObjectQS* object)
    {
        if (count == capacity) {
            const int grown = capacity == 0 ? 256 : capacity * 2;
            events = static_cast<CEvent**>(
                MemoryManager::ReAlloc(events, sizeof(CEvent*) * size_t(grown), __FILE__, __LINE__, false));
            objects = static_cast<CObjectQS**>(
                MemoryManager::ReAlloc(objects, sizeof(CObjectQS*) * size_t(grown), __FILE__, __LINE__, false));
            capacity = grown;
        }
        events[count] = event;
        objects[count] = object;
        ++count;
    }
};
ExpansionScratch g_EventCache;

// Calls f(key, handler) for every entry of the map, in slot order.
template <typename F>
void ForEachEvent(const CObjectEvents* map, F f)
{
    // A zero hash marks an empty slot; slot order follows the hash, not insertion.
    for (int i = 0; i < map->m_curSize; ++i) {
        const CObjectEvents::Element& e = map->m_elements[i];
        if (e.hash != 0) f(e.k, e.v);
    }
}

template <typename F>
void ForEachChild(const CObjectChildren* map, F f)
{
    for (int i = 0; i < map->m_curSize; ++i) {
        const CObjectChildren::Element& e = map->m_elements[i];
        if (e.hash != 0 && e.v != nullptr) f(e.v);
    }
}

template <typename F>
void ForEachObject(F f)
{
    if (g_ObjectHash == nullptr) return;
    g_ObjectHash->ForEach([&](int, CObjectQS* object) {
        if (object != nullptr) f(object);
    });
}

// Puts the larger index in the high half, so the key does not depend on order: (3, 7) and (7, 3)
// both give 7 << 32 | 3.
unsigned long long PairKey(int a, int b)
{
    const uint32_t hi = static_cast<uint32_t>(a > b ? a : b);
    const uint32_t lo = static_cast<uint32_t>(a > b ? b : a);
    return (static_cast<unsigned long long>(hi) << 32) | lo;
}

bool HeaderAsksForCollisionPairs()
{
    return ((g_FunctionClassifications >> kCollisionPairsClassificationBit) & 1u) != 0;
}

}  // namespace

// Walks from the nearest ancestor outwards, and AddEvent keeps the first handler, so own handlers
// beat inherited ones and a parent's beat a grandparent's. Example: own Step, parent Step and
// Draw, and grandparent Draw give own Step and the parent's Draw. The break at this object ends a
// loop that comes back round.
void CObjectQS::CopyParentEvents()
{
    // Parent indices come from the data file: a loop among them is walked once round.
    int steps = 0;
    for (CObjectQS* ancestor = Object_Data(m_ParentIndex); ancestor != nullptr && steps <= g_ObjectNumber;
         ancestor = Object_Data(ancestor->m_ParentIndex), ++steps) {
        if (ancestor == this) break;
        ForEachEvent(ancestor->m_pEventsMap, [&](unsigned long long key, CEvent* event) { AddEvent(key, event); });
    }
}

// Drops every handler whose owner is another object, leaving only those the object defines itself.
void CObjectQS::ClearParentEvents()
{
    for (int i = 0; i < m_pEventsMap->m_curSize;) {
        const CObjectEvents::Element& e = m_pEventsMap->m_elements[i];
        // A delete shifts later entries back into this slot, so the slot is looked at again.
        if (e.hash != 0 && e.v != nullptr && e.v->m_OwnerObjectID != m_Index) {
            m_pEventsMap->CommonDelete(i);
            ++g_EventMapsVersion;
        } else {
            ++i;
        }
    }
}

void CObjectQS::ExpandCollisionEvents()
{
    if ((m_Flags & OBJECT_DEF_COLLISIONS_EXPANDED) != 0) return;
    // Marked first, so a parent loop in the data file does not recurse for ever.
    m_Flags |= OBJECT_DEF_COLLISIONS_EXPANDED;
    // The parent is expanded first, so its map already holds its expanded keys when they are
    // merged below.
    if (m_pParent != nullptr) m_pParent->ExpandCollisionEvents();

    // Handlers are gathered first because AddEvent inserts into the map being walked.
    const int start = g_EventCache.count;
    ForEachEvent(m_pEventsMap, [&](unsigned long long key, CEvent* event) {
        if (EventKeyType(key) != EVENT_COLLISION) return;
        CObjectQS* other = Object_Data(EventKeySubtype(key));
        if (other != nullptr && other->m_pChildren->m_numUsed > 0) g_EventCache.Push(event, other);
    });
    const int end = g_EventCache.count;
    for (int i = start; i < end; ++i)
        AddEventForChildrenRecursively(g_EventCache.events[i], g_EventCache.objects[i], EVENT_COLLISION);
    g_EventCache.count = start;

    // Runs after this object's own expansion, so its keys win. Example: parent P has a handler for
    // B, whose child is C, and this object A has its own for B. A first adds its handler under C,
    // so P's handler for C is not taken.
    if (m_pParent != nullptr) {
        ForEachEvent(m_pParent->m_pEventsMap, [&](unsigned long long key, CEvent* event) {
            if (EventKeyType(key) == EVENT_COLLISION && Object_Exists(EventKeySubtype(key))) AddEvent(key, event);
        });
    }
}

void CObjectQS::AddEventForChildrenRecursively(CEvent* event, CObjectQS* other, int type)
{
    ForEachChild(other->m_pChildren, [&](CObjectQS* child) {
        // A handler of this object's own for the child keeps the child's branch to itself; this
        // also ends a parent loop.
        if (AddEvent(EventKey(type, child->m_Index), event)) AddEventForChildrenRecursively(event, child, type);
    });
}

void CObjectQS::SetInCollisionRecursive()
{
    // An object already flagged either way is left alone with its subtree, which also ends the
    // walk at a loop.
    if ((m_Flags & (OBJECT_DEF_COLLISION_EVENTS | OBJECT_DEF_COLLISION_INDEXED)) != 0) return;
    m_Flags |= OBJECT_DEF_COLLISION_INDEXED;
    ForEachChild(m_pChildren, [](CObjectQS* child) { child->SetInCollisionRecursive(); });
}

// Order-independent; false until CreateColPairs has made the set.
bool CollisionPairExists(int a, int b)
{
    return g_col_pairs != nullptr && g_col_pairs->FindPositionCheckKey(PairKey(a, b)) >= 0;
}

void PatchParents()
{
    ForEachObject([](CObjectQS* object) {
        const int p = object->m_ParentIndex;
        // A parent index outside 0..99999, or one that names no object, leaves m_pParent as it is.
        if (p < 0 || p > 99999) return;
        CObjectQS* parent = Object_Data(p);
        if (parent == nullptr) return;
        object->m_pParent = parent;
        // The check keeps a repeated call from inserting the child twice.
        if (parent->m_pChildren->FindPositionCheckKey(object->m_Index) < 0)
            parent->m_pChildren->Insert(object->m_Index, object);
    });
    // The timer covers only inheritance and expansion.
    const int64_t start = Timing_Time();
    ForEachObject([](CObjectQS* object) { object->CopyParentEvents(); });
    ForEachObject([](CObjectQS* object) { object->ExpandCollisionEvents(); });
    if (dbg_csol != nullptr)
        dbg_csol->Output("Collision Event time(microsecs)=%ld\n", static_cast<long>(Timing_Time() - start));
}

// Zeroes every subtype count of the type but keeps the arrays and their capacity, then fills
// subtypes 0 to last. Objects are scanned by ascending index, so each list is sorted, and arrays
// grow by 5 entries at a time.
void CreateList(int type, int last)
{
    for (int s = 0; s < kEventListSubtypes; ++s) obj_numb_event[type][s] = 0;
    for (int s = 0; s <= last; ++s) {
        SObjectIndexArray& list = obj_has_event[type][s];
        int32_t& count = obj_numb_event[type][s];
        for (int i = 0; i < g_ObjectNumber; ++i) {
            const CObjectQS* object = Object_Data(i);
            if (object == nullptr || !object->HasEventRecursive(type, s)) continue;
            if (count == list.m_Capacity) {
                list.m_Capacity += 5;
                list.m_pIndices = static_cast<int32_t*>(MemoryManager::ReAlloc(
                    list.m_pIndices, sizeof(int32_t) * size_t(list.m_Capacity), __FILE__, __LINE__, false));
            }
            list.m_pIndices[count++] = i;
        }
    }
}

void Create_Object_Lists()
{
    CreateList(EVENT_CREATE, 0);
    CreateList(EVENT_DESTROY, 0);
    CreateList(EVENT_ALARM, 12);
    CreateList(EVENT_STEP, 16);
    // Collision lists are only zeroed: collisions are served by the flags and pairs from
    // CreateColPairs.
    for (int s = 0; s < kEventListSubtypes; ++s) obj_numb_event[EVENT_COLLISION][s] = 0;
    CreateList(EVENT_KEYBOARD, 128);
    CreateList(EVENT_MOUSE, 128);
    CreateList(EVENT_OTHER, 128);
    CreateList(EVENT_DRAW, 77);
    CreateList(EVENT_KEYPRESS, 128);
    CreateList(EVENT_KEYRELEASE, 128);
    CreateList(EVENT_GESTURE, 128);
    // Whether gestures are tracked follows the new lists.
    ResetGestureUse();
    CreateList(EVENT_PRE_CREATE, 0);
    CreateColPairs();
}

void CreateColPairs()
{
    const int64_t start = Timing_Time();
    bool anyPhysics = false;
    ForEachObject([&](CObjectQS* object) { anyPhysics = anyPhysics || object->m_UsesPhysics; });
    // Flags are set whatever this says; pairs are stored only when it holds.
    const bool needed = g_AnyManagedObject || anyPhysics || HeaderAsksForCollisionPairs();
    if (g_col_pairs == nullptr) g_col_pairs = new CCollisionPairSet();

    int withCollisions = 0;
    for (int i = 0; i < g_ObjectNumber; ++i) {
        CObjectQS* a = Object_Data(i);
        if (a == nullptr) continue;
        bool any = false;
        ForEachEvent(a->m_pEventsMap, [&](unsigned long long key, CEvent*) {
            if (EventKeyType(key) != EVENT_COLLISION) return;
            any = true;
            a->m_Flags |= OBJECT_DEF_COLLISION_EVENTS;
            const int o = EventKeySubtype(key);
            CObjectQS* other = Object_Data(o);
            if (other == nullptr) return;
            other->m_Flags |= OBJECT_DEF_COLLISION_EVENTS;
            if (needed && g_col_pairs->FindPositionCheckKey(PairKey(i, o)) < 0) g_col_pairs->Insert(PairKey(i, o), 1);
        });
        // Counts objects with any collision key, and only when pairs are needed.
        if (needed && any) ++withCollisions;
    }
    // The log cuts microseconds to whole milliseconds before dividing, so 1234567 prints as 1.234
    // seconds.
    const int64_t elapsed = Timing_Time() - start;
    if (rel_csol != nullptr)
        rel_csol->Output(
            "CreateColPairs took %lfs %lld usecs for %d object types obj_col_numb=%d physobjcount=%d resizes %d final "
            "size %d\n",
            static_cast<double>(elapsed / 1000) / 1000.0, static_cast<long long>(elapsed), g_ObjectNumber,
            withCollisions, 0, 0, g_col_pairs->m_numUsed);
}

// Frees each index array and the pair set; counts return to 0 so every list reads as empty.
void FINALIZE_Object_Lists()
{
    for (auto& type : obj_has_event) {
        for (SObjectIndexArray& list : type) {
            MemoryManager::Free(list.m_pIndices);
            list = SObjectIndexArray{};
        }
    }
    for (auto& type : obj_numb_event) {
        for (int32_t& n : type) n = 0;
    }
    delete g_col_pairs;
    g_col_pairs = nullptr;
}
