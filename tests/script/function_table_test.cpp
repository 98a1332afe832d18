// The built-in function table: registration, lookup precedence, argument counts, the legacy call
// gateway and the callability test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "builtin/method.h"
#include "platform/error_raise.h"
#include "script/function_table.h"
#include "script/script.h"
#include "script/test_game/test_game.h"
#include "support/script_error.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/slot_table.h"
#include "value/struct_builtins.h"
#include "value/vx_rvalue.h"
#include "value/ref_string.h"

using testsupport::ErrorOf;

namespace {

// Three functions that do nothing but have distinct addresses, so a test can tell table entries
// apart by their function pointer.
void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_Other(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_Third(RValue&, CInstance*, CInstance*, int, RValue*) {}

class FunctionTable : public ::testing::Test {
protected:
    // The table is emptied before each test, so the first registered function gets id 0.
    void SetUp() override { FINALIZE_Code_Function(); }
    void TearDown() override
    {
        // Scripts a test loaded are freed before the table is emptied again.
        Script_Free();
        FINALIZE_Code_Function();
    }
    int Id(const char* name)
    {
        // The seed 12345 shows whether the lookup wrote the id at all; a failed lookup writes -1.
        int id = 12345;
        Code_Function_Find(name, &id);
        return id;
    }
};

TEST_F(FunctionTable, GrowsBy500EntriesAndKeepsEveryId)
{
    static std::vector<std::string> names;  // registered names are kept, not copied
    names.clear();
    for (int i = 0; i < 501; ++i) names.push_back("f" + std::to_string(i));
    // Counts cycle through 0 to 3, so entry 250 has 2 and entry 499 has 3.
    for (int i = 0; i < 500; ++i) Function_Add(names[i].c_str(), F_Nothing, i % 4, false);
    // The table holds 500 entries at first and grows by another 500 when the 501st is added; ids
    // stay equal to positions after growth.
    EXPECT_EQ(the_functions_capacity, 500);
    Function_Add(names[500].c_str(), F_Other, 1, false);
    EXPECT_EQ(the_functions_capacity, 1000);
    EXPECT_EQ(the_numb, 501);
    for (int i : {0, 1, 250, 499, 500}) {
        EXPECT_EQ(Id(names[i].c_str()), i);
        // The stored name is the caller's pointer, compared here by address.
        EXPECT_EQ(the_functions[i].name, names[i].c_str());
        EXPECT_EQ(Function_GetArguments(i), i == 500 ? 1 : i % 4);
    }
    EXPECT_EQ(the_functions[499].function, F_Nothing);
}

// Lookup and replacement both stop at the first entry of a name, so the second "dup" at id 1 is
// reached by neither.
TEST_F(FunctionTable, TheFirstOfTwoEqualNamesIsFoundAndReplaced)
{
    Function_Add("dup", F_Nothing, 0, false);
    Function_Add("dup", F_Other, 0, false);
    EXPECT_EQ(Id("dup"), 0);
    Function_Replace("dup", F_Third);
    EXPECT_EQ(the_functions[0].function, F_Third);
    EXPECT_EQ(the_functions[1].function, F_Other);
    Function_Replace("Dup", F_Nothing);  // names compare exactly
    // A name with no entry is ignored without an error.
    Function_Replace("missing", F_Nothing);
    EXPECT_EQ(the_functions[0].function, F_Third);
    EXPECT_EQ(the_functions[1].function, F_Other);
}

// Script names are looked up before built-ins: script position 1 gives 100001 although "shared" is
// also built-in 0, while "builtin_only" keeps its built-in id 1 and "first" at position 0 gives
// 100000.
TEST_F(FunctionTable, AScriptHidesABuiltinOfTheSameName)
{
    Function_Add("shared", F_Nothing, 0, false);
    Function_Add("builtin_only", F_Nothing, 0, false);
    testgame::ScriptFile file = testgame::MakeScriptFile({{"first", 0}, {"shared", 1}});
    // Script_Load gets the script chunk by pointer and size together with the whole file's bytes.
    ASSERT_TRUE(Script_Load(file.bytes.data() + file.chunkOffset, file.chunkSize, file.bytes.data(), file.bytes.size()));
    EXPECT_EQ(Id("shared"), 100001);
    EXPECT_EQ(Id("builtin_only"), 1);
    EXPECT_EQ(Id("first"), 100000);
}

TEST_F(FunctionTable, NamesThatMatchNothingGiveMinusOne)
{
    Function_Add("", F_Nothing, 0, false);  // even a registered empty name is never searched for
    // A null name, an empty one and an unknown one all return false and write -1.
    for (const char* name : {static_cast<const char*>(nullptr), "", "unknown"}) {
        int id = 12345;
        EXPECT_FALSE(Code_Function_Find(name, &id)) << (name ? name : "null");
        EXPECT_EQ(id, -1);
    }
}

// Built-in ids give their registered count, -1 meaning any number; script ids from 100000 to
// 499999 give -1 even with no script loaded; anything else, including ids past the two built-ins
// and the extension space from 500000, gives -100.
TEST_F(FunctionTable, ArgumentCountsOfEveryIdSpace)
{
    Function_Add("two", F_Nothing, 2, false);
    Function_Add("any", F_Nothing, -1, false);
    struct Case {
        int id;
        int count;
    } cases[] = {
        {0, 2}, {1, -1}, {2, -100}, {99999, -100}, {-5, -100}, {-1, -100},
        {100000, -1}, {150000, -1}, {499999, -1},
        {500000, -100},  // no extension function exists
    };
    for (const Case& c : cases) EXPECT_EQ(Function_GetArguments(c.id), c.count) << c.id;
}

TEST_F(FunctionTable, CopyingAnEntryOutLeavesTheOutputsAloneForABadIndex)
{
    Function_Add("two", F_Other, 2, false);
    const char* name = "untouched";
    void* function = nullptr;
    int count = 77;
    // Index 1 is past the one registered entry and -1 is negative; both calls leave all three
    // outputs as they were.
    Code_Function_GET_the_function(1, &name, &function, &count);
    Code_Function_GET_the_function(-1, &name, &function, &count);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(count, 77);
    // A valid index copies out the name, the function pointer and the count.
    Code_Function_GET_the_function(0, &name, &function, &count);
    EXPECT_STREQ(name, "two");
    EXPECT_EQ(function, reinterpret_cast<void*>(F_Other));
    EXPECT_EQ(count, 2);
}

// ---- The legacy gateway ----

struct Seen {
    uint32_t resultKind = 0;
    int argc = -1;
    std::vector<RValue> args;
    std::vector<int> refCounts;
    BuiltinFunctionEntry* function = nullptr;
};
Seen g_seen;

void F_Observe(RValue& result, CInstance*, CInstance*, int argc, RValue* args)
{
    g_seen.resultKind = result.kind;
    g_seen.argc = argc;
    g_seen.function = g_pFunction;
    // The argument values are copied as they are, without taking references, so the counts
    // recorded are those the caller's values had during the call.
    g_seen.args.assign(args, args + argc);
    g_seen.refCounts.clear();
    for (int i = 0; i < argc; ++i)
        g_seen.refCounts.push_back((args[i].kind & KIND_MASK) == VALUE_STRING ? args[i].pRefString->m_refCount : 0);
    // Writing a string shows that the gateway's result is the function's result.
    VXCreateString(&result, "observed");
}

void F_Throw(RValue&, CInstance*, CInstance*, int, RValue*)
{
    // The message names the entry through g_pFunction, so it reads "thrown by throwing" only if
    // the gateway set the current entry.
    VXError("thrown by %s", g_pFunction->name);
}

// Calls F_Throw through the gateway and catches what it throws.
void F_CatchInner(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    // Keeps its own entry, calls id 1 through the gateway, catches its error, and reports whether
    // g_pFunction points at its own entry again after the error.
    BuiltinFunctionEntry* me = g_pFunction;
    VXRValue inner;
    std::string caught = ErrorOf([&] { VXQSL_CallLegacyFunction(self, other, inner, 0, 1, nullptr); });
    VXCreateString(&result, (caught + (g_pFunction == me ? " / restored" : " / lost")).c_str());
}

TEST_F(FunctionTable, GatewayResetsTheResultAndLendsTheArguments)
{
    Function_Add("observe", F_Observe, 1, false);
    // keep shares the result's string, so its count of 2 drops to 1 exactly when the gateway
    // releases the old result.
    VXRValue result("previous result");
    VXRValue keep = result;
    ASSERT_EQ(keep.pRefString->m_refCount, 2);
    VXRValue text("argument");
    VXRValue number(4.5);
    // text is passed twice, yet its count stays 1 during and after the call, since the gateway
    // lends the caller's values rather than copying them with references.
    VXRValue* args[] = {&text, &number, &text};
    VXQSL_CallLegacyFunction(nullptr, nullptr, result, 3, 0, args);

    EXPECT_EQ(g_seen.resultKind, VALUE_UNDEFINED);
    EXPECT_EQ(keep.pRefString->m_refCount, 1);  // the old result was released
    EXPECT_EQ(g_seen.argc, 3);  // not compared with the registered count
    ASSERT_EQ(g_seen.args.size(), 3u);
    EXPECT_EQ(g_seen.args[0].pRefString, text.pRefString);
    EXPECT_EQ(g_seen.refCounts[0], 1);  // bit copies: no reference taken
    EXPECT_EQ(g_seen.args[1].val, 4.5);
    EXPECT_EQ(text.pRefString->m_refCount, 1);
    EXPECT_STREQ(StringText(&result), "observed");
    // The gateway points g_pFunction at the called entry for the call and clears it afterwards.
    EXPECT_EQ(g_seen.function, &the_functions[0]);
    EXPECT_EQ(g_pFunction, nullptr);
}

TEST_F(FunctionTable, GatewayCopiesLongArgumentLists)
{
    Function_Add("observe", F_Observe, -1, false);
    std::vector<VXRValue> values;
    // Forty real arguments, each of which must arrive in order.
    for (int i = 0; i < 40; ++i) values.emplace_back(static_cast<double>(i));
    std::vector<VXRValue*> args;
    for (VXRValue& v : values) args.push_back(&v);
    VXRValue result;
    VXQSL_CallLegacyFunction(nullptr, nullptr, result, 40, 0, args.data());
    ASSERT_EQ(g_seen.args.size(), 40u);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(g_seen.args[i].val, i);
}

TEST_F(FunctionTable, TheCurrentFunctionComesBackAfterNestedCallsAndErrors)
{
    // catch_inner is id 0 and throwing is id 1, the id F_CatchInner calls.
    Function_Add("catch_inner", F_CatchInner, 0, false);
    Function_Add("throwing", F_Throw, 0, false);
    VXRValue result;
    VXQSL_CallLegacyFunction(nullptr, nullptr, result, 0, 0, nullptr);
    EXPECT_STREQ(StringText(&result), "thrown by throwing / restored");
    EXPECT_EQ(g_pFunction, nullptr);

    // When the error leaves the gateway, the current entry and its argument pointer are both
    // cleared on the way out.
    EXPECT_EQ(ErrorOf([&] { VXQSL_CallLegacyFunction(nullptr, nullptr, result, 0, 1, nullptr); }),
              "thrown by throwing");
    EXPECT_EQ(g_pFunction, nullptr);
    EXPECT_EQ(g_pFunctionArgs, nullptr);
}

TEST_F(FunctionTable, GatewayRefusesIdsOutsideTheTable)
{
    Function_Add("observe", F_Observe, 0, false);
    // With only id 0 registered, id 1 is past the table, 100000 names no loaded script and 500000
    // is in the extension space; all are refused.
    for (int id : {-1, 1, 100000, 500000}) {
        VXRValue result("held");
        EXPECT_EQ(ErrorOf([&] { VXQSL_CallLegacyFunction(nullptr, nullptr, result, 0, id, nullptr); }),
                  "Unable to call built-in function: invalid function id " + std::to_string(id));
        // The held result is released and left undefined even when the id is refused, so the
        // gateway resets the result before checking the id.
        EXPECT_EQ(result.kind, VALUE_UNDEFINED);
    }
}

// ---- Callability ----

TEST_F(FunctionTable, CallableValues)
{
    // Two built-ins give ids 0 and 1; the three scripts loaded below give ids 100000 to 100002.
    Function_Add("a", F_Nothing, 0, false);
    Function_Add("b", F_Nothing, 0, false);
    testgame::ScriptFile file = testgame::MakeScriptFile({{"s0", 0}, {"", 0}, {"s2", 0}});
    // Position 1 has a record without a name: it still holds a script.
    ASSERT_TRUE(Script_Load(file.bytes.data() + file.chunkOffset, file.chunkSize, file.bytes.data(), file.bytes.size()));

    // Objects made directly, not through the allocator; only the first is marked as a script ref,
    // and that kind is what tells the method from the struct in these cases.
    auto method = std::make_unique<VXObjectBase>(0, VALUE_UNSET);
    method->m_kind = OBJECT_KIND_SCRIPTREF;
    auto structure = std::make_unique<VXObjectBase>(0, VALUE_UNSET);

    auto raw = testsupport::MakeRaw;
    auto real = [](double d) { return testsupport::RawReal(d); };
    auto object = [](VXObjectBase* o) {
        RValue v = testsupport::MakeRaw(VALUE_OBJECT);
        v.pObj = o;
        return v;
    };
    struct Case {
        const char* what;
        RValue value;
        bool callable;
    } cases[] = {
        {"built-in index", real(1.0), true},
        {"built-in index truncated", real(1.9), true},
        {"past the built-ins", real(2.0), false},
        {"negative", real(-1.0), false},
        {"script id", real(100002.0), true},
        {"script without a name", real(100001.0), true},
        {"script id past the table", real(100003.0), false},
        {"int32 index", testsupport::RawInt32(0), true},
        {"int64 script id", raw(VALUE_INT64, 100000), true},
        {"bool true", testsupport::RawReal(1.0, VALUE_BOOL), true},
        {"ref kind", testsupport::RawInt32(0, VALUE_REF), false},
        {"method object", object(method.get()), true},
        {"struct", object(structure.get()), false},
        {"null object", object(nullptr), false},
        {"undefined", raw(VALUE_UNDEFINED, 0), false},
        {"pointer", raw(VALUE_PTR, 0), false},
    };
    // Reals are truncated, so 1.9 is built-in 1 while 2.0 is past the table; bool true counts as
    // index 1; a reference is refused even with value 0, and an object value is callable only when
    // it points at a script-ref object.
    for (const Case& c : cases) EXPECT_EQ(RValue_IsCallable(&c.value), c.callable) << c.what;
}

}  // namespace

// ---- Calling values, extension functions, constants ----

namespace {

// Call records what F_See or SeeCompiled received on their last call, and calls counts how many
// times either ran.
struct Call {
    CInstance* self = nullptr;
    CInstance* other = nullptr;
    int argc = -1;
    std::string firstArg;
    int calls = 0;
};
Call g_call;

void F_See(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
{
    ++g_call.calls;
    g_call.self = self;
    g_call.other = other;
    g_call.argc = argc;
    g_call.firstArg = argc > 0 && KIND_RValue(&args[0]) == VALUE_STRING ? StringText(&args[0]) : "";
    // The native path answers 42 and the compiled path 7, so the result shows which target ran.
    result.val = 42.0;
    result.kind = VALUE_REAL;
}

VXRValue& SeeCompiled(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args)
{
    ++g_call.calls;
    g_call.self = self;
    g_call.other = other;
    g_call.argc = argc;
    g_call.firstArg = argc > 0 && KIND_RValue(args[0]) == VALUE_STRING ? StringText(args[0]) : "";
    result = 7.0;
    return result;
}

// Frees the objects a test made: no collector runs in tests.
struct Objects {
    ~Objects()
    {
        for (VXObjectBase* obj : made) VXObjectBase::Free(obj, false);
    }
    // Makes a plain struct object and lists it for freeing when the Objects value ends.
    VXObjectBase* Struct()
    {
        RValue v;
        SetUndefined(&v);
        VXSetInstance(&v);
        made.push_back(v.pObj);
        return v.pObj;
    }
    // Builds a method object with the given call targets and, when bound is given, a bound self
    // stored as an object value.
    CScriptRef* Method(JSNativeFunction native, PFUNC_VXC_SCRIPT compiled, VXObjectBase* bound)
    {
        RValue v;
        SetUndefined(&v);
        VXSetScriptRef(&v);
        auto* m = static_cast<CScriptRef*>(v.pObj);
        m->m_callCpp = native;
        m->m_callVXC = compiled;
        if (bound != nullptr) {
            m->m_boundThis.pObj = bound;
            m->m_boundThis.kind = VALUE_OBJECT;
        }
        made.push_back(m);
        return m;
    }
    std::vector<VXObjectBase*> made;
};

// Makes an object value directly, with flags 0, for an object the test owns.
VXRValue ObjectValue(VXObjectBase* obj)
{
    VXRValue v;
    v.pObj = obj;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}

// Struct objects are passed where instances are expected; the tests only compare the pointers the
// calls receive.
CInstance* AsInstance(VXObjectBase* obj) { return reinterpret_cast<CInstance*>(obj); }

// Frees, at its end, every collected object made during its life: the method objects that calls
// by function id make are garbage the collector would take, and no collector runs in tests. The
// shared prototypes are made first, so they are not among them.
class NewObjects {
public:
    NewObjects()
    {
        GetMethodPrototype();
        if (g_VXJSStandardBuiltInObjectPrototype == nullptr)
            g_VXJSStandardBuiltInObjectPrototype = Create_StandardBuiltInObjectPrototype();
        // Records every object slot as it is now; the destructor frees whatever slot differs.
        for (int i = 0; i < g_slotObjects.m_capacity; ++i) before.push_back(g_slotObjects.Get(i));
    }
    ~NewObjects()
    {
        std::vector<VXObjectBase*> made;
        for (int i = 0; i < g_slotObjects.m_capacity; ++i) {
            VXObjectBase* obj = g_slotObjects.Get(i);
            // A slot counts as new when it lies past the recorded size or holds another object
            // than before; new objects are gathered first and freed after the scan.
            if (obj != nullptr && (i >= static_cast<int>(before.size()) || before[i] != obj)) made.push_back(obj);
        }
        for (VXObjectBase* obj : made) VXObjectBase::Free(obj, false);
    }

private:
    std::vector<VXObjectBase*> before;
};

}  // namespace

TEST_F(FunctionTable, CallMethodRunsOnTheBoundSelfOrTheCallersSelf)
{
    Objects objects;
    VXObjectBase* bound = objects.Struct();
    VXObjectBase* caller = objects.Struct();
    VXObjectBase* other = objects.Struct();
    struct Case {
        const char* what;
        CScriptRef* method;
        VXObjectBase* expectedSelf;
        double expectedResult;
    };
    const Case cases[] = {
        {"compiled, bound", objects.Method(nullptr, SeeCompiled, bound), bound, 7.0},
        {"compiled, unbound", objects.Method(nullptr, SeeCompiled, nullptr), caller, 7.0},
        {"native, bound", objects.Method(F_See, nullptr, bound), bound, 42.0},
        {"native, unbound", objects.Method(F_See, nullptr, nullptr), caller, 42.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_call = Call{};
        VXRValue text("passed along");
        VXRValue* args[] = {&text};
        VXRValue result("held before the call");
        // A bound self wins over the caller's self; other is passed unchanged either way, and the
        // returned reference is the caller's result.
        VXRValue& out = VXQSL_CallMethod(AsInstance(caller), AsInstance(other), result, 1, ObjectValue(c.method), args);
        EXPECT_EQ(&out, &result);
        EXPECT_EQ(g_call.calls, 1);
        EXPECT_EQ(g_call.self, AsInstance(c.expectedSelf));
        EXPECT_EQ(g_call.other, AsInstance(other));
        EXPECT_EQ(g_call.argc, 1);
        EXPECT_EQ(g_call.firstArg, "passed along");
        ASSERT_EQ(KIND_RValue(&result), static_cast<uint32_t>(VALUE_REAL));
        EXPECT_EQ(result.val, c.expectedResult);
        // The copies the call made are released again: only the caller's value holds the text.
        EXPECT_EQ(text.pRefString->m_refCount, 1);
    }
}

TEST_F(FunctionTable, CallMethodResetsTheResultBeforeTheCall)
{
    Objects objects;
    CScriptRef* quiet = objects.Method(F_Nothing, nullptr, nullptr);
    VXRValue result("left over");
    // F_Nothing writes nothing, so the result's undefined state comes from the call resetting it.
    VXQSL_CallMethod(nullptr, nullptr, result, 0, ObjectValue(quiet), nullptr);
    EXPECT_EQ(KIND_RValue(&result), static_cast<uint32_t>(VALUE_UNDEFINED));
}

TEST_F(FunctionTable, CallMethodOfABuiltinIndexCallsThatBuiltin)
{
    Function_Add("nothing", F_Nothing, 0, false);
    Function_Add("see", F_See, -1, false);
    NewObjects garbage;
    Objects objects;
    VXObjectBase* caller = objects.Struct();
    // Id 1 is "see" whether given as a real, an int64 or the bool true; NewObjects frees the
    // method objects these calls make.
    for (const VXRValue& id : {VXRValue(1.0), VXRValue(int64_t{1}), VXRValue(true)}) {
        g_call = Call{};
        VXRValue text("by index");
        VXRValue* args[] = {&text};
        VXRValue result;
        VXQSL_CallMethod(AsInstance(caller), nullptr, result, 1, id, args);
        EXPECT_EQ(g_call.calls, 1);
        EXPECT_EQ(g_call.self, AsInstance(caller));
        EXPECT_EQ(g_call.firstArg, "by index");
        EXPECT_EQ(result.val, 42.0);
    }
}

TEST_F(FunctionTable, CallMethodRefusesValuesThatAreNoMethod)
{
    Function_Add("see", F_See, -1, false);
    Objects objects;
    VXObjectBase* plain = objects.Struct();
    VXRValue nullObject = ObjectValue(nullptr);
    struct Case {
        const char* what;
        VXRValue value;
        const char* message;
    };
    const Case cases[] = {
        {"a struct", ObjectValue(plain), "argument is not a method, unable to call"},
        {"a null object", nullObject, "argument is not a method, unable to call"},
        {"a string", VXRValue("see"), "argument is not a method, unable to call"},
        {"undefined", VXRValue(), "argument is not a method, unable to call"},
        {"an unused index", VXRValue(1.0), "attempting to call invalid function with script index 1"},
        {"a negative index", VXRValue(-3.0), "attempting to call invalid function with script index -3"},
        {"a script id without a script", VXRValue(100004.0),
         "attempting to call invalid function with script index 100004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        g_call = Call{};
        VXRValue result(5.0);
        // Unlike the gateway, a refused value leaves the result at 5, so the check comes before
        // the result is reset; only "see" at id 0 is registered, so index 1 is unused.
        EXPECT_EQ(ErrorOf([&] { VXQSL_CallMethod(nullptr, nullptr, result, 0, c.value, nullptr); }), c.message);
        EXPECT_EQ(g_call.calls, 0);
        EXPECT_EQ(result.val, 5.0);
    }
}

TEST_F(FunctionTable, CallMethodOfAScriptIdRunsTheScriptThroughOneCachedMethod)
{
    testgame::Load();
    NewObjects garbage;
    // A script's id is FUNCTION_ID_SCRIPT plus its position from Script_Find; a negative position
    // would put the id below FUNCTION_ID_SCRIPT, which the assertion catches.
    const int id = FUNCTION_ID_SCRIPT + Script_Find("qsl_Script_sc_sum");
    ASSERT_GE(id, FUNCTION_ID_SCRIPT);
    VXRValue a(2.0), b(3.0);
    VXRValue* args[] = {&a, &b};
    VXRValue result;
    VXQSL_CallMethod(nullptr, nullptr, result, 2, VXRValue(static_cast<double>(id)), args);
    EXPECT_EQ(KIND_RValue(&result), static_cast<uint32_t>(VALUE_REAL));
    // The script returns 5 for the arguments 2 and 3.
    EXPECT_EQ(result.val, 5.0);

    // The method built-in hands out one unbound method per script.
    RValue methodArgs[2];
    SetUndefined(&methodArgs[0]);
    SetUndefined(&methodArgs[1]);
    // The method built-in reads the id from its second argument.
    methodArgs[1].val = id;
    methodArgs[1].kind = VALUE_REAL;
    VXRValue first, second;
    F_Method(first, nullptr, nullptr, 2, methodArgs);
    F_Method(second, nullptr, nullptr, 2, methodArgs);
    ASSERT_EQ(KIND_RValue(&first), static_cast<uint32_t>(VALUE_OBJECT));
    ASSERT_NE(first.pObj, nullptr);
    // Both calls give the same object, kept per script, whose static object is the script's own.
    EXPECT_EQ(first.pObj, second.pObj);
    EXPECT_STREQ(first.pObj->m_class, "method");
    auto* method = static_cast<CScriptRef*>(first.pObj);
    EXPECT_NE(method->m_callVXC, nullptr);
    ASSERT_NE(method->m_pStaticObject, nullptr);
    EXPECT_EQ(method->m_pStaticObject, Script_Data(id - FUNCTION_ID_SCRIPT)->m_pStatic);
    EXPECT_STREQ(method->m_pStaticObject->m_class, "qsl_Script_sc_sum");
    testgame::Unload();
}

TEST_F(FunctionTable, ExtensionFunctionThatNoPackageHasIsAnError)
{
    for (int id : {FUNCTION_ID_EXTENSION, FUNCTION_ID_EXTENSION + 7}) {
        VXRValue text("an argument");
        VXRValue* args[] = {&text};
        VXRValue result(9.0);
        // Extension ids are numbered from FUNCTION_ID_EXTENSION; the message gives the offset, 0
        // and 7 here.
        const std::string expected = "Unable to call extension function " + std::to_string(id - FUNCTION_ID_EXTENSION) +
                                     ": no extension package has it";
        EXPECT_EQ(ErrorOf([&] { VXQSL_CallExtensionFunction(nullptr, nullptr, result, 1, id, args); }), expected);
        // The refused call leaves the result at 9.
        EXPECT_EQ(result.val, 9.0);
        // The argument copies were released on the way out.
        EXPECT_EQ(text.pRefString->m_refCount, 1);
    }
    EXPECT_EQ(Function_GetArguments(FUNCTION_ID_EXTENSION + 7), -100);
}

TEST_F(FunctionTable, ConstantsAreAssetNames)
{
    testgame::Load();
    RValue value;
    // flags 3 is set beforehand to show that a failed lookup writes only the kind and the value.
    value.flags = 3;
    value.kind = VALUE_UNDEFINED;
    EXPECT_FALSE(Code_Constant_Find("no_such_asset", &value));
    EXPECT_EQ(KIND_RValue(&value), static_cast<uint32_t>(VALUE_REAL));
    EXPECT_EQ(value.val, -1.0);
    EXPECT_EQ(value.flags, 3u);
    // Null and empty names fail as well.
    EXPECT_FALSE(Code_Constant_Find(nullptr, &value));
    EXPECT_FALSE(Code_Constant_Find("", &value));
    // Scripts are assets too: a script name gives its script id.
    EXPECT_TRUE(Code_Constant_Find("sc_fail", &value));
    // The constant's name is the script's name without its "qsl_Script_" part, and its value is
    // the script id.
    EXPECT_EQ(value.val, FUNCTION_ID_SCRIPT + Script_Find("qsl_Script_sc_fail"));
    EXPECT_TRUE(Code_Constant_Prepare());
    testgame::Unload();
}

TEST(ConstantNames, IdentifiersOnly)
{
    // A name is accepted when it starts with a letter or underscore and goes on with letters,
    // digits and underscores; bytes above 127 are refused anywhere.
    const std::pair<const char*, bool> cases[] = {
        {"abc", true},  {"_x1", true},  {"A_b_9", true}, {"_", true},     {"", false},
        {"1abc", false}, {"a-b", false}, {"a b", false}, {"\xc3\xa9t\xc3\xa9", false}, {"x\xc3\xa9", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(CheckConstName(text), expected) << text;
    EXPECT_FALSE(CheckConstName(nullptr));
}

TEST(ConstantNames, TrimCopiesWithoutBlankBytes)
{
    // Blank bytes are removed only at both ends; the cases show 0x80 and 0xff treated as blank,
    // while the space inside "a b" stays.
    const std::pair<const char*, const char*> cases[] = {
        {"  name\t\n", "name"}, {"name", "name"}, {"", ""}, {" \t\r\n ", ""},
        {"\x80 in \xff", "in"}, {"a b", "a b"},
    };
    const char* out = nullptr;
    for (const auto& [text, expected] : cases) {
        Trim(out, text);
        ASSERT_NE(out, nullptr);
        EXPECT_STREQ(out, expected);
        // The output is always a new string, even when nothing is trimmed; a null input gives a
        // null output.
        EXPECT_NE(out, text);
    }
    Trim(out, nullptr);
    EXPECT_EQ(out, nullptr);
}
