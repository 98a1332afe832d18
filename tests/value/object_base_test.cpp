// Object base: variables by id, the prototype chain, property objects, the Add
// family, per-kind recycling, weak references, freeing and the value-cell pool.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "platform/hash_map.h"
#include "runner/run_state.h"
#include "platform/error_raise.h"
#include "script/builtin_variables.h"
#include "script/struct_readers.h"
#include "value/variable_names.h"
#include "support/script_error.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/gc_generation.h"
#include "value/js_array.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/slot_table.h"
#include "value/struct_property.h"
#include "value/value_pool.h"
#include "value/vx_rvalue.h"
#include "value/weak_ref.h"

namespace {

int Id(const char* name)
{
    // Finds or allocates the variable id for a name; nullptr means no particular object.
    return Code_Variable_FindAlloc_Slot_From_Name(nullptr, name);
}

VXObjectBase* NewStruct()
{
    // The usual test object: no preset variables, unset initial kind, no slot array.
    return VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
}

// Every test leaves the free lists, root maps, mark queue and scratch area as it found them.
class ObjectBase : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Empties the free lists, resets every generation, clears the queued flag on each queued
        // object before the queue count goes to zero, and resets the new-object generation and the
        // running flag.
        VXObjectBase::FreeAll();
        for (CGCGeneration& g : g_GCGens) g.Reset();
        for (int i = 0; i < g_numGCRefs; ++i) g_pGCRefs[i].obj->m_flags &= ~uint32_t(OBJECT_FLAG_QUEUED);
        g_numGCRefs = 0;
        g_NewObjGCgen = 0;
        Run_Running = false;
        // Getter temporaries came from the scratch area: give back every block it holds.
        g_nStringNurseryTargetSize = 0;
        NurseryReset();
    }
};

// A property getter: records what it was called with and answers 42 (or the owner's "ob_base"
// variable plus one when it has one).
VXObjectBase* g_getterSelf = nullptr;
int g_getterCalls = 0;
RValue g_getterArg;
// Counts the call, records self and the first argument when there is one, releases whatever result
// held, and always answers the real 42.
VXRValue& Getter42(CInstance* self, CInstance* /*other*/, VXRValue& result, int argc, VXRValue** args)
{
    ++g_getterCalls;
    g_getterSelf = reinterpret_cast<VXObjectBase*>(self);
    if (argc > 0) g_getterArg = *args[0];
    FREE_RValue(&result);
    result.val = 42.0;
    result.flags = 0;
    result.kind = VALUE_REAL;
    return result;
}

} // namespace

// ---- Kinds, flags, construction ----

TEST_F(ObjectBase, KindsAndFlagsHaveTheirNumbers)
{
    // Free lists are indexed by kind (ms_pFreeList[kind] in the recycling test), so these numbers
    // are also list indices.
    EXPECT_EQ(OBJECT_KIND_STRUCT, 0);
    EXPECT_EQ(OBJECT_KIND_INSTANCE, 1);
    EXPECT_EQ(OBJECT_KIND_ACCESSOR, 2);
    EXPECT_EQ(OBJECT_KIND_SCRIPTREF, 3);
    EXPECT_EQ(OBJECT_KIND_PROPERTY, 4);
    EXPECT_EQ(OBJECT_KIND_ARRAY, 5);
    EXPECT_EQ(OBJECT_KIND_WEAKREF, 6);
    EXPECT_EQ(OBJECT_KIND_CONTAINER, 7);
    EXPECT_EQ(OBJECT_KIND_SEQUENCE, 8);
    EXPECT_EQ(OBJECT_KIND_KEYFRAME, 15);
    EXPECT_EQ(OBJECT_KIND_TRACK_KEY, 16);
    EXPECT_EQ(OBJECT_KIND_TRACK_EVAL_NODE, 18);
    EXPECT_EQ(OBJECT_KIND_NINESLICE, 20);
    EXPECT_EQ(OBJECT_KIND_SKELETON_SKIN, 23);
    EXPECT_EQ(OBJECT_KIND_AUDIO_BUS, 26);
    EXPECT_EQ(OBJECT_KIND_ZIP_FILE, 28);
    EXPECT_EQ(OBJECT_KIND_MAX, 29);

    // Each flag is a single bit, so several can be set and cleared independently in m_flags.
    EXPECT_EQ(OBJECT_FLAG_EXTENSIBLE, 0x01u);
    EXPECT_EQ(OBJECT_FLAG_DISPOSED, 0x02u);
    EXPECT_EQ(OBJECT_FLAG_CONSTRUCTOR, 0x04u);
    EXPECT_EQ(OBJECT_FLAG_CLASSNAME_SET, 0x08u);
    EXPECT_EQ(OBJECT_FLAG_QUEUED, 0x10u);
    EXPECT_EQ(OBJECT_FLAG_ROOT, 0x20u);
}

TEST_F(ObjectBase, ConstructorSetsTheDefaultsAndTakesNoSlot)
{
    // A direct construction records 7 variables as both count and capacity but allocates no cells
    // and takes no slot (-1); only Alloc takes one.
    VXObjectBase obj(7, VALUE_UNDEFINED);
    EXPECT_EQ(obj.m_flags, 0x01u);
    EXPECT_EQ(obj.m_nvars, 7u);
    EXPECT_EQ(obj.m_capacity, 7u);
    EXPECT_EQ(obj.m_yyvars, nullptr);
    EXPECT_EQ(obj.m_yyvarsMap, nullptr);
    EXPECT_EQ(obj.m_rvalueInitType, uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(obj.m_slot, -1);
    EXPECT_EQ(obj.m_kind, OBJECT_KIND_STRUCT);
    EXPECT_EQ(obj.m_visited, 0u);
    EXPECT_EQ(obj.m_GCgen, 0);
    EXPECT_EQ(obj.m_GCcreationframe, VXObjectBase::ms_currentCounter);
    EXPECT_EQ(obj.m_prototype, nullptr);
    EXPECT_EQ(obj.m_class, nullptr);
    EXPECT_EQ(obj.m_pWeakRefs, nullptr);
    EXPECT_EQ(obj.m_numWeakRefs, 0u);
    EXPECT_TRUE(obj.IsExtensible());
}

TEST_F(ObjectBase, AllocTakesSlotGenerationCounterAndRange)
{
    // The generation is read at allocation time: the object gets 2, and its slot must fall inside
    // generation 2's low-to-high range.
    g_NewObjGCgen = 2;
    VXObjectBase* obj = VXObjectBase::Alloc(4, static_cast<int>(VALUE_UNSET), OBJECT_KIND_ACCESSOR, false);
    EXPECT_EQ(obj->m_kind, OBJECT_KIND_ACCESSOR);
    EXPECT_EQ(obj->m_nvars, 4u);
    EXPECT_EQ(obj->m_flags, 0x01u);
    EXPECT_EQ(obj->m_yyvars, nullptr);
    ASSERT_GE(obj->m_slot, 0);
    EXPECT_EQ(g_slotObjects.Get(obj->m_slot), obj);
    EXPECT_EQ(obj->m_GCgen, 2);
    EXPECT_EQ(obj->m_GCcreationframe, VXObjectBase::ms_currentCounter);
    EXPECT_LE(g_GCGens[2].m_rangeLow, obj->m_slot);
    EXPECT_GE(g_GCGens[2].m_rangeHigh, obj->m_slot);
    const int slot = obj->m_slot;
    // Accessor objects go onto their kind's free list rather than being deleted, so obj may still
    // be read after Free: its slot is released and its slot and generation fields are reset.
    VXObjectBase::Free(obj, false);
    EXPECT_EQ(g_slotObjects.Get(slot), nullptr);
    EXPECT_EQ(obj->m_slot, -1);
    EXPECT_EQ(obj->m_GCgen, 0);
}

TEST_F(ObjectBase, AllocWithSlotArraySetsEveryCellsKind)
{
    // With the slot array requested, all three cells exist at once, each of the initial kind.
    VXObjectBase* obj = VXObjectBase::Alloc(3, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, true);
    ASSERT_NE(obj->m_yyvars, nullptr);
    EXPECT_EQ(obj->m_capacity, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(obj->m_yyvars[i].kind, uint32_t(VALUE_UNSET));
    VXObjectBase::Free(obj, false);
    // Free releases the slot array and zeroes the count and capacity.
    EXPECT_EQ(obj->m_yyvars, nullptr);
    EXPECT_EQ(obj->m_nvars, 0u);
    EXPECT_EQ(obj->m_capacity, 0u);
}

// ---- Variables by id ----

TEST_F(ObjectBase, VariableIdsAreSharedAcrossObjectsAndStartAt100000)
{
    // User ids start at 100000, and the name table is indexed by id minus 100000.
    const int a = Id("ob_alpha");
    EXPECT_GE(a, 100000);
    EXPECT_EQ(Id("ob_alpha"), a);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "ob_alpha"), a);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Local_Name("ob_alpha"), a);
    // Find never allocates: asking twice for an unknown name gives -1 both times.
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "ob_never_seen_name"), -1);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "ob_never_seen_name"), -1);
    const int b = Id("ob_beta");
    EXPECT_NE(a, b);
    EXPECT_STREQ(g_VarNamesInstance.pArray[a - 100000], "ob_alpha");
    EXPECT_STREQ(g_VarNamesInstance.pArray[b - 100000], "ob_beta");
}

