// The collector thread: frees what a sweep handed over, while reference counts and the value
// pool stay with the main thread, which takes the results back at its next safe point. Also the
// whole-heap routines of game end and quit.
#pragma once

#include <atomic>
#include <cstdint>

class CThread;
class VXObjectBase;

extern CThread* g_pGCThread;
// Raised by the main thread when it hands work over, by the thread when it has finished it;
// work is pending while clean < build.
extern std::atomic<int> g_ObjectGCbuildframe;
extern std::atomic<int> g_ObjectGCcleanframe;
// The hand-off list: objects without a slot whose PreFree already ran.
extern VXObjectBase** g_pObjectsToGC;
extern int g_ObjectsToGCSize;
extern int g_ObjectsToGCCapacity;
extern int g_ObjectsToGCSizeSnapshot;
// Microseconds of the thread's last pass; 0 after a sweep that handed nothing over.
extern std::atomic<int> g_GCThreadExecutionTime;
// Threading mode: current and requested (applied at the next sweep).
extern bool g_UseMultithreadedGC;
extern bool g_TargetMultithreadedGC;

void StartGCThread();
// Lets the thread finish its pending work, stops and joins it, then takes back and frees what it
// left (the arrays waiting for its next pass).
void EndGCThread();
// Hands the list over when it is not empty; returns its size.
int KickOffGCThread();
bool IsGCThreadDone();
void WaitForGCThread();
void AddObjectToGCFreeList(VXObjectBase* obj);
// The main thread's half of deferred freeing; only while no work is pending.
void ResetObjectGCList();
// The current mode takes the requested one. The multithreaded mode needs a running thread:
// without one the sweep frees at once.
void ApplyGCThreadingMode();

void DoFullGC();
void ResetGC();
void FreeAllObjects();
