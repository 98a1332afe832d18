// The collection: the per-frame step that picks a generation, time-sliced marking, the dispose
// pass, the sweep, promotion and compaction, and the statistics that drive the schedule.
#pragma once

#include <cstdint>

// Mark bitmap: bit s % 32 of word s / 32 for slot s; ceil(slot-table size / 32) words.
extern uint32_t* g_pGCMap;
extern int g_GCMapSize;

// Settings.
extern int64_t g_GC_opt_targetframeexectime;  // marking budget per call, microseconds
constexpr int g_GCrefchunksize = 32;
constexpr float g_GCminrefstotestmul = 3.0f;
constexpr float g_GCrefstotestblend = 0.02f;
constexpr int g_GCobjectthresh = 200;
constexpr int64_t g_GCexecutiontimethresh = 500;
constexpr float g_GCgrowththresh = 2.0f;
constexpr float g_GCefficiencythresh = 4.0f;
constexpr float g_GCefficiencythreshscale = 0.5f;
constexpr float g_GCefficiencyupscale = 1.1f;
constexpr float g_GCtimescalethresh = 2.0f;

// Adaptive work minimum.
extern float g_GCminrefstotest;
extern int g_GClastnumslotobjects;

// Schedule state.
extern int g_GenToCollect;
extern int g_LastGenCollected;
extern int g_GCframe;
extern bool g_fDidGC;
extern bool g_fForceSingleGC;
extern bool g_fDoGC;
// The collector frees script objects (on by default); loading roots the global object and starts
// the collector thread only while it is set.
extern bool g_fGarbageCollection;

// Queues, at the start of every collection, the objects that values held outside the heap refer
// to (the data structures hold values by handle, on a higher floor); bitmap and bitCount are the
// mark bitmap and the slot table's size. Installed at start-up; returns the marker it replaced.
using GCOutsideRootMarker = void (*)(uint32_t* bitmap, int bitCount);
GCOutsideRootMarker GC_SetOutsideRootMarker(GCOutsideRootMarker marker);

// One collection step: gen -1 continues or follows the schedule; 0 to 4 collects generations 0 to
// gen completely now.
void DoGenerationalGC(int gen);
// Starts or continues the collection of generations 0 to gen; complete: no time slicing, and
// waiting for the collector thread instead of yielding.
void MarkAndSweepGen(int gen, int number, bool complete);

// Finishes the sweep and the compaction of a collection whose marking is complete (g_GCstate 2
// or 3) and updates the schedule as a completed collection does; nothing otherwise.
void GCCompletePendingSweep();

// Live objects per generation, counted over the slot table.
void GCCountObjectsInGenerations(int counts[5]);