TEST_F(ObjectBase, VariablesByIdReadAndWriteTheOwnCell)
{
    VXObjectBase* obj = NewStruct();
    VXObjectBase* other = NewStruct();
    const int id = Id("ob_alpha");
    // The L form is for writing and creates the object's own cell if there is none.
    RValue* cell = obj->InternalGetVXVarRefL(id);
    ASSERT_NE(cell, nullptr);
    cell->val = 3.5;
    cell->kind = VALUE_REAL;
    // With an own cell, the plain, Get and Read forms all return that same cell.
    EXPECT_EQ(obj->InternalGetVXVarRef(id), cell);
    EXPECT_EQ(obj->InternalGetVXVar(id), cell);
    EXPECT_EQ(obj->InternalReadVXVar(id), cell);
    // The same id in another object is another cell.
    EXPECT_EQ(other->InternalReadVXVar(id), nullptr);
    RValue* otherCell = other->InternalGetVXVarRefL(id);
    EXPECT_NE(otherCell, cell);
    EXPECT_EQ(cell->val, 3.5);
    VXObjectBase::Free(obj, false);
    VXObjectBase::Free(other, false);
}

TEST_F(ObjectBase, ReadsFollowThePrototypeChainToThePrototypesOwnCell)
{
    VXObjectBase* grand = NewStruct();
    VXObjectBase* proto = NewStruct();   // no variable map at all: skipped
    VXObjectBase* obj = NewStruct();
    obj->m_prototype = proto;
    proto->m_prototype = grand;
    const int id = Id("ob_inherited");
    RValue* grandCell = grand->InternalGetVXVarRefL(id);
    grandCell->val = 9.0;
    grandCell->kind = VALUE_REAL;

    // The plain read form walks the prototype chain, passes over proto with no map, and returns
    // grand's cell itself, not a copy.
    EXPECT_EQ(obj->InternalGetVXVarRef(id), grandCell);
    EXPECT_EQ(proto->m_yyvarsMap, nullptr);
    // The object has no own cell yet; the chain is not searched by this form.
    EXPECT_EQ(obj->InternalReadVXVar(id), nullptr);

    // Writing creates a separate cell in the object itself.
    RValue* own = obj->InternalGetVXVarRefL(id);
    EXPECT_NE(own, grandCell);
    EXPECT_EQ(obj->InternalReadVXVar(id), own);
    own->val = 1.0;
    own->kind = VALUE_REAL;
    EXPECT_EQ(obj->InternalGetVXVarRef(id), own);
    EXPECT_EQ(grandCell->val, 9.0);

    VXObjectBase::Free(obj, false);
    VXObjectBase::Free(proto, false);
    VXObjectBase::Free(grand, false);
}

TEST_F(ObjectBase, ReadingAMissingIdCreatesAnOwnCellOfTheInitialKind)
{
    VXObjectBase* unsetKind = NewStruct();
    VXObjectBase* undefinedKind = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNDEFINED), OBJECT_KIND_STRUCT, false);
    VXObjectBase* proto = NewStruct();
    unsetKind->m_prototype = proto;
    // proto has a map, but not for the id asked for below, so the chain has nothing to offer.
    proto->InternalGetVXVarRefL(Id("ob_other_name"));
    const int id = Id("ob_missing");

    // With nothing on the chain, the plain read form creates an own cell of the object's initial
    // kind with a zero payload.
    RValue* cell = unsetKind->InternalGetVXVarRef(id);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->kind, uint32_t(VALUE_UNSET));
    EXPECT_EQ(cell->v64, 0);
    EXPECT_EQ(unsetKind->InternalReadVXVar(id), cell);
    // The prototype gains nothing from the lookup.
    EXPECT_EQ(proto->InternalReadVXVar(id), nullptr);

    // The same rule with undefined as initial kind; the L form uses it too and leaves 0 in the
    // payload.
    RValue* cell2 = undefinedKind->InternalGetVXVarRef(id);
    EXPECT_EQ(cell2->kind, uint32_t(VALUE_UNDEFINED));
    RValue* cell3 = undefinedKind->InternalGetVXVarRefL(Id("ob_missing_2"));
    EXPECT_EQ(cell3->kind, uint32_t(VALUE_UNDEFINED));
    EXPECT_EQ(cell3->val, 0.0);

    VXObjectBase::Free(unsetKind, false);
    VXObjectBase::Free(undefinedKind, false);
    VXObjectBase::Free(proto, false);
}

TEST_F(ObjectBase, FindValueFindOrAllocValueAndHasValue)
{
    VXObjectBase* obj = NewStruct();
    EXPECT_FALSE(obj->HasValue("ob_alpha"));  // no variable map
    EXPECT_EQ(obj->FindValue("ob_find_never_named"), nullptr);
    EXPECT_EQ(Code_Variable_Find_Slot_From_Name(nullptr, "ob_find_never_named"), -1);

    // Allocates both the name's id and an own cell, which starts unset.
    RValue* cell = obj->FindOrAllocValue("ob_hasvalue");
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(cell->kind, uint32_t(VALUE_UNSET));
    EXPECT_EQ(obj->FindValue("ob_hasvalue"), cell);
    // The cell exists but is unset.
    EXPECT_FALSE(obj->HasValue("ob_hasvalue"));
    EXPECT_FALSE(obj->HasValue("ob_find_never_named"));
    // Add stores a real, which makes HasValue true.
    obj->Add("ob_hasvalue", 1);
    EXPECT_TRUE(obj->HasValue("ob_hasvalue"));
    VXObjectBase::Free(obj, false);
}

// ---- Property objects ----

