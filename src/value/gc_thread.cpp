#include "value/gc_thread.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include "platform/console.h"
#include "platform/memory_manager.h"
#include "platform/mutex.h"
#include "platform/thread.h"
#include "platform/timing.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/gc_collect.h"
#include "value/gc_containers.h"
#include "value/gc_generation.h"
#include "value/global_scope.h"
#include "value/grow_array.h"
#include "value/object_base.h"
#include "value/struct_builtins.h"
#include "value/value_pool.h"

CThread* g_pGCThread = nullptr;
std::atomic<int> g_ObjectGCbuildframe{0};
std::atomic<int> g_ObjectGCcleanframe{0};
VXObjectBase** g_pObjectsToGC = nullptr;
int g_ObjectsToGCSize = 0;
int g_ObjectsToGCCapacity = 0;
int g_ObjectsToGCSizeSnapshot = 0;
std::atomic<int> g_GCThreadExecutionTime{0};
bool g_UseMultithreadedGC = true;
bool g_TargetMultithreadedGC = true;

namespace {

constexpr double g_GCThreadFuncWaitMargin = 0.7;
constexpr double g_GCThreadFuncWaitBlend = 0.02;

bool Pending()
{
    return g_ObjectGCcleanframe.load(std::memory_order_acquire) < g_ObjectGCbuildframe.load(std::memory_order_acquire);
}

// The hand-off list is with the thread from the hand-off until the take-back; the objects swept
// meanwhile wait in a second list and go over at the next hand-off, so that every sweep step's
// dead come back for reuse a frame or two later instead of after the whole sweep.
bool s_handedOver = false;
VXObjectBase** s_pWaiting = nullptr;
int s_waitingSize = 0;
int s_waitingCapacity = 0;

// Wakes the thread as soon as work is handed over: the pacing sleep is for idle frames.
std::mutex s_wakeMutex;
std::condition_variable s_wake;

void SleepUnlessHandedWork(int64_t micros)
{
    std::unique_lock<std::mutex> lock(s_wakeMutex);
    s_wake.wait_for(lock, std::chrono::microseconds(micros), [] { return Pending(); });
}

// The leading entries of the arrays-to-delete list that no dead object's decrement can still
// point into: those listed before the sweep now handing objects over began. A sweep hands its dead
// over in several batches, and a dead struct of a later batch may hold a dead array of an earlier
// one. Written by the main thread while the thread is idle; published by the build counter.
int s_deletableArrays = 0;

// Deletes the arrays whose elements the main thread has finished with.
void DeleteArraysToFree(int count)
{
    GCContext& ctx = g_GCContext;
    for (int i = count - 1; i >= 0; --i) {
        RefDynamicArrayOfRValue* array = ctx.m_pArraysToFree[i];
        if (array == nullptr) {
            dbg_csol->Output("NULL array found in free list\n");
            VXAssertFailed("pArray != NULL", __FILE__, __LINE__);
        }
        delete array;
    }
    const int left = ctx.m_numArraysToFree - count;
    if (left > 0) std::memmove(ctx.m_pArraysToFree, ctx.m_pArraysToFree + count, sizeof(*ctx.m_pArraysToFree) * static_cast<size_t>(left));
    ctx.m_numArraysToFree = left;
    s_deletableArrays = 0;
}

intptr_t GCThreadFunc(CThread* thread)
{
    if (thread->IsStopRequested()) return 0;
    bool havePrev = false;
    int64_t prev = 0;
    bool haveDeadline = false;
    int64_t deadline = 0;
    bool haveWait = false;
    double wait = 0.0;
    for (;;) {
        const int64_t now = Timing_Time();
        const bool pending = Pending();
        if (havePrev) {
            int fps = static_cast<int>(g_GameTimer.GetFPS());
            if (fps < 2) fps = 1;
            const int64_t frame = 1000000 / fps;
            int64_t span = pending ? now - prev : frame;
            span = std::min<int64_t>({span, frame, 40000});
            deadline = now + span;
            haveDeadline = true;
        }
        if (pending) {
            DeleteArraysToFree(s_deletableArrays);
            const int count = g_ObjectsToGCSizeSnapshot;
            for (int i = 0; i < count; ++i) VXObjectBase::ThreadFree(g_pObjectsToGC[i], false, &g_GCContext);
            g_ObjectGCcleanframe.fetch_add(1, std::memory_order_release);
        }
        if (haveDeadline) {
            const int64_t clock = Timing_Time();
            g_GCThreadExecutionTime.store(static_cast<int>(clock - now), std::memory_order_relaxed);
            if (!haveWait) {
                wait = 0.0;
                haveWait = true;
            } else {
                const double remaining = static_cast<double>(deadline - clock);
                if (wait > g_GCThreadFuncWaitMargin * remaining) {
                    wait = g_GCThreadFuncWaitMargin * remaining;
                } else {
                    wait = wait + g_GCThreadFuncWaitBlend * (remaining - wait);
                }
                wait = std::max(wait, 0.0);
            }
            SleepUnlessHandedWork(static_cast<int64_t>(wait));
        }
        if (thread->IsStopRequested()) return 0;
        prev = now;
        havePrev = true;
    }
}

}  // namespace

