// Script arrays: growth, the index error record, copy on write per path, nested writes, the write
// barrier parents, property objects in the read and write paths, copying, cloning and the limits
// on indexes and sizes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <unordered_set>
#include <vector>
#include "platform/error_raise.h"
#include "platform/hash_map.h"
#include "script/globals.h"
#include "value/gc_remembered.h"
#include "value/array.h"
#include "value/gc.h"
#include "value/gc_generation.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/slot_table.h"
#include "value_builders.h"

using namespace valuetest;

namespace {

// Two distinct owner stamps; tests switch g_CurrentArrayOwner between them to make an array look
// foreign to the code that is running.
constexpr int64_t kOwnerA = 0xA000;
constexpr int64_t kOwnerB = 0xB000;
// Passed as the index, it asks for the whole value instead of an element, as the whole-read and
// whole-write tests below show.
constexpr int kNoIndex = ARRAY_INDEX_NO_INDEX;

// An array made by the running code (owner stamp of the moment) and held by one value.
VXRValue NewArray(std::initializer_list<VXRValue> elements)
{
    VXRValue v = Make(VALUE_ARRAY, 0);
    v.pArray = ARRAY_RefAlloc();
    // The new block takes the owner stamp current at this moment, which is kOwnerA unless the test
    // has switched it.
    Array_SetOwner(v.pArray);
    // Each appended element adds a reference: three copies of one string take its count from 1 to
    // 4 in the resize test.
    for (const VXRValue& e : elements) AddRValueToArray(v.pArray, &e);
    return v;
}

// The reference points into the current block; a write that grows or copies the array can leave it
// pointing at the old one.
RValue& El(const RValue& v, int i) { return v.pArray->m_Array[i]; }

// Objects other than arrays that the test made and vouches for: freed with its arrays at the end.
std::unordered_set<VXObjectBase*> g_madeByTest;

VXObjectBase* Made(VXObjectBase* obj)
{
    // Recorded so TearDown frees the object even though nothing else reaches it.
    g_madeByTest.insert(obj);
    return obj;
}

VXObjectBase* NewStruct()
{
    return Made(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
}

VXObjectBase* NewProperty(VXObjectBase* owner, PFUNC_VXC_SCRIPT getter, PFUNC_VXC_SCRIPT setter)
{
    // A null owner gives an unbound property, which the read tests show running on the self passed
    // to GET_RValue; a non-null owner runs it on that owner.
    return Made(CreateProperty(owner, getter, setter));
}

// An object the barrier sees as older than everything the test makes.
VXObjectBase* OldStruct()
{
    VXObjectBase* obj = NewStruct();
    // A generation above the one new objects get, so storing a fresh array into this object makes
    // the barrier record a root.
    obj->m_GCgen = 4;
    return obj;
}

// Tests use this to see which container a newly created array was registered under: it shows up
// here only when that container was older than it.
bool IsYoungRoot(VXObjectBase* obj) { return g_GCGens[0].HasRoot(obj); }

std::string Text(const RValue& v)
{
    // Non-strings and strings without text give a placeholder, so a failed expectation prints
    // something readable instead of following a null pointer.
    return KIND_RValue(&v) == VALUE_STRING && StringText(&v) ? StringText(&v) : "<not a string>";
}

void ExpectReal(const RValue& v, double x, const char* what)
{
    EXPECT_EQ(v.kind, static_cast<uint32_t>(VALUE_REAL)) << what;
    // Compares the stored double exactly, so 0.0 passes only for a real zero.
    EXPECT_EQ(v.val, x) << what;
}

void ExpectIndexRecord(int index, int max)
{
    // Every out-of-range access in these tests is one-dimensional, so the second index stays 0 and
    // the second maximum stays -1 while the first records the index and the length.
    EXPECT_TRUE(g_fIndexOutOfRange);
    EXPECT_EQ(g_nIndexOutOfRange1, index);
    EXPECT_EQ(g_nIndexOutOfRange2, 0);
    EXPECT_EQ(g_nMaxIndexRange1, max);
    EXPECT_EQ(g_nMaxIndexRange2, -1);
}

// Arrays are freed by the collector, never by their reference count. Each test runs with the
// array owner stamp A and hands its arrays and the objects it made to the object base's free
// path at the end.
class ArrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Every test starts as owner A with copy on write on; tests that need a foreign owner
        // switch to kOwnerB themselves.
        g_CurrentArrayOwner = kOwnerA;
        g_fCopyOnWriteEnabled = true;
        // The read and write containers are the parents the barrier uses; clearing them keeps one
        // test's container out of the next.
        g_pGetRValueContainer = nullptr;
        g_pArraySetContainer = nullptr;
        // The index error record is sticky, so it is cleared here and checked only after the call
        // under test.
        g_fIndexOutOfRange = false;
        g_madeByTest.clear();
    }

    void TearDown() override
    {
        // The owner stamp goes back to 0 so arrays made outside these tests do not carry kOwnerA.
        g_CurrentArrayOwner = 0;
        g_fCopyOnWriteEnabled = true;
        g_pGetRValueContainer = nullptr;
        g_pArraySetContainer = nullptr;
        g_pGlobal = nullptr;
        g_fIndexOutOfRange = false;
        g_fSuppressErrors = false;
        Code_Error_Occured = false;
        g_recursiveReferenceMap.clear();
        g_NewObjGCgen = 0;
        // Pops the whole context stack in case a failed assertion skipped a test's own
        // PopContextStack.
        PopContextStack(INT_MAX);
        // Resetting the generations drops remembered roots that would otherwise name objects freed
        // below.
        for (CGCGeneration& g : g_GCGens) g.Reset();

        // Arrays and the objects the test vouches for are freed, except what other objects reach:
        // the runner keeps objects of its own (prototypes made on first use, error structs), and
        // the collector, not this test, decides about those.
        std::vector<VXObjectBase*> all;
        // Snapshot of every live object in the slot table before anything is freed, so freeing
        // does not disturb the walk.
        for (int s = 0; s < g_slotObjects.m_capacity; ++s) {
            if (VXObjectBase* obj = g_slotObjects.Get(s)) all.push_back(obj);
        }
        std::unordered_set<VXObjectBase*> kept;
        std::vector<VXObjectBase*> pending;
        for (VXObjectBase* obj : all) {
            // The walk starts from objects that are neither arrays nor made by the test, that is
            // the runner's own.
            if (obj->m_kind != OBJECT_KIND_ARRAY && g_madeByTest.count(obj) == 0) pending.push_back(obj);
        }
        while (!pending.empty()) {
            VXObjectBase* obj = pending.back();
            pending.pop_back();
            // The insert check stops cycles: an object already kept is not walked twice.
            if (!kept.insert(obj).second) continue;
            // Everything reachable from a runner object, arrays included, is kept for the
            // collector to decide about.
            ForEachChild(obj, [&](VXObjectBase* child) { pending.push_back(child); });
        }
        std::vector<VXObjectBase*> made;
        for (VXObjectBase* obj : all) {
            // What remains unreached is the test's garbage: its arrays and the objects recorded by
            // Made.
            if (kept.count(obj) == 0) made.push_back(obj);
        }
        // The garbage refers to itself in any order: array references inside it are dropped
        // without touching their targets, which may already be gone when they would be released.
        for (VXObjectBase* obj : made) ForEachCell(obj, ForgetArray);
        for (VXObjectBase* obj : made) VXObjectBase::Free(obj, false);
        VXObjectBase::FreeAll();
    }