TEST_F(ObjectBase, PropertyObjectLayout)
{
    VXObjectBase* owner = NewStruct();
    // Owner, getter, no setter.
    VXObjectBase* p = CreateProperty(owner, Getter42, nullptr);
    EXPECT_EQ(p->m_kind, OBJECT_KIND_PROPERTY);
    EXPECT_STREQ(p->m_class, "Property");
    EXPECT_TRUE(p->m_flags & OBJECT_FLAG_EXTENSIBLE);
    EXPECT_EQ(p->m_prototype, nullptr);
    EXPECT_GE(p->m_slot, 0);
    // Keys 0, 1 and 2 hold owner, getter and setter as pointer values with flags 0; a missing one
    // is a null pointer.
    for (int key = 0; key < 3; ++key) {
        RValue* cell = p->InternalReadVXVar(key);
        ASSERT_NE(cell, nullptr) << key;
        EXPECT_EQ(cell->kind, uint32_t(VALUE_PTR)) << key;
        EXPECT_EQ(cell->flags, 0u) << key;
    }
    EXPECT_EQ(p->InternalReadVXVar(0)->ptr, owner);
    EXPECT_EQ(p->InternalReadVXVar(1)->ptr, reinterpret_cast<void*>(Getter42));
    EXPECT_EQ(p->InternalReadVXVar(2)->ptr, nullptr);

    RValue v;
    v.v64 = 0;
    v.flags = 7;
    v.kind = VALUE_REAL;
    // v's earlier real and flags 7 are replaced by an object value with flags 0 holding a new
    // property object with no owner and Getter42 as both getter and setter.
    RValue_AssignProperty(&v, nullptr, Getter42, Getter42);
    ASSERT_EQ(v.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(v.flags, 0u);
    EXPECT_EQ(v.pObj->m_kind, OBJECT_KIND_PROPERTY);
    EXPECT_EQ(v.pObj->InternalReadVXVar(0)->ptr, nullptr);
    EXPECT_EQ(v.pObj->InternalReadVXVar(2)->ptr, reinterpret_cast<void*>(Getter42));

    VXObjectBase::Free(v.pObj, false);
    VXObjectBase::Free(p, false);
    VXObjectBase::Free(owner, false);
}

TEST_F(ObjectBase, ReadingAPropertyGivesTheGettersResultInATemporary)
{
    VXObjectBase* obj = NewStruct();
    const int id = Id("ob_prop");
    // With false the property is bound to obj as owner; the last argument becomes the cell's flags
    // (4).
    obj->SetProperty("ob_prop", false, Getter42, nullptr, 4);
    RValue* cell = obj->InternalReadVXVar(id);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(cell->flags, 4u);
    VXObjectBase* property = cell->pObj;
    EXPECT_EQ(property->m_kind, OBJECT_KIND_PROPERTY);
    EXPECT_EQ(property->InternalReadVXVar(0)->ptr, obj);

    g_getterCalls = 0;
    g_getterSelf = nullptr;
    // Reading calls the getter and returns its answer in a temporary distinct from the cell.
    RValue* got = obj->InternalGetVXVarRef(id);
    ASSERT_NE(got, nullptr);
    EXPECT_NE(got, cell);
    EXPECT_EQ(g_getterCalls, 1);
    EXPECT_EQ(g_getterSelf, obj);
    EXPECT_EQ(got->kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(got->val, 42.0);
    // The getter is told "no index".
    EXPECT_EQ(g_getterArg.kind & KIND_MASK, uint32_t(VALUE_INT64));
    EXPECT_EQ(g_getterArg.v64, int64_t(ARRAY_INDEX_NO_INDEX));
    // The cell itself still holds the property object.
    EXPECT_EQ(obj->InternalReadVXVar(id)->pObj, property);
    // The write accessors give the cell, not the getter.
    EXPECT_EQ(obj->InternalGetVXVarRefL(id), cell);
    EXPECT_EQ(g_getterCalls, 1);

    // Read through a struct whose prototype holds an unbound property: it runs on the reader.
    VXObjectBase* proto = NewStruct();
    VXObjectBase* child = NewStruct();
    child->m_prototype = proto;
    // With true the property object has no owner: the null read back below.
    proto->SetProperty("ob_prop_unbound", true, Getter42, nullptr, 0);
    EXPECT_EQ(proto->InternalReadVXVar(Id("ob_prop_unbound"))->pObj->InternalReadVXVar(0)->ptr, nullptr);
    // Found through the prototype, the unbound getter runs with the reading object, child, as
    // self.
    RValue* viaChild = child->InternalGetVXVarRef(Id("ob_prop_unbound"));
    EXPECT_EQ(viaChild->val, 42.0);
    EXPECT_EQ(g_getterSelf, child);

    // Property objects are freed before the objects whose cells hold them.
    VXObjectBase::Free(property, false);
    VXObjectBase::Free(proto->InternalReadVXVar(Id("ob_prop_unbound"))->pObj, false);
    VXObjectBase::Free(child, false);
    VXObjectBase::Free(proto, false);
    VXObjectBase::Free(obj, false);
}

// A name that took a user id while the built-in variable table was not built yet (a struct member
// made by code that ran first) still names the built-in variable afterwards: its property goes
// under the built-in id, where compiled code's reads of the name look.
TEST_F(ObjectBase, APropertyOfABuiltinVariableNameTakesTheBuiltinId)
{
    const char* name = "image_angle";
    // With the built-in table removed, Id has to give the name a user id.
    FINALIZE_Variable_Main();
    const int userId = Id(name);
    // The built-in table is built again, so the name now also has a built-in id.
    INITIALIZE_Variable_BuiltIn();
    // The built-in names go again at the end: for later tests "x" and the like are plain members.
    struct Unregister {
        ~Unregister() { FINALIZE_Variable_Main(); }
    } unregister;
    const int builtinId = Variable_BuiltIn_Find(name);
    ASSERT_GE(userId, VARIABLE_ID_FIRST_USER);
    ASSERT_GE(builtinId, 0);

    VXObjectBase* obj = NewStruct();
    // The property is stored under the built-in id; the user id gets no cell.
    obj->SetProperty(name, false, Getter42, nullptr, 0);
    EXPECT_EQ(obj->InternalReadVXVar(userId), nullptr);
    RValue* cell = obj->InternalReadVXVar(builtinId);
    ASSERT_NE(cell, nullptr);
    ASSERT_EQ(cell->kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(cell->pObj->m_kind, OBJECT_KIND_PROPERTY);

    VXObjectBase::Free(cell->pObj, false);
    VXObjectBase::Free(obj, false);
}

// ---- The Add family ----

TEST_F(ObjectBase, AddOverloadsStoreTheirKinds)
{
    VXObjectBase* obj = NewStruct();
    // An int is stored as a real; the third argument sets the cell's flags (1).
    obj->Add("ob_int", 5, 1);
    RValue* c = obj->FindValue("ob_int");
    EXPECT_EQ(c->kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(c->val, 5.0);
    EXPECT_EQ(c->flags, 1u);

    // Booleans keep their own kind, holding 1.0 or 0.0.
    obj->Add("ob_bool_t", true);
    obj->Add("ob_bool_f", false, 6);
    EXPECT_EQ(obj->FindValue("ob_bool_t")->kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(obj->FindValue("ob_bool_t")->val, 1.0);
    EXPECT_EQ(obj->FindValue("ob_bool_f")->kind, uint32_t(VALUE_BOOL));
    EXPECT_EQ(obj->FindValue("ob_bool_f")->val, 0.0);
    EXPECT_EQ(obj->FindValue("ob_bool_f")->flags, 6u);

    obj->Add("ob_double", 2.25);
    EXPECT_EQ(obj->FindValue("ob_double")->kind, uint32_t(VALUE_REAL));
    EXPECT_EQ(obj->FindValue("ob_double")->val, 2.25);

    obj->Add("ob_int64", 1234567890123LL);
    EXPECT_EQ(obj->FindValue("ob_int64")->kind, uint32_t(VALUE_INT64));
    EXPECT_EQ(obj->FindValue("ob_int64")->v64, 1234567890123LL);

    int marker = 0;
    // A raw pointer is stored as a pointer value and is not followed or freed.
    obj->Add("ob_ptr", static_cast<void*>(&marker));
    EXPECT_EQ(obj->FindValue("ob_ptr")->kind, uint32_t(VALUE_PTR));
    EXPECT_EQ(obj->FindValue("ob_ptr")->ptr, &marker);

    obj->AddNull("ob_null", 2);
    EXPECT_EQ(obj->FindValue("ob_null")->kind, uint32_t(VALUE_NULL));
    EXPECT_EQ(obj->FindValue("ob_null")->flags, 2u);

    // Text is copied.
    char text[] = "hello";
    // The text is copied into a new reference string with a count of 1, so changing the source
    // array afterwards does not affect it.
    obj->Add("ob_text", text);
    text[0] = 'J';
    RValue* s = obj->FindValue("ob_text");
    ASSERT_EQ(s->kind, uint32_t(VALUE_STRING));
    EXPECT_STREQ(StringText(s), "hello");
    EXPECT_EQ(s->pRefString->m_refCount, 1);
    // Overwriting releases the old payload (the string is freed: ASan would catch a leak).
    obj->Add("ob_text", 7);
    EXPECT_EQ(obj->FindValue("ob_text")->kind, uint32_t(VALUE_REAL));

    VXObjectBase* child = NewStruct();
    // An object is stored by pointer; freeing child stays the test's job.
    obj->Add("ob_obj", child);
    EXPECT_EQ(obj->FindValue("ob_obj")->kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(obj->FindValue("ob_obj")->pObj, child);

    VXObjectBase::Free(child, false);
    VXObjectBase::Free(obj, false);
}

TEST_F(ObjectBase, AddValueCopiesWithAReferenceAndSeesThisObjectAsParent)
{
    VXObjectBase* obj = NewStruct();
    // Generation 3 makes obj older than a newly made array, so that the barrier has something to
    // record.
    obj->m_GCgen = 3;
    VXRValue text("shared");
    // Copying a value shares the string and adds a reference: count 2.
    obj->Add("ob_copy_text", text, 5);
    RValue* c = obj->FindValue("ob_copy_text");
    ASSERT_EQ(c->kind, uint32_t(VALUE_STRING));
    EXPECT_EQ(c->pRefString, text.pRefString);
    EXPECT_EQ(text.pRefString->m_refCount, 2);
    EXPECT_EQ(c->flags, 5u);

    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    RValue av;
    av.pArray = array;
    av.flags = 0;
    av.kind = VALUE_ARRAY;
    // The array is shared the same way, its count rising from 1 to 2.
    obj->Add("ob_copy_array", av);
    EXPECT_EQ(obj->FindValue("ob_copy_array")->pArray, array);
    EXPECT_EQ(array->m_refCount, 2);
    // The copy ran the barrier with obj (generation 3) as parent: obj is remembered as holding
    // the young array.
    EXPECT_FALSE(g_GCGens[0].HasRoot(array));
    EXPECT_TRUE(g_GCGens[0].HasRoot(obj));
    EXPECT_TRUE(g_GCGens[1].HasRoot(obj));
    EXPECT_TRUE(g_GCGens[2].HasRoot(obj));
    // Nothing is left pushed on the context stack after the copy.
    EXPECT_EQ(GetContextStackTop(), nullptr);

    // Copying a value onto itself keeps it.
    obj->Add("ob_copy_text", *obj->FindValue("ob_copy_text"), 1);
    EXPECT_EQ(obj->FindValue("ob_copy_text")->pRefString, text.pRefString);
    EXPECT_EQ(text.pRefString->m_refCount, 2);

    // Freeing obj releases its references: both counts go back to 1.
    VXObjectBase::Free(obj, false);
    EXPECT_EQ(text.pRefString->m_refCount, 1);
    EXPECT_EQ(array->m_refCount, 1);
    // The test's own reference goes last, after the array is taken out of generation 0's root map.
    g_GCGens[0].RemoveRoot(array);
    delete array;
}

TEST_F(ObjectBase, AddOnANonExtensibleObjectChangesNothing)
{
    VXObjectBase* obj = NewStruct();
    // Clearing the flag makes every Add below a no-op.
    obj->m_flags &= ~uint32_t(OBJECT_FLAG_EXTENSIBLE);
    EXPECT_FALSE(obj->IsExtensible());
    obj->Add("ob_sealed", 1);
    obj->Add("ob_sealed", "x");
    obj->AddNull("ob_sealed");
    // Not even a variable map is created.
    EXPECT_EQ(obj->m_yyvarsMap, nullptr);
    VXObjectBase::Free(obj, false);
}

TEST_F(ObjectBase, AddEntryToStructAndTypedReaders)
{
    VXObjectBase* obj = NewStruct();
    // The int64 overload stores an int64; a null object is ignored.
    AddEntryToStruct(obj, "ob_entry", 77LL);
    AddEntryToStruct(nullptr, "ob_entry", 1LL);
    bool found = false;
    // found is set true with the cell returned.
    RValue* v = GetObjectVar(obj, "ob_entry", &found);
    ASSERT_NE(v, nullptr);
    EXPECT_TRUE(found);
    EXPECT_EQ(v->kind, uint32_t(VALUE_INT64));
    EXPECT_EQ(v->v64, 77);
    EXPECT_EQ(GetObjectVar(obj, "ob_reader_missing", &found), nullptr);
    EXPECT_FALSE(found);
    // Null object or missing name gives null; found may be passed as nullptr.
    EXPECT_EQ(GetObjectVar(nullptr, "ob_entry", &found), nullptr);
    // An int64 value is not an array, so the array reader gives null.
    EXPECT_EQ(GetObjectArray(obj, "ob_entry", nullptr), nullptr);

    RefDynamicArrayOfRValue* array = ARRAY_RefAlloc();
    RValue av;
    av.pArray = array;
    av.flags = 0;
    av.kind = VALUE_ARRAY;
    obj->Add("ob_reader_array", av);
    EXPECT_EQ(GetObjectArray(obj, "ob_reader_array", &found), array);
    EXPECT_TRUE(found);
    VXObjectBase::Free(obj, false);
    // obj's free released its reference to the array, leaving the test's own.
    delete array;
}

TEST_F(ObjectBase, VXSetInstanceMakesAStruct)
{
    RValue v;
    v.v64 = 0;
    v.flags = 3;
    v.kind = VALUE_UNDEFINED;
    // An undefined value becomes a new struct object; its flags 3 are kept.
    VXSetInstance(&v);
    ASSERT_EQ(v.kind, uint32_t(VALUE_OBJECT));
    EXPECT_EQ(v.flags, 3u);
    EXPECT_EQ(v.pObj->m_kind, OBJECT_KIND_STRUCT);
    EXPECT_EQ(v.pObj->m_rvalueInitType, uint32_t(VALUE_UNSET));
    EXPECT_GE(v.pObj->m_slot, 0);
    VXObjectBase::Free(v.pObj, false);
}

TEST_F(ObjectBase, AllocVarsAndAssignVars)
{
    VXObjectBase* src = NewStruct();
    VXObjectBase* dst = NewStruct();
    src->Add("ob_assign_a", 1);
    src->Add("ob_assign_b", "text");
    dst->Add("ob_assign_old", 2);
    // AssignVars drops dst's own variables and copies src's into new cells, sharing string
    // references rather than copying the text.
    dst->AssignVars(src);
    EXPECT_EQ(dst->InternalReadVXVar(Id("ob_assign_old")), nullptr);
    RValue* a = dst->InternalReadVXVar(Id("ob_assign_a"));
    RValue* b = dst->InternalReadVXVar(Id("ob_assign_b"));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, src->InternalReadVXVar(Id("ob_assign_a")));
    EXPECT_EQ(a->val, 1.0);
    EXPECT_EQ(b->pRefString, src->FindValue("ob_assign_b")->pRefString);
    EXPECT_EQ(b->pRefString->m_refCount, 2);

    // AllocVars gives dst a fresh empty map of size 8, releasing the copied string so its count
    // falls back to 1.
    dst->AllocVars();
    EXPECT_EQ(dst->m_yyvarsMap->m_numUsed, 0);
    EXPECT_EQ(dst->m_yyvarsMap->m_curSize, 8);
    EXPECT_EQ(src->FindValue("ob_assign_b")->pRefString->m_refCount, 1);

    VXObjectBase::Free(src, false);
    VXObjectBase::Free(dst, false);
}

// ---- Freeing and recycling ----

TEST_F(ObjectBase, KindsZeroTwoAndFourAreRecycledPerKind)
{
    for (int kind : {OBJECT_KIND_STRUCT, OBJECT_KIND_ACCESSOR, OBJECT_KIND_PROPERTY}) {
        VXObjectBase* a = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), kind, false);
        VXObjectBase* b = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), kind, false);
        // State set on the way in so the checks after Free can show it was cleared.
        a->m_class = "Thing";
        a->m_prototype = b;
        a->m_flags |= OBJECT_FLAG_ROOT | OBJECT_FLAG_CLASSNAME_SET;
        // Free clears class and prototype, resets flags to extensible only and puts the object at
        // the head of its kind's list.
        VXObjectBase::Free(a, false);
        EXPECT_EQ(VXObjectBase::ms_pFreeList[kind], a) << kind;
        EXPECT_EQ(a->m_class, nullptr);
        EXPECT_EQ(a->m_prototype, nullptr);
        EXPECT_EQ(a->m_flags, 0x01u);
        // A life with property callbacks of its own, as an array object has.
        b->m_getOwnProperty = JS_Array_GetOwnProperty;
        b->m_deleteProperty = JS_DeleteProperty;
        b->m_defineOwnProperty = JS_Array_DefineOwnProperty;
        VXObjectBase::Free(b, false);
        // The list is doubly linked with the latest at its head: b, then a.
        EXPECT_EQ(VXObjectBase::ms_pFreeList[kind], b);
        EXPECT_EQ(b->m_pNextObject, a);
        EXPECT_EQ(b->m_pPrevObject, nullptr);
        EXPECT_EQ(a->m_pPrevObject, b);
        // The same kind takes them back, last freed first; another kind does not.
        const int otherKind = kind == OBJECT_KIND_STRUCT ? OBJECT_KIND_ACCESSOR : OBJECT_KIND_STRUCT;
        // Alloc of the same kind pops the head, b, and a becomes head again with no previous link.
        VXObjectBase* c = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), kind, false);
        EXPECT_EQ(c, b);
        EXPECT_EQ(VXObjectBase::ms_pFreeList[kind], a);
        EXPECT_EQ(a->m_pPrevObject, nullptr);
        EXPECT_EQ(c->m_pNextObject, nullptr);
        EXPECT_EQ(c->m_kind, kind);
        EXPECT_GE(c->m_slot, 0);
        // The new life starts without the old one's callbacks.
        EXPECT_EQ(c->m_getOwnProperty, nullptr);
        EXPECT_EQ(c->m_deleteProperty, nullptr);
        EXPECT_EQ(c->m_defineOwnProperty, nullptr);
        // Another kind does not take from this list, and the next Alloc of this kind returns a
        // with the new variable count and initial kind.
        VXObjectBase* d = VXObjectBase::Alloc(5, static_cast<int>(VALUE_UNDEFINED), otherKind, false);
        EXPECT_NE(d, a);
        EXPECT_EQ(VXObjectBase::Alloc(5, static_cast<int>(VALUE_UNDEFINED), kind, false), a);
        EXPECT_EQ(a->m_nvars, 5u);
        EXPECT_EQ(a->m_rvalueInitType, uint32_t(VALUE_UNDEFINED));
        VXObjectBase::Free(a, false);
        VXObjectBase::Free(c, false);
        VXObjectBase::Free(d, false);
    }
    // Another kind is not recycled: its owner deletes it.
    VXObjectBase* container = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_CONTAINER, false);
    VXObjectBase::Free(container, false);
    EXPECT_EQ(VXObjectBase::ms_pFreeList[OBJECT_KIND_CONTAINER], nullptr);
    // The slot is still released; the object itself is left for the test to delete.
    EXPECT_EQ(container->m_slot, -1);
    delete container;

    // FreeAll empties the list of every kind.
    VXObjectBase::FreeAll();
    for (VXObjectBase* head : VXObjectBase::ms_pFreeList) EXPECT_EQ(head, nullptr);
}

