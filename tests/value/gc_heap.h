// A loaded-game heap for collector tests: the global object in generation 4 as a root, the
// global container in its "ObjectContainer", and helpers that link objects the way compiled code
// does (through the context stack and the value copy).
#pragma once

#include <gtest/gtest.h>

#include "runner/run_state.h"
#include "script/globals.h"
#include "value/variable_names.h"
#include "support/script_error.h"
#include <string>
#include "value/array.h"
#include "value/ref_string.h"
#include "value/gc.h"
#include "value/gc_collect.h"
#include "value/gc_containers.h"
#include "value/gc_generation.h"
#include "value/gc_thread.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/slot_table.h"
#include "value/struct_builtins.h"
#include "value/weak_ref.h"

namespace gctest {

inline RValue ObjectValue(VXObjectBase* obj)
{
    RValue v;
    v.pObj = obj;
    v.flags = 0;
    v.kind = obj != nullptr ? VALUE_OBJECT : VALUE_UNDEFINED;
    return v;
}

inline RValue Real(double d)
{
    RValue v;
    v.val = d;
    v.flags = 0;
    v.kind = VALUE_REAL;
    return v;
}

// Writes v into parent's variable id as compiled code does: the parent on the context stack,
// then the value copy (which releases the old value and runs the write barrier).
inline void SetVar(VXObjectBase* parent, int id, const RValue& v)
{
    PushContextStack(parent);
    COPY_RValue(ObjectVarCell(parent, id), &v);
    PopContextStack(1);
}

inline void SetElement(RefDynamicArrayOfRValue* array, int index, const RValue& v)
{
    if (index >= array->length) Array_SetLength(array, index + 1);
    PushContextStack(array);
    COPY_RValue(&array->m_Array[index], &v);
    PopContextStack(1);
}

inline VXObjectBase* NewStructObj()
{
    return VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
}

// A new array held by no value yet: its count is 0, like one that every value released.
inline RefDynamicArrayOfRValue* NewArrayObj()
{
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    Array_DecRef(a);
    return a;
}

inline RValue ArrayValue(RefDynamicArrayOfRValue* a)
{
    RValue v;
    v.pArray = a;
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    return v;
}

// A method object calling fn, bound to self when given.
inline CScriptRef* NewMethod(JSNativeFunction fn, VXObjectBase* self = nullptr)
{
    RValue v;
    SetUndefined(&v);
    VXSetScriptRef(&v);
    auto* m = static_cast<CScriptRef*>(v.pObj);
    m->m_callCpp = fn;
    if (self != nullptr) {
        m->m_boundThis = ObjectValue(self);
        DeterminePotentialRoot(m, self);
    }
    return m;
}

// A weak reference to target.
inline CWeakRef* NewWeakRef(VXObjectBase* target)
{
    auto* w = new CWeakRef();
    w->m_pWeakRef = target;
    target->AddWeakReference(w);
    return w;
}

inline bool Alive(VXObjectBase* obj)
{
    return obj->m_slot >= 0 && g_slotObjects.Get(obj->m_slot) == obj;
}

class Heap : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Prototypes that earlier tests of the process made: resets of the collector since have
        // hidden them from it, and the shutdown below forgets them, so they would leak. They go
        // now; the heap makes its own.
        testsupport::FreePrototype(g_pVXQSLMethodPrototype);
        testsupport::FreePrototype(g_VXJSStandardBuiltInObjectPrototype);
        testsupport::FreePrototype(g_pQSLPrototype);
        // Where the slot table is then empty, the order in which earlier tests released its slots
        // would still decide where this heap's objects go (and which dead object a collection
        // frees last): it starts as the process's first heap found it. (Other suites' fixtures
        // may keep objects of their own for the whole process; their slots stay as they are.)
        if (g_slotObjects.m_used == 0) {
            g_slotObjects.m_freeDepth = 0;
            g_slotObjects.m_hint = 0;
        }
        testsupport::ScriptErrorsThrow();
        Run_Running = true;
        g_fDoGC = true;
        g_GC_opt_targetframeexectime = 100;
        g_TargetMultithreadedGC = true;
        ResetGC();
        // The adaptive work minimum as at start: an earlier test's heap would raise every step's.
        g_GCminrefstotest = 0.0f;
        g_GClastnumslotobjects = -1;
        g_NewObjGCgen = 4;
        global = NewStructObj();
        g_pGlobal = global;
        g_GCGens[4].AddRoot(global);
        container = new GCObjectContainer();
        g_pGCObjectContainer = container;
        global->Add("ObjectContainer", container);
        // The method prototype lives for the whole game, as loading registers it.
        AddGlobalObject(GetMethodPrototype());
        // So is the standard struct prototype that weak references take.
        (void)new CWeakRef();
        if (g_VXJSStandardBuiltInObjectPrototype != nullptr) AddGlobalObject(g_VXJSStandardBuiltInObjectPrototype);
        g_NewObjGCgen = 0;
    }

    void TearDown() override { Shutdown(); }

    // Quit: the objects go, then a full collection frees everything, the thread is joined.
    void Shutdown()
    {
        if (shutDown) return;
        shutDown = true;
        FreeAllObjects();
        DoFullGC();
        EndGCThread();
        ResetGC();
        VXObjectBase::FreeAll();
        Run_Running = false;
        g_fDoGC = true;
        g_GC_opt_targetframeexectime = 100;
        g_TargetMultithreadedGC = true;
        g_UseMultithreadedGC = true;
    }

    // Runs steps until no collection is in progress; returns the number of steps.
    static int Frames(int limit = 1000000)
    {
        int n = 0;
        do {
            DoGenerationalGC(-1);
            ++n;
        } while (g_GCstate != 0 && n < limit);
        return n;
    }

    VXObjectBase* global = nullptr;
    GCObjectContainer* container = nullptr;
    bool shutDown = false;
};

}  // namespace gctest