void StartGCThread()
{
    if (g_pGCThread != nullptr) return;
    auto* thread = new CThread();
    thread->m_pTermMutex = CreateSystemMutex("TermMutex");
    g_pGCThread = thread;
    if (!thread->Start(GCThreadFunc, nullptr, "GC Thread", 1)) {
        // No thread: the sweep frees at once.
        thread->m_pTermMutex->~Mutex();
        std::free(thread->m_pTermMutex);
        delete thread;
        g_pGCThread = nullptr;
    }
}

void EndGCThread()
{
    if (g_pGCThread == nullptr) return;
    GCCompletePendingSweep();
    FlushGCHandOff();
    CThread* thread = g_pGCThread;
    {
        // Under the wake mutex, so that the stop cannot fall between the thread's look at the
        // flag and its sleep.
        std::lock_guard<std::mutex> lock(s_wakeMutex);
        thread->SetStopRequested(true);
    }
    s_wake.notify_all();
    thread->WaitForExit();
    thread->m_pTermMutex->~Mutex();
    std::free(thread->m_pTermMutex);
    delete thread;
    g_pGCThread = nullptr;
    ResetObjectGCList();
    DeleteArraysToFree(g_GCContext.m_numArraysToFree);
    g_UseMultithreadedGC = false;
}

int KickOffGCThread()
{
    const int size = g_ObjectsToGCSize;
    if (size > 0) {
        g_ObjectsToGCSizeSnapshot = size;
        s_handedOver = true;
        {
            std::lock_guard<std::mutex> lock(s_wakeMutex);
            g_ObjectGCbuildframe.fetch_add(1, std::memory_order_release);
        }
        s_wake.notify_one();
    } else {
        g_GCThreadExecutionTime.store(0, std::memory_order_relaxed);
    }
    return size;
}

int GCHandOff()
{
    if (!IsGCThreadDone()) return 0;
    if (s_handedOver) ResetObjectGCList();
    if (s_waitingSize > 0) {
        for (int i = 0; i < s_waitingSize; ++i)
            AppendGrowing(g_pObjectsToGC, g_ObjectsToGCSize, g_ObjectsToGCCapacity, s_pWaiting[i]);
        s_waitingSize = 0;
    }
    return g_ObjectsToGCSize > 0 ? KickOffGCThread() : 0;
}

void GCSweepBegins()
{
    // Every earlier sweep's dead have been handed over and taken back.
    s_deletableArrays = g_GCContext.m_numArraysToFree;
}

void FlushGCHandOff()
{
    WaitForGCThread();
    if (GCHandOff() > 0) WaitForGCThread();
    ResetObjectGCList();
}

bool GCHandOffEmpty()
{
    return !s_handedOver && g_ObjectsToGCSize == 0 && s_waitingSize == 0;
}

bool IsGCThreadDone()
{
    return !Pending();
}

void WaitForGCThread()
{
    while (Pending()) {}
}