TEST_F(ObjectBase, KeepMapKeepsAnEmptiedSmallMapAndDropsAGrownOne)
{
    VXObjectBase* small = NewStruct();
    small->Add("ob_keep_1", 1);
    small->Add("ob_keep_2", "two");
    small->Add("ob_keep_3", 3);
    CVariableMap* map = small->m_yyvarsMap;
    ASSERT_EQ(map->m_curSize, 8);
    const int poolBefore = numRValueFreeList.load();
    // Freeing with true keeps a map still at size 8, emptied with every hash cleared; the three
    // cells go back to the pool.
    VXObjectBase::Free(small, true);
    EXPECT_EQ(small->m_yyvarsMap, map);
    EXPECT_EQ(map->m_numUsed, 0);
    EXPECT_EQ(map->m_curSize, 8);
    for (int i = 0; i < map->m_curSize; ++i) EXPECT_EQ(map->m_elements[i].hash, 0u);
    EXPECT_EQ(numRValueFreeList.load(), poolBefore + 3);
    // The recycled struct starts with the kept, empty map.
    VXObjectBase* again = NewStruct();
    EXPECT_EQ(again, small);
    EXPECT_EQ(again->m_yyvarsMap, map);
    EXPECT_EQ(again->InternalReadVXVar(Id("ob_keep_1")), nullptr);

    VXObjectBase* big = NewStruct();
    char name[32];
    // Ten names grow the map to at least 16.
    for (int i = 0; i < 10; ++i) {
        std::snprintf(name, sizeof name, "ob_grow_%d", i);
        big->Add(name, i);
    }
    ASSERT_GE(big->m_yyvarsMap->m_curSize, 16);
    // A grown map is dropped even when keeping was asked for.
    VXObjectBase::Free(big, true);
    EXPECT_EQ(big->m_yyvarsMap, nullptr);

    VXObjectBase* dropped = NewStruct();
    dropped->Add("ob_keep_1", 1);
    // With false, even a small map is dropped.
    VXObjectBase::Free(dropped, false);
    EXPECT_EQ(dropped->m_yyvarsMap, nullptr);

    VXObjectBase::Free(again, false);
}