    // Visits the three places a value can live: array elements, hash-map variables and the fixed
    // variable block.
    template <typename F> static void ForEachCell(VXObjectBase* obj, F&& f)
    {
        if (obj->m_kind == OBJECT_KIND_ARRAY) {
            auto* a = static_cast<RefDynamicArrayOfRValue*>(obj);
            for (int i = 0; i < a->length; ++i) f(&a->m_Array[i]);
        }
        if (CHashMap<int, RValue*, 3>* map = obj->m_yyvarsMap) {
            for (int i = 0; i < map->m_curSize; ++i) {
                // A zero hash marks an empty slot; such slots and null value pointers are skipped.
                if (map->m_elements[i].hash != 0 && map->m_elements[i].v) f(map->m_elements[i].v);
            }
        }
        if (obj->m_yyvars != nullptr) {
            for (uint32_t i = 0; i < obj->m_nvars; ++i) f(&obj->m_yyvars[i]);
        }
    }

    // Children are the prototype plus every array, object or accessor cell with a non-null
    // pointer; accessors are read through pObj.
    template <typename F> static void ForEachChild(VXObjectBase* obj, F&& f)
    {
        if (obj->m_prototype != nullptr) f(obj->m_prototype);
        ForEachCell(obj, [&](RValue* v) {
            const uint32_t kind = KIND_RValue(v);
            if ((kind == VALUE_ARRAY || kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && v->ptr != nullptr)
                f(static_cast<VXObjectBase*>(kind == VALUE_ARRAY ? v->pArray : v->pObj));
        });
    }

    static void ForgetArray(RValue* v)
    {
        // Makes the cell undefined without releasing it, so the target's reference count and
        // memory are never touched.
        if (KIND_RValue(v) == VALUE_ARRAY) SetUndefined(v);
    }

};

// ---- Growth, gaps and the index error record ----

TEST_F(ArrayTest, WritePastTheEndFillsTheGapWithRealZeros)
{
    VXRValue v = NewArray({});
    VXRValue five(5.0);
    // Writing index 5 into an empty array grows it to length 6 and fills indexes 0 to 4.
    SET_RValue(&v, &five, nullptr, 5);
    ASSERT_EQ(ArrayGetLength(&v), 6);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(El(v, i).kind, static_cast<uint32_t>(VALUE_REAL)) << i;
        // The gap cells must be real zeros with flags 0 and all-zero bits, not leftover memory.
        EXPECT_EQ(El(v, i).flags, 0u) << i;
        EXPECT_EQ(El(v, i).v64, 0) << i;
    }
    ExpectReal(El(v, 5), 5.0, "element 5");

    // A string is held before the read so the test can see the read replace it.
    VXRValue got("old");
    EXPECT_TRUE(GET_RValue(&got, &v, nullptr, 3));
    ExpectReal(got, 0.0, "gap read");
    // A gap cell is inside the array, so reading it sets no index error.
    EXPECT_FALSE(g_fIndexOutOfRange);
}

TEST_F(ArrayTest, CellsFreedByAShrinkReadAsRealZeroWhenTheArrayGrowsAgain)
{
    VXRValue v = NewArray({});
    for (int i = 0; i < 1000; ++i) {
        VXRValue text("element");
        SET_RValue(&v, &text, nullptr, i);
    }
    ASSERT_EQ(ArrayGetLength(&v), 1000);
    EXPECT_EQ(std::string(StringText(&El(v, 999))), "element");
    // Shrinking to 3 and then growing to 900 must not bring back the strings that used to sit in
    // cells 3 to 998.
    Array_SetLength(v.pArray, 3);
    Array_SetLength(v.pArray, 900);
    ASSERT_EQ(ArrayGetLength(&v), 900);
    EXPECT_EQ(std::string(StringText(&El(v, 2))), "element");
    for (int i = 3; i < 900; ++i) {
        ASSERT_EQ(El(v, i).kind, static_cast<uint32_t>(VALUE_REAL)) << i;
        ASSERT_EQ(El(v, i).v64, 0) << i;
    }
    VXRValue last(7.0);
    // Index 1500 lies past the earlier length of 1000, so the block grows again and cell 1200 is
    // new gap.
    SET_RValue(&v, &last, nullptr, 1500);
    ASSERT_EQ(ArrayGetLength(&v), 1501);
    ExpectReal(El(v, 1200), 0.0, "gap after regrowth");
    ExpectReal(El(v, 1500), 7.0, "element 1500");
}

TEST_F(ArrayTest, NegativeWriteWritesNothingAndSetsTheRecord)
{
    VXRValue v = NewArray({Real(1), Real(2)});
    VXRValue x("x");
    // A negative index changes nothing; the record names -1 with a maximum of 2, the array's
    // length.
    SET_RValue(&v, &x, nullptr, -1);
    EXPECT_EQ(ArrayGetLength(&v), 2);
    ExpectReal(El(v, 0), 1, "element 0");
    ExpectReal(El(v, 1), 2, "element 1");
    ExpectIndexRecord(-1, 2);
}

TEST_F(ArrayTest, ReadsOutsideTheArrayGiveZeroAndFalse)
{
    VXRValue v = NewArray({Real(1), Real(2), Real(3)});
    // An array value with no block counts as length 0, so even index 0 is out of range with
    // maximum 0.
    VXRValue nullArray = Arr(nullptr);
    struct Case {
        const char* name;
        RValue* src;
        int index;
        int max;
    } cases[] = {
        {"index -1", &v, -1, 3},
        {"index length", &v, 3, 3},
        {"index INT32_MAX", &v, INT32_MAX, 3},
        {"array value without array", &nullArray, 0, 0},
    };
    for (const Case& c : cases) {
        // The record is sticky, so it is cleared for each case before the read.
        g_fIndexOutOfRange = false;
        VXRValue got("held before the read");
        // A failed read returns false and still overwrites the result with a real zero.
        EXPECT_FALSE(GET_RValue(&got, c.src, nullptr, c.index)) << c.name;
        ExpectReal(got, 0.0, c.name);
        ExpectIndexRecord(c.index, c.max);
    }
    EXPECT_EQ(ArrayGetLength(&v), 3);
}

TEST_F(ArrayTest, WholeReadSharesTheArrayAndStampsItsOwner)
{
    VXRValue v = NewArray({Real(1)});
    // The owner is cleared so the test can see the whole read stamp it again.
    v.pArray->m_Owner = 0;
    VXRValue got;
    EXPECT_TRUE(GET_RValue(&got, &v, nullptr, kNoIndex));
    EXPECT_EQ(got.pArray, v.pArray);
    // The read shares the block instead of copying it: two holders, count 2.
    EXPECT_EQ(Array_GetRef(v.pArray), 2);
    EXPECT_EQ(Array_GetOwner(v.pArray), kOwnerA);
}

// ---- Copy on write ----

TEST_F(ArrayTest, WriteThroughASecondVariableUnderAnotherOwnerCopies)
{
    VXRValue first = NewArray({Real(1), Real(2), Real(3)});
    VXRValue second;
    // A whole write shares the block, so both values point at it with a count of 2.
    SET_RValue(&second, &first, nullptr, kNoIndex);
    ASSERT_EQ(second.pArray, first.pArray);
    EXPECT_EQ(Array_GetRef(first.pArray), 2);

    g_CurrentArrayOwner = kOwnerB;
    VXRValue nine(9.0);
    // The block is shared (count 2) and its owner A is not the current owner B, so the write
    // copies first: second gets a new block owned by B, and both counts end at 1.
    SET_RValue(&second, &nine, nullptr, 0);

    ASSERT_NE(second.pArray, first.pArray);
    ExpectReal(El(first, 0), 1, "first[0]");
    ExpectReal(El(second, 0), 9, "second[0]");
    ExpectReal(El(second, 2), 3, "second[2]");
    EXPECT_EQ(Array_GetRef(first.pArray), 1);
    EXPECT_EQ(Array_GetRef(second.pArray), 1);
    EXPECT_EQ(Array_GetOwner(second.pArray), kOwnerB);
    EXPECT_EQ(Array_GetOwner(first.pArray), kOwnerA);
}

