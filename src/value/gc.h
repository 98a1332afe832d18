// The collector's shared state: the context stack and write barrier, the collection
// globals the barrier and the slot allocator read, the mark queue that marking fills,
// and the deferred-release context of the collector thread.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class VXObjectBase;
class RefDynamicArrayOfRValue;

// ---- Context stack and write barrier ----

// Pushes the object whose storage is about to be written (null allowed).
void PushContextStack(VXObjectBase* obj);
// Lowers the depth by n, never below 0; returns the new depth.
int PopContextStack(int n);
// The object being written now, or null when the stack is empty.
VXObjectBase* GetContextStackTop();
// Write barrier: child was stored inside parent.
void DeterminePotentialRoot(VXObjectBase* parent, VXObjectBase* child);
// Write barrier for a store into a value cell of parent: an older parent is remembered (an array
// with the cell's index) instead of the child, so that a child written over later is collectable
// at the next young collection. Null cell: as DeterminePotentialRoot.
void DeterminePotentialRootAt(VXObjectBase* parent, VXObjectBase* child, const RValue* cell);

// Pushes obj for the scope's life and pops it on every way out, a script error included.
class ContextStackScope {
public:
    explicit ContextStackScope(VXObjectBase* obj) { PushContextStack(obj); }
    ~ContextStackScope() { PopContextStack(1); }
    ContextStackScope(const ContextStackScope&) = delete;
    ContextStackScope& operator=(const ContextStackScope&) = delete;
};

// Generation of new objects: 0 in normal running, 4 while the data file loads.
extern int g_NewObjGCgen;
int GetNewObjGCGen();

// Gives a newly constructed collected object its GC slot, the generation for new objects and
// the current mark counter as its creation counter, and widens that generation's slot range to
// the slot; every collected class's constructor calls it.
void GCRegisterNewObject(VXObjectBase* obj);

// Removes obj from the root maps of generations 0 to obj's generation (its root flag stays);
// nothing for null.
void RemoveGCRoot(VXObjectBase* obj);

// ---- Collection state ( the collection itself sets these) ----

extern int g_GCstate;          // 1 marking, 2 freeing the dead objects, 3 compacting the survivors, else 0
extern int g_GCcollectinggen;  // generation being collected
extern int g_GCrangestart;     // collected slot range [start, end); 0 and 0 when idle
extern int g_GCrangeend;
extern int g_MaxGen;           // highest generation marking may trace; 5 outside marking
extern bool g_IgnoreGen;       // the next object traced may exceed g_MaxGen (one shot)
extern int g_objectstouched;   // objects marked by the collection in progress
// Marking work beyond one entry that the object traced last did, in entries' worth: a long
// array's elements, so that a step's budget sees them.
extern int g_GCmarkExtraWork;
// While the survivors are compacted (g_GCstate 3): the next slot the walk takes and the last one
// it will take. The slots in between hold survivors not yet moved or promoted.
extern int g_GCcompactNext;
extern int g_GCcompactLast;

// The generation obj belongs to. While the compaction is spread over steps, a survivor the walk has
// not reached yet is already, in effect, of the generation the walk will give it: the write barrier
// and the generation counts use this, so that a reference stored meanwhile is recorded as the
// promoted object's.
int GCEffectiveGen(const VXObjectBase* obj);

// ---- Mark queue ----

struct GCRefEntry {
    VXObjectBase* obj;
    uint8_t isValuePtr;  // always 0
    uint8_t force;
};
extern GCRefEntry* g_pGCRefs;
extern int g_numGCRefs;
extern int g_maxGCRefs;
extern int g_consideringGCRef;  // next entry to trace

// Queues obj unless it is queued (flag 0x10), marked (stamp equals the mark counter), or force is
// false and its generation exceeds g_MaxGen. The parent and the last flag are ignored.
void AddGCRefObj(VXObjectBase* obj, bool force, VXObjectBase* parent = nullptr, bool unused = false);
// For an array, object or accessor value with a non-null pointer, queues the object (no force).
void AddGCRefRValue(const RValue* value, VXObjectBase* parent = nullptr);
// Room in the mark queue for count more entries.
void ReserveGCRefs(int count);

// ---- Deferred releases of the collector thread ----

struct GCContext {
    // Value cells released on the thread, linked through their first 8 bytes.
    RValue* m_pCellHead;
    RValue* m_pCellTail;
    // Values whose string or array reference the main thread releases; free flag 1: the cell
    // itself goes back to the pool afterwards.
    RValue** m_pDecRefs;
    uint8_t* m_pDecRefFreeCell;
    int m_maxDecRefs;
    int m_numDecRefs;
    // Arrays whose storage the thread deletes on its next pass.
    RefDynamicArrayOfRValue** m_pArraysToFree;
    int m_maxArraysToFree;
    int m_numArraysToFree;

    void AddRValToDecRef(RValue* value, bool freeCell);
    void AddArrayToFree(RefDynamicArrayOfRValue* array);
};
extern GCContext g_GCContext;

// The collector thread's per-kind lists of recycled objects (heads and tails).
constexpr int kNumObjectKinds = 29;
extern VXObjectBase* g_pObjectGCFreeList[kNumObjectKinds];
extern VXObjectBase* g_pObjectGCFreeListTail[kNumObjectKinds];