TEST_F(ObjectBase, ThreadFreeHandsStringsToTheContextAndRecyclesOnTheThreadList)
{
    VXObjectBase* obj = NewStruct();
    obj->m_class = "Arguments";
    obj->m_getOwnProperty = JS_Argument_Get;
    VXRValue text("held");
    obj->Add("ob_thread_text", text);
    obj->Add("ob_thread_real", 1.5);
    obj->Add("ob_thread_real2", 2.5);
    EXPECT_EQ(text.pRefString->m_refCount, 2);
    RValue* textCell = obj->FindValue("ob_thread_text");
    // The sweep releases the slot on the main thread before handing the object over.
    g_slotObjects.freeSlot(obj->m_slot);
    obj->m_slot = -1;

    GCContext ctx = {};
    const int64_t before = GetRValueFreeSize();
    // Freeing with a context defers what the main thread must do and recycles onto the thread-side
    // lists.
    VXObjectBase::ThreadFree(obj, false, &ctx);
    // The string cell waits for the main thread; its reference is untouched.
    ASSERT_EQ(ctx.m_numDecRefs, 1);
    EXPECT_EQ(ctx.m_pDecRefs[0], textCell);
    EXPECT_EQ(ctx.m_pDecRefFreeCell[0], 1);
    EXPECT_EQ(text.pRefString->m_refCount, 2);
    // The two real cells are on the context's cell list and count as free.
    ASSERT_NE(ctx.m_pCellHead, nullptr);
    ASSERT_NE(ctx.m_pCellTail, nullptr);
    // The real cells are linked through their first pointer: head to tail to null, two cells.
    EXPECT_EQ(*reinterpret_cast<RValue**>(ctx.m_pCellHead), ctx.m_pCellTail);
    EXPECT_EQ(*reinterpret_cast<RValue**>(ctx.m_pCellTail), nullptr);
    // Each cell counts 16 bytes of free size, so two cells add 32.
    EXPECT_EQ(GetRValueFreeSize(), before + 2 * 16);
    // The struct is on the thread's free list of its kind, not the main one.
    EXPECT_EQ(g_pObjectGCFreeList[OBJECT_KIND_STRUCT], obj);
    EXPECT_EQ(g_pObjectGCFreeListTail[OBJECT_KIND_STRUCT], obj);
    EXPECT_NE(VXObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT], obj);
    EXPECT_EQ(obj->m_yyvarsMap, nullptr);

    // The main thread's take-back, by hand (the collector thread will do it): release the string, return
    // the cells to the pool and the struct to the main list.
    FREE_RValue(ctx.m_pDecRefs[0]);
    SetUnset(ctx.m_pDecRefs[0]);
    FreeRValue(ctx.m_pDecRefs[0], nullptr);
    EXPECT_EQ(text.pRefString->m_refCount, 1);
    for (RValue* c = ctx.m_pCellHead; c != nullptr;) {
        RValue* next = *reinterpret_cast<RValue**>(c);
        numRValueFreeList.fetch_sub(1);  // already counted when it joined the context's list
        FreeRValue(c, nullptr);
        c = next;
    }
    // The context's arrays are freed by the test, as nothing else will do it here.
    MemoryManager::Free(ctx.m_pDecRefs);
    MemoryManager::Free(ctx.m_pDecRefFreeCell);
    g_pObjectGCFreeList[OBJECT_KIND_STRUCT] = nullptr;
    g_pObjectGCFreeListTail[OBJECT_KIND_STRUCT] = nullptr;
    // Pushing onto the main list by hand lets the Alloc below show what a recycled object starts
    // with.
    obj->m_pNextObject = VXObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT];
    VXObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT] = obj;
    // Its next life has nothing of the class and callbacks the thread's freeing left on it.
    VXObjectBase* again = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    ASSERT_EQ(again, obj);
    EXPECT_EQ(again->m_class, nullptr);
    EXPECT_EQ(again->m_getOwnProperty, nullptr);
    VXObjectBase::Free(again, false);
}