TEST_F(ArrayTest, SharedArrayIsWrittenInPlaceByItsOwnerOrWithCopyOnWriteOff)
{
    for (bool sameOwner : {true, false}) {
        g_CurrentArrayOwner = kOwnerA;
        // Case true is the owner writing with copy on write on; case false is a foreign owner
        // writing with it off. Both must write in place.
        g_fCopyOnWriteEnabled = sameOwner;
        VXRValue first = NewArray({Real(1)});
        VXRValue second;
        SET_RValue(&second, &first, nullptr, kNoIndex);
        if (!sameOwner) g_CurrentArrayOwner = kOwnerB;
        VXRValue nine(9.0);
        SET_RValue(&second, &nine, nullptr, 0);
        EXPECT_EQ(second.pArray, first.pArray) << sameOwner;
        ExpectReal(El(first, 0), 9, "first[0]");
    }
}

TEST_F(ArrayTest, CountOneArrayOfAnotherOwnerIsWrittenInPlaceButCopiedByTheNestedPath)
{
    VXRValue v = NewArray({Real(1), Real(2)});
    RefDynamicArrayOfRValue* original = v.pArray;
    g_CurrentArrayOwner = kOwnerB;

    VXRValue seven(7.0);
    // A plain write into a count-one block from a foreign owner stays in place and keeps the owner
    // A stamp.
    SET_RValue(&v, &seven, nullptr, 0);
    EXPECT_EQ(v.pArray, original);
    EXPECT_EQ(Array_GetOwner(original), kOwnerA);
    ExpectReal(El(v, 0), 7, "in place");

    VXRValue cell;
    // The nested-write form of GET_RValue copies even a count-one foreign block; the copy takes
    // over the only reference, so the original ends at 0.
    ASSERT_TRUE(GET_RValue(&cell, &v, nullptr, 1, true, true));
    ASSERT_NE(v.pArray, original);
    EXPECT_EQ(Array_GetOwner(v.pArray), kOwnerB);
    EXPECT_EQ(Array_GetRef(v.pArray), 1);
    EXPECT_EQ(Array_GetRef(original), 0);
    // The copy's element became the inner array; the original kept its element.
    EXPECT_EQ(cell.kind, static_cast<uint32_t>(VALUE_PTR));
    // The result is a pointer to the copy's element 1, not a copy of its value.
    EXPECT_EQ(cell.ptr, &El(v, 1));
    EXPECT_EQ(El(v, 1).kind, static_cast<uint32_t>(VALUE_ARRAY));
    ExpectReal(original->m_Array[1], 2, "original[1]");
    // The write container is left at the block holding that cell, which a following write uses as
    // the barrier parent.
    EXPECT_EQ(g_pArraySetContainer, v.pArray);
}

TEST_F(ArrayTest, NestedGrowthCopiesBeforeItGrowsSoTheSharerKeepsItsLength)
{
    VXRValue first = NewArray({Real(1)});
    VXRValue second;
    SET_RValue(&second, &first, nullptr, kNoIndex);
    g_CurrentArrayOwner = kOwnerB;
    VXRValue cell;
    // Index 5 on a shared block: the copy happens before the growth, so first stays at length 1
    // and only second reaches 6.
    ASSERT_TRUE(GET_RValue(&cell, &second, nullptr, 5, true, true));
    EXPECT_EQ(ArrayGetLength(&first), 1);
    EXPECT_EQ(ArrayGetLength(&second), 6);
}

