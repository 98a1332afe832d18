// Stores of younger objects into the cells of older arrays, remembered per generation of the
// stored object, so that a young collection reaches what an older array holds now without
// keeping what it held once.
#pragma once

#include <cstdint>
#include "value/rvalue.h"

class VXObjectBase;

// The bit of VXObjectBase::m_rootGens that says an array has remembered stores.
constexpr uint32_t kGCRememberedBit = 1u << 8;

// Remembers that child (of generation childGen) was stored into cell, when cell is one of
// parent's array elements; false (nothing remembered) otherwise. O(1).
bool GCRemembered_Add(VXObjectBase* parent, VXObjectBase* child, const RValue* cell, int childGen);

// At the start of a collection of generations 0 to gen: queues every remembered child that an
// uncollected array still holds (wherever in the array it now sits) and forgets the stores whose
// cell has been overwritten since. Reads only the arrays' cells, not the children they dropped.
void GCRemembered_QueueHeld(int gen);

// Marking is complete: forgets the stores into arrays the collection found dead.
void GCRemembered_ForgetCondemned(bool (*condemned)(const VXObjectBase*));

// Survivors of generations 0 to gen - 2 move up one generation: their stores go with them.
void GCRemembered_Promote(int gen);

// Forgets every store into obj (obj is being freed).
void GCRemembered_Forget(VXObjectBase* obj);

// Forgets everything.
void GCRemembered_Reset();

// Remembered stores of the generation (for tests and statistics).
int GCRemembered_Count(int gen);