TEST_F(ObjectBase, DeletingAnObjectThatHoldsASlotGivesItBack)
{
    VXObjectBase* obj = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_CONTAINER, false);
    const int slot = obj->m_slot;
    // The stored string lives in obj's cells, and delete releases them along with the slot.
    obj->Add("ob_deleted", "text");
    delete obj;
    EXPECT_EQ(g_slotObjects.Get(slot), nullptr);
}

TEST_F(ObjectBase, GetDisposeNeedsARunningGameAndAnObjectValue)
{
    VXObjectBase* obj = NewStruct();
    VXObjectBase* fn = NewStruct();
    obj->Add("@@Dispose@@", fn);
    // GetDispose answers null while the game is not running.
    EXPECT_EQ(obj->GetDispose(), nullptr);
    Run_Running = true;
    // Running, it returns the "@@Dispose@@" cell when it holds an object.
    EXPECT_EQ(VXObjectBase::GetDispose(obj), obj->FindValue("@@Dispose@@"));
    // A non-object value there gives null.
    obj->Add("@@Dispose@@", 1);
    EXPECT_EQ(obj->GetDispose(), nullptr);
    EXPECT_EQ(fn->GetDispose(), nullptr);  // no cell: nothing is created
    EXPECT_EQ(fn->m_yyvarsMap, nullptr);
    VXObjectBase::Free(fn, false);
    VXObjectBase::Free(obj, false);
}

// ---- Weak references ----

TEST_F(ObjectBase, WeakReferencesRegisterDetachAndAreClearedByPreFree)
{
    // The target is made in generation 3 and the weak references in 0, so the barrier has an older
    // parent.
    g_NewObjGCgen = 3;
    VXObjectBase* target = NewStruct();
    g_NewObjGCgen = 0;
    // The constructor sets kind, class and a slot itself.
    auto* w1 = new CWeakRef();
    auto* w2 = new CWeakRef();
    auto* w3 = new CWeakRef();
    EXPECT_EQ(w1->m_kind, OBJECT_KIND_WEAKREF);
    EXPECT_STREQ(w1->m_class, "WeakRef");
    EXPECT_GE(w1->m_slot, 0);
    // Each weak reference is pointed at the target before it is registered, and they are listed in
    // that order.
    for (CWeakRef* w : {w1, w2, w3}) {
        w->m_pWeakRef = target;
        target->AddWeakReference(w);
    }
    ASSERT_EQ(target->m_numWeakRefs, 3u);
    EXPECT_EQ(target->m_pWeakRefs[2], w3);
    // The barrier ran with the target as parent.
    EXPECT_TRUE(g_GCGens[0].HasRoot(w1));
    EXPECT_TRUE(g_GCGens[1].HasRoot(target));
    EXPECT_TRUE(g_GCGens[2].HasRoot(target));

    // Detaching overwrites the entry with the last one.
    target->DetachWeakReference(w1);
    ASSERT_EQ(target->m_numWeakRefs, 2u);
    EXPECT_EQ(target->m_pWeakRefs[0], w3);
    EXPECT_EQ(target->m_pWeakRefs[1], w2);
    target->DetachWeakReference(w1);  // not listed: nothing
    EXPECT_EQ(target->m_numWeakRefs, 2u);

    // Freeing the target clears every weak reference it lists.
    VXObjectBase::Free(target, false);
    EXPECT_EQ(w2->m_pWeakRef, nullptr);
    EXPECT_EQ(w3->m_pWeakRef, nullptr);
    EXPECT_EQ(w1->m_pWeakRef, target);  // detached earlier: untouched
    EXPECT_EQ(target->m_pWeakRefs, nullptr);
    EXPECT_EQ(target->m_numWeakRefs, 0u);
    for (CWeakRef* w : {w1, w2, w3}) {
        // A weak reference carries its own "ref" property object; both go.
        const int refId = Code_Variable_Find_Slot_From_Name(w, "ref");
        const RValue* refCell = refId < 0 ? nullptr : w->InternalReadVXVar(refId);
        VXObjectBase* ref = refCell != nullptr && KIND_RValue(refCell) == VALUE_OBJECT ? refCell->pObj : nullptr;
        // Made with new, so deleted here; its "ref" property object is freed after it.
        delete w;
        if (ref != nullptr) VXObjectBase::Free(ref, false);
    }
}

