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
// When the thread has finished its work: takes back what it freed and hands over the objects
// swept since (a sweep step's dead go over at once, not at the end of the sweep). Returns the
// number handed over; 0 while the thread is busy.
int GCHandOff();
// Waits for the thread and takes back everything swept so far, freed.
void FlushGCHandOff();
// A multithreaded sweep begins (everything swept before is taken back): the arrays the thread
// freed so far may be deleted at its next pass.
void GCSweepBegins();
// Nothing swept waits to be handed over or taken back.
bool GCHandOffEmpty();
bool IsGCThreadDone();
void WaitForGCThread();
void AddObjectToGCFreeList(VXObjectBase* obj);
// The main thread's half of deferred freeing; only while no work is pending. Objects swept after
// the last hand-off stay listed for the next one.
void ResetObjectGCList();
// The current mode takes the requested one. The multithreaded mode needs a running thread:
// without one the sweep frees at once.
void ApplyGCThreadingMode();

void DoFullGC();
void ResetGC();
void FreeAllObjects();
