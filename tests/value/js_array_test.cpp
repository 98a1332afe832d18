// Arguments objects and Array objects: elements in a backing store under key 1, index names
// mapped onto it, growth and length changes of the store.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "script/js_array_natives.h"
#include "support/script_error.h"
#include "value/js_array.h"
#include "value/object_base.h"
#include "value/ref_string.h"
#include "value/script_ref.h"
#include "value/conversions.h"
#include "value/struct_builtins.h"
#include "value/struct_property.h"
#include "value/variable_names.h"

namespace {

// Collects every object a test allocates and frees each one in the destructor, so cleanup still
// runs when an ASSERT ends a test early.
class Made {
public:
    ~Made()
    {
        for (VXObjectBase* obj : m_objects) VXObjectBase::Free(obj, false);
    }
    // Records the pointer and hands it back unchanged, so an allocation can be wrapped inline, as
    // in made(VXObjectBase::Alloc(...)).
    VXObjectBase* operator()(VXObjectBase* obj)
    {
        m_objects.push_back(obj);
        return obj;
    }

private:
    std::vector<VXObjectBase*> m_objects;
};

RValue Real(double d) { return testsupport::RawReal(d); }
RValue ObjectValue(VXObjectBase* obj) { return testsupport::RawObject(obj); }

// The value is set undefined before the string is created into it; each test releases the strings
// it makes with FREE_RValue.
RValue Text(const char* text)
{
    RValue v;
    SetUndefined(&v);
    VXCreateString(&v, text);
    return v;
}

// A negative slot id means the name was never defined, so this returns null; tests use that to
// check a property is absent, such as "callee" on a strict Arguments object.
RValue* Member(VXObjectBase* obj, const char* name)
{
    const int id = Code_Variable_Find_Slot_From_Name(obj, name);
    return id < 0 ? nullptr : ObjectVarReadCell(obj, id);
}

// Slot 1 holds the element store for both Arguments and Array objects; pObj is read without
// checking the kind, so this is only used on objects built by these helpers.
VXObjectBase* StoreOf(VXObjectBase* obj) { return ObjectVarReadCell(obj, 1)->pObj; }

// A function object whose "length" is n.
VXObjectBase* Callee(Made& made, int n) { return made(JS_SetupFunction(F_QSL_Method_toString, n, false)); }

// An Arguments object; it and its store are freed with the test.
VXObjectBase* Arguments(Made& made, VXObjectBase* callee, int count, RValue* args, bool strict)
{
    RValue out;
    SetUndefined(&out);
    CreateArgumentsObject(out, callee, count, args, strict);
    // The object and its store are registered separately because Made frees each pointer it holds.
    made(out.pObj);
    made(StoreOf(out.pObj));
    return out.pObj;
}

// An Array object over an empty store.
VXObjectBase* ArrayObject(Made& made)
{
    // The Array is assembled by hand: the "Array" class name and the two callbacks route index
    // names to the store, and slot 1 gets a fresh empty store.
    VXObjectBase* obj = made(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
    obj->m_class = "Array";
    obj->m_getOwnProperty = JS_Array_GetOwnProperty;
    obj->m_defineOwnProperty = JS_Array_DefineOwnProperty;
    VXObjectBase* store = made(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
    *obj->InternalGetVXVar(1) = ObjectValue(store);
    return obj;
}

// The read must report the access as handled; out starts unset, so a read that finds nothing
// leaves it unset.
RValue Get(VXObjectBase* obj, RValue index)
{
    RValue target = ObjectValue(obj);
    RValue out;
    SetUnset(&out);
    EXPECT_TRUE(JSArrayGet(&target, &index, &out));
    return out;
}

// The native getter gets the object as its self argument, and the result is read as a real without
// checking its kind.
double Length(VXObjectBase* obj)
{
    RValue result;
    SetUndefined(&result);
    F_JS_Array_getLength(result, reinterpret_cast<CInstance*>(obj), nullptr, 0, nullptr);
    return result.val;
}

// The new length goes in as the single argument.
void SetLength(VXObjectBase* obj, double n)
{
    RValue arg = Real(n);
    RValue result;
    SetUndefined(&result);
    F_JS_Array_setLength(result, reinterpret_cast<CInstance*>(obj), nullptr, 1, &arg);
}

}  // namespace

// ---- Arguments objects ----

TEST(ArgumentsObject, HoldsTheArgumentsPaddedToTheCalleesLength)
{
    Made made;
    // Callee length 3 with one argument: the store takes max(3, 1) = 3 cells, while the "length"
    // member holds the argument count, 1.
    VXObjectBase* callee = Callee(made, 3);
    RValue args[1] = {Text("first")};
    VXObjectBase* obj = Arguments(made, callee, 1, args, false);
    EXPECT_STREQ(obj->m_class, "Arguments");
    EXPECT_EQ(obj->m_getOwnProperty, JS_Argument_Get);
    EXPECT_TRUE(obj->IsExtensible());
    EXPECT_EQ(obj->m_prototype, g_VXJSStandardBuiltInObjectPrototype);
    RValue* length = Member(obj, "length");
    ASSERT_NE(length, nullptr);
    EXPECT_EQ(length->kind, static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(length->val, 1.0);
    EXPECT_EQ(length->flags, 6u);
    RValue* calleeCell = Member(obj, "callee");
    ASSERT_NE(calleeCell, nullptr);
    EXPECT_EQ(calleeCell->pObj, callee);
    EXPECT_EQ(calleeCell->flags, 6u);
    EXPECT_EQ(StoreOf(obj)->m_nvars, 3u) << "max(callee length, argument count) cells";

    RValue out;
    SetUnset(&out);
    JS_Argument_Get(obj, &out, "0");
    EXPECT_EQ(StringText(&out), std::string("first"));
    EXPECT_EQ(out.flags, 7u);
    JS_Argument_Get(obj, &out, "");
    EXPECT_EQ(StringText(&out), std::string("first")) << "the empty name reads element 0";
    // Cells past the arguments exist only as padding, so index 1 reads undefined.
    JS_Argument_Get(obj, &out, "1");
    EXPECT_EQ(KIND_RValue(&out), static_cast<uint32_t>(VALUE_UNDEFINED)) << "padding reads undefined";
    // Index 5 lies outside the 3-cell store, so the lookup falls through to the object's
    // variables, where nothing is defined, and out stays unset.
    JS_Argument_Get(obj, &out, "5");
    EXPECT_EQ(KIND_RValue(&out), static_cast<uint32_t>(VALUE_UNSET)) << "beyond the store: the variable map";
    JS_Argument_Get(obj, &out, "length");
    EXPECT_EQ(out.val, 1.0);
    FREE_RValue(&out);
    FREE_RValue(&args[0]);
}

TEST(ArgumentsObject, StrictCallsHaveNoCalleeAndMoreArgumentsWinOverTheLength)
{
    Made made;
    // Callee length 1 with three arguments: max(1, 3) gives three cells, all filled.
    VXObjectBase* callee = Callee(made, 1);
    RValue args[3] = {Real(1), Real(2), Real(3)};
    VXObjectBase* obj = Arguments(made, callee, 3, args, true);
    EXPECT_EQ(Member(obj, "callee"), nullptr);
    EXPECT_EQ(StoreOf(obj)->m_nvars, 3u);
    RValue out;
    SetUnset(&out);
    JS_Argument_Get(obj, &out, "2");
    EXPECT_EQ(out.val, 3.0);
    // A callee without "length" gives a store of the arguments alone.
    VXObjectBase* none = Arguments(made, nullptr, 0, nullptr, false);
    EXPECT_EQ(StoreOf(none)->m_nvars, 0u);
    EXPECT_EQ(Member(none, "callee"), nullptr);
}

TEST(ArgumentsObject, PutWritesElementsAndDefinesOtherNames)
{
    Made made;
    VXObjectBase* callee = Callee(made, 2);
    RValue args[2] = {Real(1), Real(2)};
    VXObjectBase* obj = Arguments(made, callee, 2, args, false);
    RValue value = Real(42);
    value.flags = 7;
    // Index 1 lies inside the 2-cell store, so the write replaces that element in place.
    JS_Argument_Put(obj, &value, "1");
    RValue out;
    SetUnset(&out);
    JS_Argument_Get(obj, &out, "1");
    EXPECT_EQ(out.val, 42.0);

    // A name that is not an index becomes an ordinary member of the object.
    JS_Argument_Put(obj, &value, "extra");
    ASSERT_NE(Member(obj, "extra"), nullptr);
    EXPECT_EQ(Member(obj, "extra")->val, 42.0);

    // An index beyond the store is kept as a named property, so it reads back.
    JS_Argument_Put(obj, &value, "7");
    // The write to "7" leaves the store at its 2 cells.
    EXPECT_EQ(StoreOf(obj)->m_nvars, 2u);
    JS_Argument_Get(obj, &out, "7");
    EXPECT_EQ(out.val, 42.0);
}

// ---- Array objects ----

TEST(ArrayObject, WritingPastTheEndGrowsTheStoreWithUndefinedCells)
{
    Made made;
    VXObjectBase* array = ArrayObject(made);
    RValue target = ObjectValue(array);
    RValue index = Real(5);
    RValue value = Text("five");
    // The store is empty with capacity 0; half again of 0 cannot cover index 5, so the store is
    // sized exactly to index + 1 = 6, and cells 0 to 4 are filled with undefined.
    EXPECT_TRUE(JSArrayPut(&target, &index, &value));
    VXObjectBase* store = StoreOf(array);
    EXPECT_EQ(store->m_nvars, 6u);
    EXPECT_EQ(store->m_capacity, 6u);
    EXPECT_EQ(Length(array), 6.0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(KIND_RValue(&store->m_yyvars[i]), static_cast<uint32_t>(VALUE_UNDEFINED)) << i;
    EXPECT_EQ(StringText(&store->m_yyvars[5]), std::string("five"));
    EXPECT_EQ(store->m_yyvars[5].flags, 6u);

    RValue read = Get(array, Real(5));
    EXPECT_EQ(StringText(&read), std::string("five"));
    FREE_RValue(&read);
    // A negative index, the index one past the end and an undefined index all read undefined while
    // still being reported as handled.
    for (RValue index2 : {Real(-1), Real(6), testsupport::MakeRaw(VALUE_UNDEFINED)}) {
        RValue out = Get(array, index2);
        EXPECT_EQ(KIND_RValue(&out), static_cast<uint32_t>(VALUE_UNDEFINED)) << REAL_RValue(&index2);
    }
    // Capacity grows by half again when that covers the index.
    RValue six = Real(6);
    EXPECT_TRUE(JSArrayPut(&target, &six, &value));
    // Capacity was 6 and index 6 needs 7 cells; 6 plus half of 6 is 9, which covers it.
    EXPECT_EQ(store->m_capacity, 9u);
    EXPECT_EQ(store->m_nvars, 7u);
    FREE_RValue(&value);
}

TEST(ArrayObject, BadIndicesAreErrorsNotWrites)
{
    Made made;
    VXObjectBase* array = ArrayObject(made);
    RValue target = ObjectValue(array);
    RValue value = Real(1);
    // A negative, a fractional and a very large index each raise a script error; ErrorOf yields
    // "<no error>" when nothing is raised.
    for (double d : {-1.0, 1.5, 1e12}) {
        RValue index = Real(d);
        EXPECT_NE(testsupport::ErrorOf([&] { JSArrayPut(&target, &index, &value); }), "<no error>") << d;
    }
    // None of the failed writes touched the store.
    EXPECT_EQ(StoreOf(array)->m_nvars, 0u);
    RValue ptr = testsupport::MakeRaw(VALUE_PTR);
    VXObjectBase* plain = made(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
    RValue plainTarget = ObjectValue(plain);
    RValue out;
    SetUnset(&out);
    EXPECT_NE(testsupport::ErrorOf([&] { JSArrayGet(&plainTarget, &ptr, &out); }), "<no error>");
    RValue notObject = Real(3);
    RValue index = Real(0);
    // A target that is not an object is refused by both calls with false rather than an error.
    EXPECT_FALSE(JSArrayGet(&notObject, &index, &out));
    EXPECT_FALSE(JSArrayPut(&notObject, &index, &value));
}

TEST(ArrayObject, NamesGoToTheStoreOrTheObject)
{
    Made made;
    VXObjectBase* array = ArrayObject(made);
    RValue target = ObjectValue(array);
    RValue name = Text("tag");
    RValue value = Real(8);
    // A non-index name on an Array returns false, yet the value lands as a member of the store,
    // with flags 0.
    EXPECT_FALSE(JSArrayPut(&target, &name, &value));
    ASSERT_NE(Member(StoreOf(array), "tag"), nullptr);
    EXPECT_EQ(Member(StoreOf(array), "tag")->val, 8.0);
    EXPECT_EQ(Member(StoreOf(array), "tag")->flags, 0u);

    VXObjectBase* plain = made(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
    RValue plainTarget = ObjectValue(plain);
    // On a plain object the put also returns false, but the later get finds the value and returns
    // true.
    EXPECT_FALSE(JSArrayPut(&plainTarget, &name, &value));
    RValue out;
    SetUnset(&out);
    EXPECT_TRUE(JSArrayGet(&plainTarget, &name, &out));
    EXPECT_EQ(out.val, 8.0);
    RValue missing = Text("missing");
    // An undefined name on a plain object makes the get return false.
    EXPECT_FALSE(JSArrayGet(&plainTarget, &missing, &out));
    FREE_RValue(&name);
    FREE_RValue(&missing);
}

TEST(ArrayObject, CallbacksMapIndexNamesOntoElements)
{
    Made made;
    VXObjectBase* array = ArrayObject(made);
    RValue value = Real(3);
    // Defining index "2" on an empty Array fills cells 0 and 1 with undefined, so the length
    // becomes 3.
    EXPECT_EQ(JS_Array_DefineOwnProperty(array, "2", &value, false), 1);
    EXPECT_EQ(Length(array), 3.0);
    EXPECT_EQ(JS_Array_Put(array, &value, "0"), 1);
    RValue out;
    SetUnset(&out);
    JS_Array_GetOwnProperty(array, &out, "0");
    EXPECT_EQ(out.val, 3.0);
    JS_Array_GetOwnProperty(array, &out, "1");
    EXPECT_EQ(KIND_RValue(&out), static_cast<uint32_t>(VALUE_UNDEFINED));

    RValue named = Real(5);
    named.flags = 7;
    EXPECT_EQ(JS_Array_Put(array, &named, "size"), 1);
    JS_Array_GetOwnProperty(array, &out, "size");
    EXPECT_EQ(out.val, 5.0);
    // A name that is neither an element nor a member reads unset, unlike the undefined padding at
    // index 1.
    JS_Array_GetOwnProperty(array, &out, "nothing");
    EXPECT_EQ(KIND_RValue(&out), static_cast<uint32_t>(VALUE_UNSET));
}

TEST(ArrayObject, SetLengthShrinksAndGrowsTheStore)
{
    Made made;
    VXObjectBase* array = ArrayObject(made);
    VXObjectBase* store = StoreOf(array);
    RValue word = Text("w");
    // Four entries written one at a time leave the store with capacity 4.
    for (unsigned long i = 0; i < 4; ++i) SetArrayEntry(store, i, &word);
    ASSERT_EQ(store->m_capacity, 4u);
    // A 3-element store of capacity 4.
    FREE_RValue(&store->m_yyvars[3]);
    SetUnset(&store->m_yyvars[3]);
    store->m_nvars = 3;

    // Shrinking trims the capacity down to the new length as well.
    SetLength(array, 2);
    EXPECT_EQ(store->m_nvars, 2u);
    EXPECT_EQ(store->m_capacity, 2u);
    EXPECT_EQ(Length(array), 2.0);
    // Growing from 2 to 10 sizes the store exactly to 10, since 2 plus half of 2 is only 3;
    // earlier elements are kept and the new cells are undefined.
    SetLength(array, 10);
    EXPECT_EQ(store->m_nvars, 10u);
    EXPECT_EQ(store->m_capacity, 10u);
    EXPECT_EQ(StringText(&store->m_yyvars[1]), std::string("w"));
    for (int i = 2; i < 10; ++i) EXPECT_EQ(KIND_RValue(&store->m_yyvars[i]), static_cast<uint32_t>(VALUE_UNDEFINED));
    SetLength(array, 0);
    EXPECT_EQ(store->m_nvars, 0u);
    EXPECT_EQ(Length(array), 0.0);
    FREE_RValue(&word);

    // Anything but an Array object: no length, nothing changed.
    VXObjectBase* plain = made(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
    EXPECT_EQ(Length(plain), 0.0);
    // This call is only checked for completing without failure.
    SetLength(plain, 4);
}

TEST(ArrayObject, IsArrayOnlyForArrayObjects)
{
    Made made;
    VXObjectBase* array = ArrayObject(made);
    VXObjectBase* plain = made(VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false));
    // The argument pointer is passed even when argc is 0, so each case depends on argc alone.
    auto isArray = [](int argc, RValue arg) {
        RValue result;
        SetUndefined(&result);
        F_JS_Array_isArray(result, nullptr, nullptr, argc, &arg);
        EXPECT_EQ(result.kind, static_cast<uint32_t>(VALUE_BOOL));
        return BOOL_RValue(&result);
    };
    EXPECT_TRUE(isArray(1, ObjectValue(array)));
    EXPECT_FALSE(isArray(1, ObjectValue(plain)));
    EXPECT_FALSE(isArray(1, Real(1)));
    // With argc 0 the Array in arg is ignored and the result is false.
    EXPECT_FALSE(isArray(0, ObjectValue(array))) << "no argument";
}