TEST(ObjectBaseDeathTest, RegisteringAWeakReferenceTwiceStops)
{
    // With the threadsafe style the death statement runs in a freshly started child process.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Registering the same weak reference twice stops on an assertion whose text includes "false".
    EXPECT_DEATH(
        {
            VXObjectBase target(0, VALUE_UNSET);
            CWeakRef w;
            w.m_pWeakRef = &target;
            target.AddWeakReference(&w);
            target.AddWeakReference(&w);
        },
        "false");
}

TEST(ObjectBaseDeathTest, PreFreeOfAWeakReferenceToAnotherTargetStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // PreFree checks that each listed weak reference points at the object being freed.
    EXPECT_DEATH(
        {
            VXObjectBase target(0, VALUE_UNSET);
            VXObjectBase other(0, VALUE_UNSET);
            CWeakRef w;
            w.m_pWeakRef = &other;
            target.AddWeakReference(&w);
            target.PreFree();
        },
        "_pRef == pWeakRef");
}

TEST(ObjectBaseDeathTest, FreeVarsWithWeakReferencesAttachedStops)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // FreeVars requires the weak-reference list to be empty.
    EXPECT_DEATH(
        {
            VXObjectBase target(0, VALUE_UNSET);
            CWeakRef w;
            w.m_pWeakRef = &target;
            target.AddWeakReference(&w);
            FreeVars(&target, false, nullptr);
        },
        "m_pWeakRefs == NULL");
}

// ---- The value-cell pool ----

TEST_F(ObjectBase, ValueCellPoolTakesAndGivesBackCells)
{
    VXObjectBase warm(0, VALUE_UNSET);  // the first construction made the pool's lock
    EXPECT_NE(g_RValueBucket.GetMutex(), nullptr);
    // Cells come from the pool and are 16-byte aligned.
    RValue* a = GetRValue();
    RValue* b = GetRValue();
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
    const int count = numRValueFreeList.load();
    const int64_t size = GetRValueFreeSize();
    // Each returned cell goes onto the list head and adds 16 bytes; b, freed last, is at the head.
    FreeRValue(a);
    FreeRValue(b);
    EXPECT_EQ(numRValueFreeList.load(), count + 2);
    EXPECT_EQ(GetRValueFreeSize(), size + 32);
    EXPECT_EQ(g_pRValueFreeList, b);
    // The last cell given back is the first taken.
    EXPECT_EQ(GetRValue(), b);
    EXPECT_EQ(GetRValue(), a);
    EXPECT_EQ(numRValueFreeList.load(), count);
    // A fresh block comes from the block allocator when the pool is empty.
    std::vector<RValue*> taken;
    while (g_pRValueFreeList != nullptr) taken.push_back(GetRValue());
    const int32_t blocksFree = g_RValueBucket.FreeCount();
    RValue* fresh = GetRValue();
    EXPECT_EQ(g_RValueBucket.FreeCount(), blocksFree - 1);
    taken.push_back(fresh);
    taken.push_back(a);
    taken.push_back(b);
    // Every cell taken, drained ones included, goes back so the pool ends as it started.
    for (RValue* c : taken) FreeRValue(c);
}

// ---- Disposal of freed structs ----

namespace {

// A dispose function: records its calls and what it saw of self's variables at the time.
int g_disposeCalls = 0;
VXObjectBase* g_disposeSelf = nullptr;
int g_disposeSawX = -1;
bool g_disposeRaises = false;
// Records its calls and self, and reads ob_dispose_x with a default of -1, so -1 means the
// variable was already gone. Raises after setting the result when asked to.
void DisposeFn(RValue& result, CInstance* self, CInstance* /*other*/, int argc, RValue* /*args*/)
{
    ++g_disposeCalls;
    g_disposeSelf = reinterpret_cast<VXObjectBase*>(self);
    g_disposeSawX = GetObjectInt(g_disposeSelf, "ob_dispose_x", -1, nullptr);
    EXPECT_EQ(argc, 0);
    result.val = 9.0;
    result.flags = 0;
    result.kind = VALUE_REAL;
    if (g_disposeRaises) VXError("%s", "dispose failed");
}

// A method object whose native function is DisposeFn, returned as the base pointer that Add
// stores.
VXObjectBase* NewDisposeMethod()
{
    RValue v;
    SetUndefined(&v);
    VXSetScriptRef(&v);
    static_cast<CScriptRef*>(v.pObj)->m_callCpp = DisposeFn;
    return v.pObj;
}

// Turns disposal on and makes one shared dispose method per test; TearDown frees it, turns
// disposal back on and then runs the base cleanup.
class Dispose : public ObjectBase {
protected:
    void SetUp() override
    {
        g_disposeCalls = 0;
        g_disposeSelf = nullptr;
        g_disposeSawX = -1;
        g_disposeRaises = false;
        g_ShouldDispose = true;
        method = NewDisposeMethod();
    }
    void TearDown() override
    {
        VXObjectBase::Free(method, false);
        g_ShouldDispose = true;
        ObjectBase::TearDown();
    }
    // A struct with the default property lookup, a variable and (when given) a "dispose" value.
    VXObjectBase* Struct(bool withSlotArray = false)
    {
        // Two preset variables, the default property lookup and ob_dispose_x = 5.
        VXObjectBase* obj = VXObjectBase::Alloc(2, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, withSlotArray);
        obj->m_getOwnProperty = JS_DefaultGetOwnProperty;
        obj->Add("ob_dispose_x", 5);
        return obj;
    }
    VXObjectBase* method = nullptr;
};

} // namespace

TEST_F(Dispose, ACallableDisposeRunsOnceWithTheStructAsSelfBeforeItsVariablesGo)
{
    VXObjectBase* obj = Struct();
    obj->Add("dispose", method);
    // The dispose method runs during Free, before the variables go: it still saw 5.
    VXObjectBase::Free(obj, false);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(g_disposeSelf, obj);
    EXPECT_EQ(g_disposeSawX, 5);
    EXPECT_EQ(obj->m_yyvarsMap, nullptr);
    // After disposal the struct is freed as usual and heads the free list.
    EXPECT_EQ(VXObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT], obj);
}

TEST_F(Dispose, TheDisposeFunctionIsFoundThroughThePrototypeChain)
{
    VXObjectBase* proto = NewStruct();
    proto->m_getOwnProperty = JS_DefaultGetOwnProperty;
    proto->Add("dispose", method);
    // obj has no lookup callback of its own, so the dispose value is found through proto.
    VXObjectBase* obj = NewStruct();  // no callback of its own: the prototype's serves
    obj->Add("ob_dispose_x", 6);
    obj->m_prototype = proto;
    VXObjectBase::Free(obj, false);
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(g_disposeSelf, obj);
    EXPECT_EQ(g_disposeSawX, 6);
    // proto holds a callable "dispose" too; turning disposal off keeps its own free from adding a
    // call.
    g_ShouldDispose = false;
    VXObjectBase::Free(proto, false);
}

TEST_F(Dispose, IsSkippedForSlotArraysDisposalOffOtherKindsAndUncallableValues)
{
    struct Case {
        const char* what;
        bool slotArray;
        bool disposalOn;
        int kind;
        int disposeValue;  // 0 the method, 1 a real, 2 an array, 3 none
    };
    // Each case differs from the firing case in one respect and must give no call.
    const Case cases[] = {
        {"slot array", true, true, OBJECT_KIND_STRUCT, 0},
        {"disposal off", false, false, OBJECT_KIND_STRUCT, 0},
        {"accessor object", false, true, OBJECT_KIND_ACCESSOR, 0},
        {"real", false, true, OBJECT_KIND_STRUCT, 1},
        {"array", false, true, OBJECT_KIND_STRUCT, 2},
        {"no dispose", false, true, OBJECT_KIND_STRUCT, 3},
    };
    for (const Case& c : cases) {
        g_ShouldDispose = c.disposalOn;
        VXObjectBase* obj = Struct(c.slotArray);
        // The kind is changed after Alloc, so Free sees the case's kind.
        obj->m_kind = c.kind;
        RefDynamicArrayOfRValue* array = nullptr;
        if (c.disposeValue == 0) obj->Add("dispose", method);
        if (c.disposeValue == 1) obj->Add("dispose", 3.0);
        if (c.disposeValue == 2) {
            array = ARRAY_RefAlloc();
            RValue av;
            av.pArray = array;
            av.flags = 0;
            av.kind = VALUE_ARRAY;
            obj->Add("dispose", av);
        }
        VXObjectBase::Free(obj, false);
        EXPECT_EQ(g_disposeCalls, 0) << c.what;
        // obj's free released its reference to the array; delete on null does nothing.
        delete array;
    }
}

