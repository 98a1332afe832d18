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

// At the start of a collection of generations 0 to gen: the scan of the stores begins (one left
// unfinished by an abandoned collection is wound up first, keeping every store it had not proven
// dropped).
void GCRemembered_BeginScan(int gen);
// Scans on: queues every remembered child that an uncollected array still holds (wherever in the
// array it now sits) and forgets the stores whose cell has been written over since. Reads only the
// arrays' cells, not the children they dropped. Unless complete, stops once now() passes the
// deadline (looked at every few hundred stores); true when the scan is done.
bool GCRemembered_ScanStep(bool complete, int64_t deadline, int64_t (*now)());
// Winds up an unfinished scan, keeping what it had not read.
void GCRemembered_AbandonScan();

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