TEST_F(ArrayTest, LvalCopiesASharedArrayAndMakesAPlainValueAnArray)
{
    VXRValue first = NewArray({Real(1), Real(2)});
    VXRValue second = first;
    g_CurrentArrayOwner = kOwnerB;
    // With a foreign owner the lvalue path copies the shared block, grows it to length 4 and
    // returns the copy's cell 3.
    RValue* cell = ARRAY_LVAL_RValue(&second, 3);
    ASSERT_NE(cell, nullptr);
    EXPECT_NE(second.pArray, first.pArray);
    EXPECT_EQ(cell, &El(second, 3));
    EXPECT_EQ(ArrayGetLength(&second), 4);
    EXPECT_EQ(ArrayGetLength(&first), 2);

    VXRValue plain("text");
    // A plain value becomes an empty array owned by B, yet the negative index still gives no cell.
    EXPECT_EQ(ARRAY_LVAL_RValue(&plain, -1), nullptr);
    ASSERT_EQ(KIND_RValue(&plain), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_EQ(Array_GetOwner(plain.pArray), kOwnerB);
    EXPECT_EQ(ArrayGetLength(&plain), 0);
}

TEST_F(ArrayTest, RvalGivesTheCellOrNull)
{
    VXRValue v = NewArray({Real(1), Real(2)});
    VXRValue number(3.0);
    VXRValue nullArray = Arr(nullptr);
    // The rvalue path returns the cell itself only for indexes inside the block; every other case
    // gives null without raising an error.
    EXPECT_EQ(ARRAY_RVAL_RValue(&v, 1), &El(v, 1));
    EXPECT_EQ(ARRAY_RVAL_RValue(&v, 2), nullptr);
    EXPECT_EQ(ARRAY_RVAL_RValue(&v, -1), nullptr);
    EXPECT_EQ(ARRAY_RVAL_RValue(&number, 0), nullptr);
    EXPECT_EQ(ARRAY_RVAL_RValue(&nullArray, 0), nullptr);
    VXRValue unset = Unset();
    // Only an unset value raises an error here, with the message shown.
    EXPECT_EQ(ErrorOf([&] { ARRAY_RVAL_RValue(&unset, 0); }), "ARRAY argument is unset");
}

// ---- Indexing values that are not arrays ----

TEST_F(ArrayTest, IndexingANonArrayIsAnError)
{
    VXObjectBase* obj = NewStruct();
    VXRValue values[] = {Real(4), Str("abc"), Undefined(), Int64(7), Obj(obj)};
    for (VXRValue& v : values) {
        VXRValue got;
        // Indexing a real, string, undefined, int64 or struct is an error, while the whole read of
        // each copies the value with its kind.
        EXPECT_EQ(ErrorOf([&] { GET_RValue(&got, &v, nullptr, 0); }), "trying to index a variable which is not an array")
            << KindName(&v);
        VXRValue whole;
        EXPECT_TRUE(GET_RValue(&whole, &v, nullptr, kNoIndex));
        EXPECT_EQ(whole.kind, v.kind);
    }
}

TEST_F(ArrayTest, IndexedWriteMakesAPlainValueAnArray)
{
    VXRValue values[] = {Real(4), Str("abc"), Undefined(), Arr(nullptr)};
    for (VXRValue& v : values) {
        VXRValue x("x");
        // The write turns each plain value, and the array value with no block, into a new array of
        // length 3 with one holder and owner A.
        SET_RValue(&v, &x, nullptr, 2);
        ASSERT_EQ(KIND_RValue(&v), static_cast<uint32_t>(VALUE_ARRAY));
        EXPECT_EQ(ArrayGetLength(&v), 3);
        ExpectReal(El(v, 0), 0, "gap");
        EXPECT_EQ(Text(El(v, 2)), "x");
        EXPECT_EQ(Array_GetRef(v.pArray), 1);
        EXPECT_EQ(Array_GetOwner(v.pArray), kOwnerA);
    }
}

TEST_F(ArrayTest, IndexedWriteOfAValueIntoItselfStoresItsOldContents)
{
    VXRValue s("old");
    // The source and target are the same value: the old string ends up in element 1, so it is read
    // before the value is turned into an array.
    SET_RValue(&s, &s, nullptr, 1);
    ASSERT_EQ(KIND_RValue(&s), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_EQ(Text(El(s, 1)), "old");
}

// ---- Elements of the array itself as the source ----

TEST_F(ArrayTest, ElementWrittenBeyondTheEndOfItsOwnArraySurvivesTheMove)
{
    VXRValue v = NewArray({Str("first"), Str("second")});
    // The source is element 1 of the array being grown to 401; it must be copied before the block
    // moves, and the string ends shared by both cells with a count of 2.
    SET_RValue(&v, &El(v, 1), nullptr, 400);
    ASSERT_EQ(ArrayGetLength(&v), 401);
    EXPECT_EQ(Text(El(v, 400)), "second");
    EXPECT_EQ(El(v, 1).pRefString, El(v, 400).pRefString);
    EXPECT_EQ(El(v, 1).pRefString->m_refCount, 2);

    // The appended source is also an element of the target array.
    AddRValueToArray(&v, &El(v, 0));
    ASSERT_EQ(ArrayGetLength(&v), 402);
    EXPECT_EQ(Text(El(v, 401)), "first");
}

// ---- Result arrays of the built-ins ----

TEST_F(ArrayTest, CreateArrayHoldsTheGivenRealsInOrder)
{
    VXRValue empty = Undefined();
    // A count of 0 gives an empty array rather than leaving the value undefined.
    CreateArray(&empty, 0);
    EXPECT_EQ(ArrayGetLength(&empty), 0);
    VXRValue v = Undefined();
    CreateArray(&v, 3, 1.5, -2.0, 1e300);
    ASSERT_EQ(ArrayGetLength(&v), 3);
    // The new array has exactly one holder, the value it was written into.
    EXPECT_EQ(v.pArray->m_refCount, 1);
    ExpectReal(El(v, 0), 1.5, "element 0");
    ExpectReal(El(v, 1), -2.0, "element 1");
    ExpectReal(El(v, 2), 1e300, "element 2");
}

TEST_F(ArrayTest, ResizeArrayZeroFillsGrowthAndReleasesWhatFallsOff)
{
    VXRValue v = NewArray({Real(1), Real(2)});
    ResizeArray(v.pArray, 5);
    ASSERT_EQ(ArrayGetLength(&v), 5);
    for (int i = 2; i < 5; ++i) ExpectReal(El(v, i), 0.0, "grown element");

    VXRValue text = Str("kept");
    VXRValue strings = NewArray({text, text, text});
    ASSERT_EQ(text.pRefString->m_refCount, 4);
    // Shrinking to 1 releases the two strings that fall off: 4 goes to 2.
    ResizeArray(strings.pArray, 1);
    EXPECT_EQ(ArrayGetLength(&strings), 1);
    EXPECT_EQ(text.pRefString->m_refCount, 2);
    // A negative size acts as 0 and releases the last copy: 2 goes to 1.
    ResizeArray(strings.pArray, -3);
    EXPECT_EQ(ArrayGetLength(&strings), 0);
    EXPECT_EQ(text.pRefString->m_refCount, 1);
}

TEST_F(ArrayTest, AppendingAnArrayToItselfAddsOneReferenceAndMissingOperandsDoNothing)
{
    VXRValue v = NewArray({Real(1)});
    const int refs = v.pArray->m_refCount;
    // Appending an array to itself stores a reference to its own block and adds exactly one to its
    // count.
    AddRValueToArray(&v, &v);
    ASSERT_EQ(ArrayGetLength(&v), 2);
    EXPECT_EQ(El(v, 1).pArray, v.pArray);
    EXPECT_EQ(v.pArray->m_refCount, refs + 1);

    VXRValue item = Real(7);
    VXRValue plain = Real(3);
    // A null target, a null item and a non-array target each leave everything unchanged.
    AddRValueToArray(nullptr, &item);
    AddRValueToArray(&v, nullptr);
    AddRValueToArray(&plain, &item);
    EXPECT_EQ(ArrayGetLength(&v), 2);
    ExpectReal(plain, 3.0, "a plain value");
}

// ---- Nested writes and the write barrier ----

TEST_F(ArrayTest, NestedWriteIntoAPlainValueCreatesBothArrays)
{
    VXObjectBase* container = OldStruct();
    // The read container is the old struct, so it becomes the barrier parent of any array the
    // nested read creates.
    g_pGetRValueContainer = container;
    VXRValue v(5.0);
    VXRValue cell;
    // The real 5 becomes an array of length 3, and the result points at its element 2.
    ASSERT_TRUE(GET_RValue(&cell, &v, nullptr, 2, true, true));
    ASSERT_EQ(KIND_RValue(&v), static_cast<uint32_t>(VALUE_ARRAY));
    ASSERT_EQ(cell.kind, static_cast<uint32_t>(VALUE_PTR));
    auto* inner = static_cast<RValue*>(cell.ptr);
    EXPECT_EQ(inner, &El(v, 2));
    EXPECT_EQ(g_pArraySetContainer, v.pArray);

    VXRValue seven(7.0);
    // Writing through the returned cell makes element 2 an array of length 5 while the outer array
    // stays at length 3.
    SET_RValue(inner, &seven, nullptr, 4);
    ASSERT_EQ(ArrayGetLength(&v), 3);
    ASSERT_EQ(ArrayGetLength(inner), 5);
    ExpectReal(inner->pArray->m_Array[4], 7, "v[2][4]");

    // The outer array went under the read container, the inner one under the outer array.
    EXPECT_TRUE(IsYoungRoot(v.pArray));
    // The outer array is not older than the inner one, so storing the inner array into it records
    // no root.
    EXPECT_FALSE(IsYoungRoot(inner->pArray));
}

TEST_F(ArrayTest, InnerArrayOfANestedWriteIsRegisteredUnderTheOuterArray)
{
    VXRValue v = NewArray({Real(1)});
    // The outer array is made old here, so an array created inside it must be recorded as a root.
    v.pArray->m_GCgen = 4;
    g_pGetRValueContainer = NewStruct();
    VXRValue cell;
    ASSERT_TRUE(GET_RValue(&cell, &v, nullptr, 0, true, true));
    RefDynamicArrayOfRValue* inner = El(v, 0).pArray;
    ASSERT_NE(inner, nullptr);
    // The inner array is stored with flags 0.
    EXPECT_EQ(El(v, 0).flags, 0u);
    EXPECT_TRUE(IsYoungRoot(inner));

    // An element that already is an array is reached as it is.
    VXRValue again;
    // A second nested read of element 0 reuses the inner array instead of replacing it.
    ASSERT_TRUE(GET_RValue(&again, &v, nullptr, 0, true, true));
    EXPECT_EQ(El(v, 0).pArray, inner);
}

TEST_F(ArrayTest, NewArraysOfWritesGoUnderTheContextTopOrTheGlobalObject)
{
    // With no context pushed, a new array from a write goes under the global object, which is old,
    // so it is recorded.
    g_pGlobal = OldStruct();
    VXRValue underGlobal(1.0);
    VXRValue x(2.0);
    SET_RValue(&underGlobal, &x, nullptr, 0);
    EXPECT_TRUE(IsYoungRoot(underGlobal.pArray));

    // A young context top takes precedence over the old global, so the array made under it is not
    // recorded.
    PushContextStack(NewStruct());
    VXRValue underTop(1.0);
    SET_RValue(&underTop, &x, nullptr, 0);
    PopContextStack(1);
    EXPECT_FALSE(IsYoungRoot(underTop.pArray));
}

TEST_F(ArrayTest, PrepareWithANegativeIndexIsOutOfRange)
{
    VXRValue v = NewArray({Real(1)});
    VXRValue cell;
    // The nested path refuses a negative index like a read does: false, a real zero result and an
    // index error recorded.
    EXPECT_FALSE(GET_RValue(&cell, &v, nullptr, -3, true, true));
    ExpectIndexRecord(-3, 1);
    ExpectReal(cell, 0, "result");
}

// ---- Property objects in the read and write paths ----

struct PropertyCall {
    int calls = 0;
    VXObjectBase* self = nullptr;
    VXObjectBase* other = nullptr;
    int argc = -1;
    RValue first{};
    RValue second{};
};
// A global, because the callbacks are plain function pointers and have nowhere else to report.
PropertyCall g_call;

void Record(CInstance* self, CInstance* other, int argc)
{
    ++g_call.calls;
    // The CInstance pointers are cast back so they can be compared with the test's own objects.
    g_call.self = reinterpret_cast<VXObjectBase*>(self);
    g_call.other = reinterpret_cast<VXObjectBase*>(other);
    g_call.argc = argc;
}

VXRValue& GetterOf42(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args)
{
    Record(self, other, argc);
    // args[0] carries the index as the caller gave it.
    g_call.first = *args[0];
    result = VXRValue(42.0);
    return result;
}

VXRValue& GetterOfANewArray(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args)
{
    Record(self, other, argc);
    // The old result is released before it is overwritten with a fresh array, whose owner is never
    // stamped.
    FREE_RValue(&result);
    result.pArray = ARRAY_RefAlloc();
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    return result;
}

VXRValue& RecordingSetter(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args)
{
    Record(self, other, argc);
    // The value being written arrives in args[0] and the index in args[1].
    g_call.first = *args[0];
    g_call.second = *args[1];
    return result;
}

class PropertyTest : public ArrayTest {
protected:
    void SetUp() override
    {
        ArrayTest::SetUp();
        // Each property test starts with no recorded call.
        g_call = PropertyCall{};
    }
};

TEST_F(PropertyTest, ReadCallsTheGetterWithTheBoundObjectAndTheIndex)
{
    VXObjectBase* self = NewStruct();
    VXObjectBase* owner = NewStruct();
    VXRValue unbound = Obj(NewProperty(nullptr, GetterOf42, RecordingSetter));
    VXRValue bound = Obj(NewProperty(owner, GetterOf42, RecordingSetter));
    struct Case {
        const char* name;
        RValue* property;
        int index;
        VXObjectBase* runsOn;
    } cases[] = {
        {"unbound, whole", &unbound, kNoIndex, self},
        {"unbound, indexed (no error for a property)", &unbound, 3, self},
        {"bound, whole", &bound, kNoIndex, owner},
    };
    for (const Case& c : cases) {
        g_call = PropertyCall{};
        VXRValue got("old");
        // An indexed read of a property calls the getter instead of raising the not-an-array
        // error.
        EXPECT_TRUE(GET_RValue(&got, c.property, self, c.index)) << c.name;
        ExpectReal(got, 42, c.name);
        EXPECT_EQ(g_call.calls, 1) << c.name;
        EXPECT_EQ(g_call.self, c.runsOn) << c.name;
        EXPECT_EQ(g_call.other, c.runsOn) << c.name;
        EXPECT_EQ(g_call.argc, 1) << c.name;
        EXPECT_EQ(g_call.first.kind, static_cast<uint32_t>(VALUE_INT64)) << c.name;
        // The index reaches the getter as an int64, kNoIndex included.
        EXPECT_EQ(g_call.first.v64, static_cast<int64_t>(c.index)) << c.name;
    }
}

TEST_F(PropertyTest, WriteCallsTheSetterAndKeepsTheProperty)
{
    VXObjectBase* self = NewStruct();
    VXObjectBase* property = NewProperty(nullptr, GetterOf42, RecordingSetter);
    VXRValue cell = Obj(property);
    VXRValue x(8.0);
    // A whole write calls the setter and leaves the property in the cell instead of overwriting
    // it.
    SET_RValue(&cell, &x, self, kNoIndex);
    EXPECT_EQ(cell.pObj, property);
    EXPECT_EQ(g_call.calls, 1);
    EXPECT_EQ(g_call.self, self);
    EXPECT_EQ(g_call.argc, 1);
    ExpectReal(g_call.first, 8, "value argument");
    // The whole write passes INT32_MIN as the index.
    EXPECT_EQ(g_call.second.v64, static_cast<int64_t>(INT32_MIN));

    // An element holding a property is written through its setter as well.
    VXRValue v = NewArray({cell});
    // Element 0 holds the property, so the write calls the setter with index 0 and the element
    // keeps the property.
    SET_RValue(&v, &x, self, 0);
    EXPECT_EQ(g_call.calls, 2);
    EXPECT_EQ(g_call.second.v64, 0);
    EXPECT_EQ(El(v, 0).pObj, property);
}

TEST_F(PropertyTest, MissingFunctionsAndSelvesAreErrors)
{
    VXObjectBase* self = NewStruct();
    VXRValue noFunctions = Obj(NewProperty(nullptr, nullptr, nullptr));
    VXRValue unbound = Obj(NewProperty(nullptr, GetterOf42, RecordingSetter));
    VXRValue got;
    VXRValue x(1.0);
    EXPECT_EQ(ErrorOf([&] { GET_RValue(&got, &noFunctions, self, kNoIndex); }), "Unable to get property");
    EXPECT_EQ(ErrorOf([&] { SET_RValue(&noFunctions, &x, self, kNoIndex); }), "Unable to set property");
    EXPECT_EQ(ErrorOf([&] { GET_RValue(&got, &unbound, nullptr, kNoIndex); }),
              "Dynamically bound property called with NULL self");
    EXPECT_EQ(ErrorOf([&] { SET_RValue(&unbound, &x, nullptr, kNoIndex); }),
              "Dynamically bound property called with NULL self");
    // Each error is raised before any callback runs.
    EXPECT_EQ(g_call.calls, 0);
}

TEST_F(PropertyTest, ArrayFromAGetterIsRegisteredUnderTheContextTop)
{
    VXObjectBase* self = NewStruct();
    VXRValue property = Obj(NewProperty(nullptr, GetterOfANewArray, nullptr));
    // The context top is old, so an array that comes back from the getter must be recorded under
    // it.
    PushContextStack(OldStruct());
    VXRValue got;
    GET_RValue(&got, &property, self, kNoIndex);
    PopContextStack(1);
    ASSERT_EQ(KIND_RValue(&got), static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_TRUE(IsYoungRoot(got.pArray));
}

// ---- Immutable arrays ----

TEST_F(ArrayTest, ImmutableArrayRefusesWrites)
{
    VXRValue v = NewArray({Real(1)});
    // The flag is set directly on the block; both write paths must refuse it and leave element 0
    // alone.
    v.pArray->m_flags |= ARRAY_FLAG_IMMUTABLE;
    VXRValue x(2.0);
    EXPECT_EQ(ErrorOf([&] { SET_RValue(&v, &x, nullptr, 0); }), "Unable to write to immutable array");
    EXPECT_EQ(ErrorOf([&] { ARRAY_LVAL_RValue(&v, 0); }), "Unable to write to immutable array");
    ExpectReal(El(v, 0), 1, "element 0");
}

// ---- Limits: indexes and sizes the runner refuses ----

TEST_F(ArrayTest, AbsurdIndexesAndSizesAreScriptErrors)
{
    VXRValue v = NewArray({Real(1)});
    VXRValue x(2.0);
    VXRValue cell;
    const std::string maxIndex = "array index 2147483647 out of range";
    EXPECT_EQ(ErrorOf([&] { SET_RValue(&v, &x, nullptr, INT32_MAX); }), maxIndex);
    // ARRAY_MAX_LENGTH itself is refused as an index, so the largest index accepted is one below
    // it.
    EXPECT_EQ(ErrorOf([&] { SET_RValue(&v, &x, nullptr, ARRAY_MAX_LENGTH); }),
              "array index " + std::to_string(ARRAY_MAX_LENGTH) + " out of range");
    EXPECT_EQ(ErrorOf([&] { GET_RValue(&cell, &v, nullptr, INT32_MAX, true, true); }), maxIndex);
    EXPECT_EQ(ErrorOf([&] { ARRAY_LVAL_RValue(&v, INT32_MAX); }), maxIndex);
    EXPECT_EQ(ErrorOf([&] { Array_SetLength(v.pArray, ARRAY_MAX_LENGTH + 1); }), "array size too large");
    EXPECT_EQ(ArrayGetLength(&v), 1);
    VXRValue plain(0.0);
    // A refused count leaves the target as the real zero it held.
    EXPECT_EQ(ErrorOf([&] { CreateArray(&plain, INT32_MAX); }), "array size too large");
    ExpectReal(plain, 0, "CreateArray target");

    // A full array refuses an append before it touches the block.
    VXRValue full = NewArray({});
    // The length is set without allocating a block, then put back to 0 so TearDown does not walk
    // cells that do not exist.
    full.pArray->length = ARRAY_MAX_LENGTH;
    EXPECT_EQ(ErrorOf([&] { AddRValueToArray(&full, &x); }), "array size too large");
    full.pArray->length = 0;
}

TEST_F(ArrayTest, AbsurdIndexWithErrorsSuppressedWritesNothing)
{
    VXRValue v = NewArray({Real(1)});
    VXRValue x(2.0);
    g_fSuppressErrors = true;
    // With errors suppressed the write only raises Code_Error_Occured, and the lvalue path gives
    // null instead of a cell.
    SET_RValue(&v, &x, nullptr, INT32_MAX);
    EXPECT_TRUE(Code_Error_Occured);
    EXPECT_EQ(ARRAY_LVAL_RValue(&v, INT32_MAX), nullptr);
    EXPECT_EQ(ArrayGetLength(&v), 1);
    ExpectReal(El(v, 0), 1, "element 0");
}

// ---- Copying ----

TEST_F(ArrayTest, CopyRefArrayAndUnrefCopiesARangeAndDropsAReference)
{
    VXRValue inner = NewArray({Real(9)});
    VXRValue v = NewArray({Real(0), Str("one"), inner, Real(3)});
    Array_IncRef(v.pArray);  // the reference the copy takes over
    // The copy takes over the extra reference, so the source's count drops back to 1; the copy is
    // owned by B, holds one reference and shares the inner array (count 3: inner, v's element and
    // the copy's element).
    RefDynamicArrayOfRValue* whole = CopyRefArrayAndUnref(v.pArray, kOwnerB, 0, ARRAY_COPY_ALL);
    EXPECT_EQ(Array_GetRef(v.pArray), 1);
    EXPECT_EQ(whole->length, 4);
    EXPECT_EQ(whole->m_Owner, kOwnerB);
    EXPECT_EQ(whole->m_refCount, 1);
    EXPECT_EQ(whole->m_Array[2].pArray, inner.pArray);
    EXPECT_EQ(Array_GetRef(inner.pArray), 3);
    EXPECT_EQ(El(v, 1).pRefString->m_refCount, 2);

    Array_IncRef(v.pArray);
    // Start 1 with count 2 copies exactly the string and the inner array.
    RefDynamicArrayOfRValue* middle = CopyRefArrayAndUnref(v.pArray, kOwnerB, 1, 2);
    ASSERT_EQ(middle->length, 2);
    EXPECT_EQ(std::string(StringText(&middle->m_Array[0])), "one");
    EXPECT_EQ(middle->m_Array[1].pArray, inner.pArray);

    // A range reaching past the source is cut at its end instead of reading beyond it.
    Array_IncRef(v.pArray);
    // Start 3 with count 1000 is cut to the one element that exists.
    RefDynamicArrayOfRValue* tail = CopyRefArrayAndUnref(v.pArray, kOwnerB, 3, 1000);
    ASSERT_EQ(tail->length, 1);
    ExpectReal(tail->m_Array[0], 3, "tail[0]");

    EXPECT_EQ(CopyRefArrayAndUnref(nullptr, kOwnerB, 0, ARRAY_COPY_ALL), nullptr);
}

TEST_F(ArrayTest, CopiedElementsAreRegisteredUnderTheCopy)
{
    VXRValue inner = NewArray({});
    VXRValue v = NewArray({inner});
    Array_IncRef(v.pArray);
    // New objects are born in generation 4 for this one copy; the value is reset at once so later
    // allocations are young again.
    g_NewObjGCgen = 4;
    RefDynamicArrayOfRValue* copy = CopyRefArrayAndUnref(v.pArray, kOwnerA, 0, ARRAY_COPY_ALL);
    g_NewObjGCgen = 0;
    EXPECT_EQ(copy->m_GCgen, 4);
    // The old copy remembers the store of its young element.
    EXPECT_NE(copy->m_rootGens & kGCRememberedBit, 0u);
    EXPECT_GE(GCRemembered_Count(0), 1);
}

TEST_F(ArrayTest, DeepCopyCopiesArraysAndSharesTheRest)
{
    VXRValue inner = NewArray({Real(5)});
    VXRValue src = NewArray({inner, Str("s")});
    // The value flags must pass to the copy along with the array.
    src.flags = 7;
    Array_IncRef(src.pArray);  // DEEP_COPY takes one reference of src's array over
    // A plain RValue with no destructor, released by hand with FREE_RValue.
    RValue dst = testsupport::MakeRaw(VALUE_UNDEFINED);
    DEEP_COPY_RValue(&dst, &src);
    ASSERT_EQ(dst.kind, static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_EQ(dst.flags, 7u);
    EXPECT_NE(dst.pArray, src.pArray);
    EXPECT_EQ(dst.pArray->m_Owner, kOwnerA);
    EXPECT_EQ(Array_GetRef(src.pArray), 1);
    // Only the outer array is copied; the inner array element is shared.
    EXPECT_EQ(dst.pArray->m_Array[0].pArray, inner.pArray);
    FREE_RValue(&dst);

    VXRValue text("t");
    RValue copied = testsupport::MakeRaw(VALUE_UNDEFINED);
    DEEP_COPY_RValue(&copied, &text);
    EXPECT_EQ(copied.pRefString, text.pRefString);
    EXPECT_EQ(text.pRefString->m_refCount, 2);
    FREE_RValue(&copied);

    // For an INT32 value only the low 32 bits are copied: the result is 5. The INT64 value below
    // keeps all 64 bits.
    RValue i32 = testsupport::MakeRaw(VALUE_INT32, 0x7FFFFFFF00000005ll);
    RValue out = testsupport::MakeRaw(VALUE_REAL, -1);
    DEEP_COPY_RValue(&out, &i32);
    EXPECT_EQ(out.kind, static_cast<uint32_t>(VALUE_INT32));
    EXPECT_EQ(out.v64, 5);
    RValue i64 = testsupport::MakeRaw(VALUE_INT64, 0x7FFFFFFF00000005ll);
    DEEP_COPY_RValue(&out, &i64);
    EXPECT_EQ(out.v64, 0x7FFFFFFF00000005ll);
}

// ---- Cloning ----

class CloneTest : public ArrayTest {
protected:
    // Output starts as a real zero; the default depth of 128 reaches deeper than any of these
    // trees.
    VXRValue Clone(RValue& src, double depth = 128)
    {
        VXRValue out(0.0);
        Variable_Clone(out, nullptr, nullptr, &src, depth);
        // The map of already cloned references is cleared so each clone starts fresh.
        g_recursiveReferenceMap.clear();
        return out;
    }
};

TEST_F(CloneTest, TwoReferencesToOneArrayCloneIntoTwoReferencesToOneClone)
{
    VXRValue inner = NewArray({Real(1), Str("two")});
    VXRValue src = NewArray({inner, inner, Real(3)});
    // The inner array is cloned once; both elements point at that one clone, which therefore has a
    // count of 2.
    VXRValue c = Clone(src);
    ASSERT_EQ(ArrayGetLength(&c), 3);
    EXPECT_NE(c.pArray, src.pArray);
    RefDynamicArrayOfRValue* cloned = El(c, 0).pArray;
    EXPECT_EQ(El(c, 1).pArray, cloned);
    EXPECT_NE(cloned, inner.pArray);
    EXPECT_EQ(Array_GetRef(cloned), 2);
    // The source inner array keeps its three holders: the value and the source's two elements.
    EXPECT_EQ(Array_GetRef(inner.pArray), 3);
    EXPECT_EQ(Array_GetOwner(cloned), kOwnerA);
    EXPECT_EQ(Text(cloned->m_Array[1]), "two");
    ExpectReal(El(c, 2), 3, "c[2]");
}

TEST_F(CloneTest, CyclesEndAndPointAtTheClone)
{
    VXRValue a = NewArray({Real(1)});
    // Element 1 of a refers to a itself, making a cycle.
    SET_RValue(&a, &a, nullptr, 1);
    ASSERT_EQ(El(a, 1).pArray, a.pArray);
    VXRValue c = Clone(a);
    EXPECT_NE(c.pArray, a.pArray);
    // The clone's self reference points at the clone, not the source.
    EXPECT_EQ(El(c, 1).pArray, c.pArray);
}

TEST_F(CloneTest, DepthLimitsHowFarArraysAreCopied)
{
    VXRValue inner = NewArray({Real(1)});
    VXRValue src = NewArray({inner});
    // Depth 1 copies the outer array only; depth 0 and NaN both give back the source block.
    VXRValue shallow = Clone(src, 1);
    EXPECT_NE(shallow.pArray, src.pArray);
    EXPECT_EQ(El(shallow, 0).pArray, inner.pArray);
    VXRValue none = Clone(src, 0);
    EXPECT_EQ(none.pArray, src.pArray);
    VXRValue nan = Clone(src, std::nan(""));
    EXPECT_EQ(nan.pArray, src.pArray);
}

TEST_F(CloneTest, StructsCloneTheirVariablesAndKeepMethodObjects)
{
    // Variable slot ids used only within this test.
    const int kNumber = 100000, kList = 100001, kChild = 100002, kSelf = 100003, kMethod = 100004;
    VXObjectBase* proto = NewStruct();
    VXObjectBase* s = NewStruct();
    s->m_class = "Thing";
    s->m_prototype = proto;
    VXObjectBase* child = NewStruct();
    // An object of the script-ref kind, stored as a variable; the clone shares it.
    VXObjectBase* method = Made(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_SCRIPTREF, false));
    VXRValue number(4.0);
    number.flags = 7;
    VXRValue list = NewArray({Real(1)});
    VXRValue childValue = Obj(child);
    VXRValue selfValue = Obj(s);
    VXRValue methodValue = Obj(method);
    // InternalGetVXVarRefL creates the slot, and COPY_RValue stores the value in it.
    COPY_RValue(s->InternalGetVXVarRefL(kNumber), &number);
    COPY_RValue(s->InternalGetVXVarRefL(kList), &list);
    COPY_RValue(s->InternalGetVXVarRefL(kChild), &childValue);
    COPY_RValue(s->InternalGetVXVarRefL(kSelf), &selfValue);
    COPY_RValue(s->InternalGetVXVarRefL(kMethod), &methodValue);
    VXRValue childText("inside");
    COPY_RValue(child->InternalGetVXVarRefL(kNumber), &childText);

    // Class and prototype are shared, the number keeps its flags, the array and the child struct
    // are copied, the self reference points at the clone and the method is shared.
    VXRValue c = Clone(selfValue);
    ASSERT_EQ(c.kind, static_cast<uint32_t>(VALUE_OBJECT));
    // Clones are recorded too, so TearDown frees them with the test's other objects.
    VXObjectBase* clone = Made(c.pObj);
    ASSERT_NE(clone, s);
    EXPECT_EQ(clone->m_kind, OBJECT_KIND_STRUCT);
    EXPECT_STREQ(clone->m_class, "Thing");
    EXPECT_EQ(clone->m_prototype, proto);

    RValue* n = clone->InternalReadVXVar(kNumber);
    ASSERT_NE(n, nullptr);
    ExpectReal(*n, 4, "number");
    EXPECT_EQ(n->flags, 7u);
    RValue* l = clone->InternalReadVXVar(kList);
    ASSERT_NE(l, nullptr);
    EXPECT_NE(l->pArray, list.pArray);
    ExpectReal(l->pArray->m_Array[0], 1, "list[0]");
    RValue* ch = clone->InternalReadVXVar(kChild);
    ASSERT_NE(ch, nullptr);
    ASSERT_NE(ch->pObj, child);
    Made(ch->pObj);
    RValue* chText = ch->pObj->InternalReadVXVar(kNumber);
    ASSERT_NE(chText, nullptr);
    EXPECT_EQ(Text(*chText), "inside");
    RValue* self = clone->InternalReadVXVar(kSelf);
    ASSERT_NE(self, nullptr);
    EXPECT_EQ(self->pObj, clone);
    RValue* m = clone->InternalReadVXVar(kMethod);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->pObj, method);
}

namespace {
// No-op functions; only their addresses are checked on the copied method.
void CloneMethodFn(RValue& /*result*/, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, RValue* /*args*/) {}
int CloneHasInstance(VXObjectBase* /*function*/, RValue* /*value*/) { return 0; }

CScriptRef* NewMethod()
{
    RValue v = Make(VALUE_UNDEFINED, 0);
    // VXSetScriptRef puts a new script reference object into v, which is then recorded for
    // TearDown.
    VXSetScriptRef(&v);
    return static_cast<CScriptRef*>(Made(v.pObj));
}
}  // namespace

TEST_F(CloneTest, AMethodBoundToTheSourceIsRecreatedBoundToTheClone)
{
    const int kBound = 100010, kElsewhere = 100011;
    VXObjectBase* s = NewStruct();
    VXObjectBase* other = NewStruct();
    VXObjectBase* scope = NewStruct();
    VXObjectBase* statics = NewStruct();
    CScriptRef* bound = NewMethod();
    // Every field is filled so the test can check which of them the recreated method carries over.
    bound->m_class = "method";
    bound->m_callCpp = CloneMethodFn;
    bound->m_scope = Obj(scope);
    bound->m_boundThis = Obj(s);
    bound->m_pStaticObject = statics;
    bound->m_hasInstance = CloneHasInstance;
    bound->m_construct = CloneMethodFn;
    bound->m_tag = "tick";
    bound->m_flags |= OBJECT_FLAG_CONSTRUCTOR;
    bound->Add("ac_method_var", 1.0);
    CScriptRef* boundElsewhere = NewMethod();
    boundElsewhere->m_boundThis = Obj(other);
    VXRValue boundValue = Obj(bound);
    // The value flags of the method reference must survive the recreation.
    boundValue.flags = 5;
    VXRValue elsewhereValue = Obj(boundElsewhere);
    COPY_RValue(s->InternalGetVXVarRefL(kBound), &boundValue);
    COPY_RValue(s->InternalGetVXVarRefL(kElsewhere), &elsewhereValue);

    VXRValue selfValue = Obj(s);
    VXRValue c = Clone(selfValue);
    ASSERT_EQ(c.kind, static_cast<uint32_t>(VALUE_OBJECT));
    VXObjectBase* clone = Made(c.pObj);

    RValue* m = clone->InternalReadVXVar(kBound);
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->kind, static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(m->flags, 5u);
    ASSERT_NE(m->pObj, bound);
    // A new script reference object bound to the clone replaces the source method.
    auto* copy = dynamic_cast<CScriptRef*>(Made(m->pObj));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_boundThis.kind, static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(copy->m_boundThis.pObj, clone);
    EXPECT_STREQ(copy->m_class, "method");
    EXPECT_EQ(copy->m_callCpp, CloneMethodFn);
    // The call entries the source never set stay null on the copy.
    EXPECT_EQ(copy->m_callScript, nullptr);
    EXPECT_EQ(copy->m_callVXC, nullptr);
    EXPECT_EQ(copy->m_scope.kind, static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(copy->m_scope.pObj, scope);
    EXPECT_EQ(copy->m_pStaticObject, statics);
    EXPECT_EQ(copy->m_hasInstance, CloneHasInstance);
    EXPECT_EQ(copy->m_construct, CloneMethodFn);
    EXPECT_STREQ(copy->m_tag, "tick");
    // Variables and the constructor flag are the source method's own.
    EXPECT_FALSE(copy->m_flags & OBJECT_FLAG_CONSTRUCTOR);
    EXPECT_FALSE(copy->HasValue("ac_method_var"));
    // The source keeps its method, still bound to the source.
    EXPECT_EQ(bound->m_boundThis.pObj, s);

    // A method bound to another object is shared unchanged.
    RValue* e = clone->InternalReadVXVar(kElsewhere);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->pObj, boundElsewhere);
}

TEST_F(CloneTest, ScalarsAndEdgeKinds)
{
    VXRValue text("t");
    // Strings are shared, not copied.
    VXRValue copy = Clone(text);
    EXPECT_EQ(copy.pRefString, text.pRefString);

    // Values without an array or object have nothing to clone and are shared as they are.
    VXRValue src = NewArray({Arr(nullptr), Obj(nullptr), Undefined()});
    VXRValue c = Clone(src);
    ASSERT_EQ(ArrayGetLength(&c), 3);
    EXPECT_EQ(El(c, 0).kind, static_cast<uint32_t>(VALUE_ARRAY));
    EXPECT_EQ(El(c, 0).pArray, nullptr);
    EXPECT_EQ(El(c, 1).kind, static_cast<uint32_t>(VALUE_OBJECT));
    EXPECT_EQ(El(c, 1).pObj, nullptr);
    EXPECT_EQ(El(c, 2).kind, static_cast<uint32_t>(VALUE_UNDEFINED));

    VXRValue unset = Unset();
    // Cloning an unset value is an error with the message shown.
    EXPECT_EQ(ErrorOf([&] { Clone(unset); }), "STRING argument is unset");

    for (uint32_t kind : {uint32_t(VALUE_VEC3), uint32_t(VALUE_ACCESSOR), uint32_t(VALUE_NULL), 0x10u}) {
        VXRValue odd = Make(kind, 1234);
        VXRValue out(6.0);
        // For these kinds Variable_Clone leaves the output holding the real 6 it had before.
        Variable_Clone(out, nullptr, nullptr, &odd, 128);
        ExpectReal(out, 6, "unchanged");
    }
}

// ---- Helpers kept with the array layer ----

TEST_F(ArrayTest, AppendAndLength)
{
    VXRValue v = NewArray({});
    VXRValue s("s");
    // Two appends of one string give it three holders.
    AddRValueToArray(&v, &s);
    AddRValueToArray(&v, &s);
    EXPECT_EQ(ArrayGetLength(&v), 2);
    EXPECT_EQ(s.pRefString->m_refCount, 3);

    VXRValue number(1.0);
    // Appending to a non-array changes nothing; ArrayGetLength gives -1 for non-arrays and for an
    // array value with no block.
    AddRValueToArray(&number, &s);
    ExpectReal(number, 1, "not an array");
    VXRValue nullArray = Arr(nullptr);
    EXPECT_EQ(ArrayGetLength(&number), -1);
    EXPECT_EQ(ArrayGetLength(&nullArray), -1);
}

TEST_F(ArrayTest, SetLengthReleasesTheCellsItCutsOff)
{
    VXRValue s("s");
    VXRValue v = NewArray({s, s, s});
    ASSERT_EQ(s.pRefString->m_refCount, 4);
    // Cutting to length 1 releases the two strings that fall off: 4 goes to 2.
    Array_SetLength(v.pArray, 1);
    EXPECT_EQ(ArrayGetLength(&v), 1);
    EXPECT_EQ(s.pRefString->m_refCount, 2);
    Array_SetLength(v.pArray, 3);
    ExpectReal(El(v, 2), 0, "regrown cell");
    // A negative length acts as 0 and frees the block, leaving m_Array null.
    Array_SetLength(v.pArray, -4);
    EXPECT_EQ(ArrayGetLength(&v), 0);
    EXPECT_EQ(v.pArray->m_Array, nullptr);
    EXPECT_EQ(s.pRefString->m_refCount, 1);
}

TEST_F(ArrayTest, SortComparators)
{
    VXRValue v = NewArray({Real(3), Real(1), Real(2), Real(1.000001)});
    // 1 and 1.000001 compare equal, so only their place before 2 is checked, not their order
    // between themselves.
    std::qsort(v.pArray->m_Array, 4, sizeof(RValue), cmp_ascending);
    EXPECT_EQ(El(v, 0).val < 1.1 && El(v, 1).val < 1.1, true);
    ExpectReal(El(v, 2), 2, "ascending[2]");
    ExpectReal(El(v, 3), 3, "ascending[3]");
    std::qsort(v.pArray->m_Array, 4, sizeof(RValue), cmp_descending);
    ExpectReal(El(v, 0), 3, "descending[0]");
    ExpectReal(El(v, 1), 2, "descending[1]");
    // After the descending sort, cells 2 and 3 hold 1 and 1.000001, which the comparator treats as
    // equal.
    EXPECT_EQ(cmp_ascending(&El(v, 2), &El(v, 3)), 0);
}

TEST_F(ArrayTest, DuplicateMultiplyRepeatsText)
{
    struct Case {
        const char* name;
        VXRValue count;
        VXRValue text;
        const char* expected;
    } cases[] = {
        {"three", Real(3), Str("ab"), "ababab"},
        {"zero", Real(0), Str("ab"), ""},
        {"negative", Real(-2), Str("ab"), ""},
        {"count from a string", Str("2"), Str("xy"), "xyxy"},
        {"not a string", Real(2), Real(5), ""},
        {"string without record", Real(2), NoRecord(), ""},
    };
    for (Case& c : cases) {
        // The count value is replaced by the text repeated that many times; a string count is
        // converted, while zero, a negative count, non-string text and a string without a record
        // all give an empty string.
        VXDuplicateMultiply(&c.count, c.text);
        EXPECT_EQ(Text(c.count), c.expected) << c.name;
    }
    // The text may be the value itself.
    VXRValue self("3");
    // Count and text are the same value: the text "3" read as count 3 gives "333".
    VXDuplicateMultiply(&self, self);
    EXPECT_EQ(Text(self), "333");

    VXRValue huge(1073741824.0);
    // A count of 1073741824 raises an error and leaves the count value unchanged.
    EXPECT_NE(ErrorOf([&] { VXDuplicateMultiply(&huge, Str("ab")); }), "<no error>");
    ExpectReal(huge, 1073741824.0, "unchanged");
}

}  // namespace