TEST_F(Dispose, AnErrorInDisposeIsPassedOnAfterTheStructIsFreed)
{
    VXObjectBase* obj = Struct();
    obj->Add("dispose", method);
    g_disposeRaises = true;
    // Free completes before the error leaves it; ErrorOf gives back its message.
    EXPECT_EQ(testsupport::ErrorOf([&] { VXObjectBase::Free(obj, false); }), "dispose failed");
    EXPECT_EQ(g_disposeCalls, 1);
    EXPECT_EQ(obj->m_slot, -1);
    EXPECT_EQ(obj->m_yyvarsMap, nullptr);
    // Recycled (the error's own structs were freed after it, so it is further down the list).
    bool listed = false;
    for (VXObjectBase* o = VXObjectBase::ms_pFreeList[OBJECT_KIND_STRUCT]; o != nullptr; o = o->m_pNextObject)
        listed = listed || o == obj;
    EXPECT_TRUE(listed);
}

// ---- Marking of method objects ----

TEST_F(ObjectBase, AMethodObjectsMarkingKeepsItsBoundSelfScopeAndStaticStructAlive)
{
    VXObjectBase* self = NewStruct();
    VXObjectBase* scope = NewStruct();
    VXObjectBase* statics = NewStruct();
    RValue v;
    SetUndefined(&v);
    VXSetScriptRef(&v);
    auto* method = static_cast<CScriptRef*>(v.pObj);
    method->m_boundThis.pObj = self;
    method->m_boundThis.kind = VALUE_OBJECT;
    method->m_scope.pObj = scope;
    method->m_scope.kind = VALUE_OBJECT;
    method->m_pStaticObject = statics;
    // An object merely labelled as a method has none of those fields and marks like any other.
    VXObjectBase* labelled = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_SCRIPTREF, false);

    ++VXObjectBase::ms_currentCounter;
    // One bit per slot, rounded up to 32-bit words: a capacity of 33 gives 2 words.
    std::vector<uint32_t> bitmap(static_cast<size_t>(g_slotObjects.m_capacity + 31) / 32, 0u);
    const int bits = g_slotObjects.m_capacity;
    // True when obj is anywhere in the mark queue.
    auto queued = [](VXObjectBase* obj) {
        for (int i = 0; i < g_numGCRefs; ++i)
            if (g_pGCRefs[i].obj == obj) return true;
        return false;
    };
    // Marking the method object queues its bound self, scope, static struct and prototype and sets
    // its own bit: word slot>>5, bit slot&31, so slot 37 is word 1, bit 5.
    ASSERT_TRUE(method->Mark4GC(bitmap.data(), bits));
    EXPECT_TRUE(queued(self));
    EXPECT_TRUE(queued(scope));
    EXPECT_TRUE(queued(statics));
    EXPECT_TRUE(queued(method->m_prototype));
    EXPECT_TRUE(bitmap[method->m_slot >> 5] & (1u << (method->m_slot & 31)));
    const int before = g_numGCRefs;
    // An object only labelled with the method kind queues nothing more.
    EXPECT_TRUE(labelled->Mark4GC(bitmap.data(), bits));
    EXPECT_EQ(g_numGCRefs, before);

    // Unbound and without scope or statics, only the base's references are queued.
    for (int i = 0; i < g_numGCRefs; ++i) g_pGCRefs[i].obj->m_flags &= ~uint32_t(OBJECT_FLAG_QUEUED);
    g_numGCRefs = 0;
    SetUnset(&method->m_boundThis);
    SetUnset(&method->m_scope);
    method->m_pStaticObject = nullptr;
    ++VXObjectBase::ms_currentCounter;
    ASSERT_TRUE(method->Mark4GC(bitmap.data(), bits));
    EXPECT_FALSE(queued(self));
    EXPECT_FALSE(queued(scope));
    EXPECT_FALSE(queued(statics));
    // Reset after marking by hand so later tests start from zero.
    g_consideringGCRef = 0;

    VXObjectBase::Free(method, false);
    VXObjectBase::Free(labelled, false);
    VXObjectBase::Free(self, false);
    VXObjectBase::Free(scope, false);
    VXObjectBase::Free(statics, false);
}

// ---- Typed readers ----

TEST_F(ObjectBase, TypedReadersGiveTheConvertedValueOrTheDefault)
{
    VXObjectBase* obj = NewStruct();
    obj->Add("ob_typed_real", 7.75);
    obj->Add("ob_typed_int64", 42LL);
    obj->Add("ob_typed_text", "hello");
    obj->Add("ob_typed_bool", true);
    struct Case {
        VXObjectBase* obj;
        const char* name;
        bool found;
        int i;
        float f;
    };
    // A real is truncated to an int (7.75 to 7); a missing name or null object gives the default
    // with found false.
    const Case cases[] = {
        {obj, "ob_typed_real", true, 7, 7.75f},
        {obj, "ob_typed_int64", true, 42, 42.0f},
        {obj, "ob_typed_bool", true, 1, 1.0f},
        {obj, "ob_typed_missing", false, -3, -0.5f},
        {nullptr, "ob_typed_real", false, -3, -0.5f},
    };
    for (const Case& c : cases) {
        // found starts opposite to the expected answer, so each reader must really write it.
        bool found = !c.found;
        EXPECT_EQ(GetObjectInt(c.obj, c.name, -3, &found), c.i) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
        found = !c.found;
        EXPECT_EQ(GetObjectFloat(c.obj, c.name, -0.5f, &found), c.f) << c.name;
        EXPECT_EQ(found, c.found) << c.name;
    }
    bool found = false;
    EXPECT_STREQ(GetObjectString(obj, "ob_typed_text", "dflt", &found), "hello");
    EXPECT_TRUE(found);
    EXPECT_STREQ(GetObjectString(obj, "ob_typed_missing", "dflt", &found), "dflt");
    EXPECT_FALSE(found);
    // found may be null.
    EXPECT_STREQ(GetObjectString(obj, "ob_typed_missing", "dflt", nullptr), "dflt");
    // A value of the wrong kind is the argument getter's error, not a silent default.
    EXPECT_NE(testsupport::ErrorOf([&] { GetObjectInt(obj, "ob_typed_text", 0, nullptr); }), "<no error>");
    VXObjectBase::Free(obj, false);
}

TEST_F(ObjectBase, PropertyObjectsHaveTheDefaultPropertyCallbacks)
{
    // Even without an owner, a property object gets the default lookup, delete and define
    // callbacks.
    VXObjectBase* property = CreateProperty(nullptr, Getter42, nullptr);
    EXPECT_EQ(property->m_getOwnProperty, JS_DefaultGetOwnProperty);
    EXPECT_EQ(property->m_deleteProperty, JS_DeleteProperty);
    EXPECT_EQ(property->m_defineOwnProperty, JS_DefineOwnProperty_Internal);
    VXObjectBase::Free(property, false);
}