void AddObjectToGCFreeList(VXObjectBase* obj)
{
    if (obj == nullptr) return;
    if (s_handedOver) {
        AppendGrowing(s_pWaiting, s_waitingSize, s_waitingCapacity, obj);
    } else {
        AppendGrowing(g_pObjectsToGC, g_ObjectsToGCSize, g_ObjectsToGCCapacity, obj);
    }
}

void ResetObjectGCList()
{
    // 1.
    for (int kind = 0; kind < kNumObjectKinds; ++kind) {
        VXObjectBase* head = g_pObjectGCFreeList[kind];
        if (head == nullptr) continue;
        VXObjectBase* tail = g_pObjectGCFreeListTail[kind];
        VXObjectBase* mainHead = VXObjectBase::ms_pFreeList[kind];
        tail->m_pNextObject = mainHead;
        if (mainHead != nullptr) mainHead->m_pPrevObject = tail;
        VXObjectBase::ms_pFreeList[kind] = head;
        g_pObjectGCFreeList[kind] = nullptr;
        g_pObjectGCFreeListTail[kind] = nullptr;
    }
    TakeBackVariableMaps();
    // 2.
    GCContext& ctx = g_GCContext;
    for (int i = ctx.m_numDecRefs - 1; i >= 0; --i) {
        RValue* value = ctx.m_pDecRefs[i];
        switch (value->kind & KIND_MASK) {
        case VALUE_STRING:
            FREE_RValue(value);
            break;
        case VALUE_ARRAY:
            if (value->pArray != nullptr) Array_DecRef(value->pArray);
            break;
        default:
            dbg_csol->Output("Invalid rval found in decref list\n");
            VXAssertFailed("false", __FILE__, __LINE__);
        }
        SetUnset(value);
        if (ctx.m_pDecRefFreeCell[i] == 1) FreeRValue(value, &ctx);
    }
    // 3.
    if (ctx.m_pCellHead != nullptr) {
        *reinterpret_cast<RValue**>(ctx.m_pCellTail) = g_pRValueFreeList;
        g_pRValueFreeList = ctx.m_pCellHead;
    }
    // 4.
    ctx.m_pCellHead = nullptr;
    ctx.m_pCellTail = nullptr;
    ctx.m_numDecRefs = 0;
    // Objects swept since the last hand-off and not handed over yet stay for the next one.
    if (s_handedOver) g_ObjectsToGCSize = 0;
    s_handedOver = false;
}

void ApplyGCThreadingMode()
{
    g_UseMultithreadedGC = g_TargetMultithreadedGC && g_pGCThread != nullptr;
}

void DoFullGC()
{
    const bool enabled = g_fDoGC;
    g_fDoGC = true;
    DoGenerationalGC(4);
    if (g_UseMultithreadedGC && g_pGCThread != nullptr) FlushGCHandOff();
    g_fDoGC = enabled;
}

void ResetGC()
{
    GCCompletePendingSweep();
    if (g_UseMultithreadedGC && g_pGCThread != nullptr) FlushGCHandOff();
    g_GenToCollect = 0;
    g_GCframe = 0;
    for (CGCGeneration& g : g_GCGens) g.Reset();
}

void FreeAllObjects()
{
    GCCompletePendingSweep();
    if (g_UseMultithreadedGC && g_pGCThread != nullptr) FlushGCHandOff();
    RemoveGCRoot(g_pGlobal);
    // The container is a root only while collection was on at the load; otherwise a collection may
    // already have freed it, so it is looked up by address, never read.
    for (CGCGeneration& g : g_GCGens)
        if (g.HasRoot(g_pGCObjectContainer)) g.RemoveRoot(g_pGCObjectContainer);
    g_pGlobal = nullptr;
    g_pGCObjectContainer = nullptr;
    g_VXJSStandardBuiltInObjectPrototype = nullptr;
    JS_Standard_Builtin_Function_Prototype = nullptr;
    // The method and generic-object prototypes go with everything else: a game loaded after this
    // makes its own rather than reaching objects the next full collection frees.
    g_pVXQSLMethodPrototype = nullptr;
    g_pQSLPrototype = nullptr;
    g_pScopeHead = nullptr;
}
