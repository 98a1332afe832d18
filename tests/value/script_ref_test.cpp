// Method objects (their fields, compiled-function methods with statics and constructor flag,
// copies made by clone) and weak references (reading "ref" while the target lives and after it
// is freed, retargeting, freeing either side first).
#include <gtest/gtest.h>

#include <vector>
#include "platform/memory_manager.h"
#include "script/compiled.h"
#include "script/script.h"
#include "script/script_statics.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/gc_generation.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/struct_builtins.h"
#include "value/struct_property.h"
#include "value/variable_names.h"
#include "value/vx_rvalue.h"
#include "value/weak_ref.h"

namespace {

// Each returns its result untouched; only the function address matters, as the key VXSetScriptRef
// stores and looks up.
VXRValue& CompiledA(CInstance*, CInstance*, VXRValue& result, int, VXRValue**) { return result; }
VXRValue& CompiledB(CInstance*, CInstance*, VXRValue& result, int, VXRValue**) { return result; }
VXRValue& CompiledNoScript(CInstance*, CInstance*, VXRValue& result, int, VXRValue**) { return result; }

// Records for the two scripts; the ScriptTable constructor fills in their function pointers.
SCompiledFunction g_functionA{"gml_Script_alpha", {}, nullptr};
SCompiledFunction g_functionB{"gml_Script_beta", {}, nullptr};

// A script table of two scripts bound to CompiledA (a constructor) and CompiledB; emptied, with
// the statics the tests made, at the end.
class ScriptTable {
public:
    ScriptTable()
    {
        g_functionA.pFunc.script = CompiledA;
        g_functionB.pFunc.script = CompiledB;
        // The array comes from MemoryManager, and the destructor hands the whole table to
        // Script_Free.
        Script_Main_items = static_cast<CScript**>(MemoryManager::Alloc(sizeof(CScript*) * 2, __FILE__, __LINE__, true));
        Script_Main_number = 2;
        Script_Main_items[0] = new CScript("gml_Script_alpha");
        Script_Main_items[0]->m_pFunction = &g_functionA;
        // The top bit of the index marks alpha as a constructor; beta's index 4 lacks it, so
        // methods of CompiledB get no OBJECT_FLAG_CONSTRUCTOR.
        Script_Main_items[0]->m_index = 0x80000000u | 3;
        Script_Main_items[1] = new CScript("gml_Script_beta");
        Script_Main_items[1]->m_pFunction = &g_functionB;
        Script_Main_items[1]->m_index = 4;
    }
    ~ScriptTable()
    {
        for (int i = 0; i < Script_Main_number; ++i) {
            // Statics that VXSetScriptRef stored in a record are freed here, before Script_Free
            // drops the records.
            if (VXObjectBase* statics = Script_Main_items[i]->m_pStatic) VXObjectBase::Free(statics, false);
        }
        Script_Free();
    }
};

// Frees the objects a test made, at its end: no collector runs in tests.
class Made {
public:
    // After freeing the registered objects, resets every collector generation and the new-object
    // generation, so the next test starts with no roots left from this one.
    ~Made()
    {
        for (VXObjectBase* obj : m_objects) VXObjectBase::Free(obj, false);
        for (CGCGeneration& g : g_GCGens) g.Reset();
        g_NewObjGCgen = 0;
    }
    // Registers an object to be freed at scope end and returns it, so an allocation can be wrapped
    // inline; each object is registered once.
    template <typename T> T* operator()(T* obj)
    {
        m_objects.push_back(obj);
        return obj;
    }

private:
    std::vector<VXObjectBase*> m_objects;
};

CScriptRef* NewMethod(Made& made)
{
    RValue v;
    SetUndefined(&v);
    // With no arguments, VXSetScriptRef writes a new unbound method into v; the cast holds because
    // its kind is OBJECT_KIND_SCRIPTREF.
    VXSetScriptRef(&v);
    return made(static_cast<CScriptRef*>(v.pObj));
}

VXObjectBase* NewStruct(Made& made)
{
    // Plain structs serve as bound selves, statics and weak-reference targets.
    return made(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
}

// The cell of "ref" (the property object) of a weak reference.
RValue* RefCell(VXObjectBase* weak)
{
    const int id = Code_Variable_Find_Slot_From_Name(weak, "ref");
    // A negative slot id means the object has no 'ref' variable, and the caller gets null.
    return id < 0 ? nullptr : weak->InternalReadVXVar(id);
}

// What reading "ref" gives, as a script read of the variable does.
RValue ReadRef(CWeakRef* weak)
{
    RValue out;
    SetUndefined(&out);
    // Passing the property object's cell with ARRAY_INDEX_NO_INDEX runs the property getter, so
    // the result is the target or undefined, never the property object itself.
    GET_RValue(&out, RefCell(weak), weak, ARRAY_INDEX_NO_INDEX);
    return out;
}

// A weak reference made as the weak-reference built-in makes one; its "ref" property object is
// freed with it.
CWeakRef* NewWeakRef(Made& made, VXObjectBase* target)
{
    auto* weak = new CWeakRef();
    made(weak);
    // The constructor already made the 'ref' property object; registering it as well means it is
    // freed too.
    made(RefCell(weak)->pObj);
    if (target != nullptr) {
        // SetReference alone does not put the weak reference on the target's list, as the
        // retargeting test shows; AddWeakReference does.
        weak->SetReference(target);
        target->AddWeakReference(weak);
    }
    return weak;
}

bool Lists(VXObjectBase* target, CWeakRef* weak)
{
    for (uint32_t i = 0; i < target->m_numWeakRefs; ++i) {
        if (target->m_pWeakRefs[i] == weak) return true;
    }
    return false;
}

}  // namespace

// ---- Method objects ----

TEST(ScriptRef, ANewMethodHasNoFunctionAndUnsetValues)
{
    Made made;
    CScriptRef* m = NewMethod(made);
    EXPECT_EQ(m->m_kind, OBJECT_KIND_SCRIPTREF);
    EXPECT_EQ(m->m_prototype, GetMethodPrototype());
    // A new method takes a collector slot, so its index is non-negative.
    EXPECT_GE(m->m_slot, 0);
    EXPECT_EQ(m->m_callScript, nullptr);
    EXPECT_EQ(m->m_callCpp, nullptr);
    EXPECT_EQ(m->m_callVXC, nullptr);
    EXPECT_EQ(m->m_pStaticObject, nullptr);
    EXPECT_EQ(m->m_hasInstance, nullptr);
    EXPECT_EQ(m->m_construct, nullptr);
    EXPECT_EQ(m->m_tag, nullptr);
    EXPECT_EQ(m->m_class, nullptr) << "only the method built-in and function objects name the class";
    // Scope and bound self start unset with flags 0, not undefined.
    for (const RValue* v : {&m->m_scope, &m->m_boundThis}) {
        EXPECT_EQ(v->kind, static_cast<uint32_t>(VALUE_UNSET));
        EXPECT_EQ(v->flags, 0u);
    }
    EXPECT_EQ(m->m_flags & OBJECT_FLAG_CONSTRUCTOR, 0u);
}

TEST(ScriptRef, CompiledFunctionWithoutScriptRecordIsAPlainUnboundMethod)
{
    Made made;
    RValue v;
    SetUndefined(&v);
    // There is no script record for this function, so there are no statics to return.
    EXPECT_EQ(VXSetScriptRef(&v, CompiledNoScript, nullptr), nullptr);
    auto* m = made(static_cast<CScriptRef*>(v.pObj));
    EXPECT_EQ(v.kind, static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(m->m_callVXC, CompiledNoScript);
    EXPECT_EQ(m->m_boundThis.kind, static_cast<uint32_t>(VALUE_UNSET));
    EXPECT_EQ(m->m_pStaticObject, nullptr);
    EXPECT_EQ(m->m_flags & OBJECT_FLAG_CONSTRUCTOR, 0u);
}

TEST(ScriptRef, BoundSelfIsHeldAndRegisteredUnderTheMethod)
{
    Made made;
    VXObjectBase* self = NewStruct(made);
    // The method is allocated while new objects go to generation 3, after the self was made at 0;
    // resetting to 0 keeps later allocations at the default.
    g_NewObjGCgen = 3;
    RValue v;
    SetUndefined(&v);
    VXSetScriptRef(&v, CompiledNoScript, self);
    g_NewObjGCgen = 0;
    auto* m = made(static_cast<CScriptRef*>(v.pObj));
    EXPECT_EQ(m->m_boundThis.kind, static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(m->m_boundThis.pObj, self);
    // The write barrier ran with the (older) method as parent: the self is a root of the younger
    // generations.
    EXPECT_TRUE(g_GCGens[0].HasRoot(self));
}

TEST(ScriptRef, ScriptRecordGivesStaticsAndTheConstructorFlag)
{
    ScriptTable table;
    Made made;
    RValue a;
    SetUndefined(&a);
    // The first method of CompiledA makes the script's statics, keeps them in its record and
    // returns them.
    VXObjectBase* statics = VXSetScriptRef(&a, CompiledA, nullptr);
    auto* ma = made(static_cast<CScriptRef*>(a.pObj));
    ASSERT_NE(statics, nullptr);
    EXPECT_EQ(Script_Main_items[0]->m_pStatic, statics) << "stored in the script record";
    EXPECT_STREQ(statics->m_class, "gml_Script_alpha");
    EXPECT_EQ(ma->m_pStaticObject, statics);
    EXPECT_NE(ma->m_flags & OBJECT_FLAG_CONSTRUCTOR, 0u);

    // A second method of the same function shares the statics; a script without the top flag bit
    // is no constructor.
    RValue again;
    SetUndefined(&again);
    // A second method of the same function gets the same statics back, not a new object.
    EXPECT_EQ(VXSetScriptRef(&again, CompiledA, nullptr), statics);
    made(again.pObj);
    RValue b;
    SetUndefined(&b);
    VXObjectBase* staticsB = VXSetScriptRef(&b, CompiledB, nullptr);
    auto* mb = made(static_cast<CScriptRef*>(b.pObj));
    EXPECT_NE(staticsB, statics);
    EXPECT_EQ(mb->m_flags & OBJECT_FLAG_CONSTRUCTOR, 0u);
}

TEST(ScriptRef, CloneRebindsACopyOfAMethodBoundToTheSource)
{
    Made made;
    VXObjectBase* source = NewStruct(made);
    RValue v;
    SetUndefined(&v);
    VXSetScriptRef(&v, CompiledNoScript, source);
    auto* m = made(static_cast<CScriptRef*>(v.pObj));
    // Each field the clone should carry gets a distinct value, and the constructor flag is set to
    // show that the clone drops it.
    m->m_class = "method";
    m->m_tag = "sc_move";
    m->m_callCpp = F_QSL_Method_toString;
    m->m_hasInstance = HasInstance;
    m->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    VXObjectBase* statics = NewStruct(made);
    m->m_pStaticObject = statics;
    // Storing the method as member 'act' lets the clone of the struct reach it.
    source->Add("act", v, 7);

    RValue src = testsupport::RawObject(source);
    VXRValue copy(0.0);
    // Cloning the struct turns the method bound to the source into a new method bound to the
    // clone, with its other fields copied.
    Variable_Clone(copy, nullptr, nullptr, &src, 1);
    ASSERT_EQ(copy.kind, static_cast<uint32_t>(VALUE_OBJECT));
    VXObjectBase* clone = made(copy.pObj);
    const int id = Code_Variable_Find_Slot_From_Name(clone, "act");
    RValue* cell = clone->InternalReadVXVar(id);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->kind, static_cast<uint32_t>(VALUE_OBJECT));
    auto* c = made(static_cast<CScriptRef*>(cell->pObj));
    ASSERT_NE(c, m);
    EXPECT_EQ(c->m_boundThis.pObj, clone);
    EXPECT_STREQ(c->m_class, "method");
    EXPECT_EQ(c->m_callVXC, CompiledNoScript);
    EXPECT_EQ(c->m_callCpp, F_QSL_Method_toString);
    EXPECT_EQ(c->m_hasInstance, HasInstance);
    // The statics object is shared by both methods, not copied.
    EXPECT_EQ(c->m_pStaticObject, statics);
    EXPECT_STREQ(c->m_tag, "sc_move");
    EXPECT_EQ(c->m_flags & OBJECT_FLAG_CONSTRUCTOR, 0u) << "the constructor flag is not copied";
}

// ---- Weak references ----

TEST(WeakRef, IsAGenericStructWithARefProperty)
{
    Made made;
    CWeakRef* weak = NewWeakRef(made, nullptr);
    EXPECT_EQ(weak->m_kind, OBJECT_KIND_WEAKREF);
    EXPECT_STREQ(weak->m_class, "WeakRef");
    EXPECT_TRUE(weak->IsExtensible());
    EXPECT_EQ(weak->m_prototype, g_pQSLPrototype);
    EXPECT_EQ(weak->m_getOwnProperty, JS_DefaultGetOwnProperty);
    EXPECT_EQ(weak->m_pWeakRef, nullptr);
    RValue* ref = RefCell(weak);
    ASSERT_NE(ref, nullptr);
    ASSERT_EQ(ref->kind, static_cast<uint32_t>(VALUE_OBJECT));
    // 'ref' holds a property object with flags 0, not a stored value; with no target, reading it
    // gives undefined.
    EXPECT_EQ(ref->pObj->m_kind, OBJECT_KIND_PROPERTY);
    EXPECT_EQ(ref->flags, 0u);
    RValue none = ReadRef(weak);
    EXPECT_EQ(none.kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST(WeakRef, ReadsTheTargetWhileItLivesAndUndefinedOnceItIsFreed)
{
    Made made;
    // Not registered with made: the test frees the target itself partway through.
    auto* target = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    CWeakRef* weak = NewWeakRef(made, target);
    CWeakRef* other = NewWeakRef(made, target);
    RValue alive = ReadRef(weak);
    ASSERT_EQ(alive.kind, static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(alive.pObj, target);
    EXPECT_EQ(alive.flags, 0u);
    EXPECT_TRUE(Lists(target, weak));

    // Freeing the target clears the pointer of every weak reference on its list, so both now read
    // undefined.
    VXObjectBase::Free(target, false);
    EXPECT_EQ(weak->m_pWeakRef, nullptr);
    EXPECT_EQ(other->m_pWeakRef, nullptr);
    EXPECT_EQ(ReadRef(weak).kind, static_cast<uint32_t>(VALUE_UNDEFINED));
    EXPECT_EQ(ReadRef(other).kind, static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST(WeakRef, RetargetingLeavesTheFirstListAndJoinsTheSecondOnlyWhenAdded)
{
    Made made;
    VXObjectBase* first = NewStruct(made);
    VXObjectBase* second = NewStruct(made);
    CWeakRef* keep = NewWeakRef(made, first);
    CWeakRef* weak = NewWeakRef(made, first);
    // Retargeting takes weak off first's list while keep stays there, and does not add weak to
    // second's list.
    weak->SetReference(second);
    EXPECT_FALSE(Lists(first, weak));
    EXPECT_TRUE(Lists(first, keep)) << "the other entry stays";
    EXPECT_FALSE(Lists(second, weak));
    EXPECT_EQ(ReadRef(weak).pObj, second);
    second->AddWeakReference(weak);
    EXPECT_TRUE(Lists(second, weak));
    weak->SetReference(second);  // the same target: nothing changes
    EXPECT_TRUE(Lists(second, weak));
}

TEST(WeakRef, FreeingTheWeakReferenceFirstTakesItOffTheTargetsList)
{
    Made made;
    VXObjectBase* target = NewStruct(made);
    // Made by hand, outside made, so the test frees weak and its property object itself, before
    // the target.
    auto* weak = new CWeakRef();
    VXObjectBase* property = RefCell(weak)->pObj;
    weak->SetReference(target);
    target->AddWeakReference(weak);
    CWeakRef* stays = NewWeakRef(made, target);
    VXObjectBase::Free(weak, false);
    VXObjectBase::Free(property, false);
    ASSERT_EQ(target->m_numWeakRefs, 1u);
    EXPECT_EQ(target->m_pWeakRefs[0], stays);
}

TEST(WeakRef, ReadingRefWithAnIndexIsAnError)
{
    Made made;
    CWeakRef* weak = NewWeakRef(made, nullptr);
    // One integer argument, 2, is given to the getter as an index.
    VXRValue index(static_cast<int64_t>(2));
    VXRValue* args[1] = {&index};
    VXRValue result;
    // Any index on 'ref' raises this script error; ErrorOf returns its message.
    EXPECT_EQ(testsupport::ErrorOf([&] { WeakRef_prop_GetRef(reinterpret_cast<CInstance*>(weak), nullptr, result, 1, args); }),
              "trying to index a property which is not an array");
}

TEST(WeakRef, TheConstructorBuiltinMakesAWeakRefStruct)
{
    Made made;
    RValue v;
    SetUndefined(&v);
    // With no arguments the built-in writes a new WeakRef struct into v; it and its property
    // object are both registered for freeing.
    JS_WeakRefObjectConstructor(v, nullptr, nullptr, 0, nullptr);
    ASSERT_EQ(v.kind, static_cast<uint32_t>(VALUE_OBJECT));
    made(v.pObj);
    EXPECT_STREQ(v.pObj->m_class, "WeakRef");
    EXPECT_EQ(v.pObj->m_prototype, g_pQSLPrototype);
    RValue* ref = RefCell(v.pObj);
    ASSERT_NE(ref, nullptr);
    made(ref->pObj);
    EXPECT_EQ(ref->pObj->m_kind, OBJECT_KIND_PROPERTY);
}
