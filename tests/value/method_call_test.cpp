// Calling method objects through values, and which values count as callable.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "script/arg_getters.h"
#include "script/function_table.h"
#include "support/script_error.h"
#include "value/method_call.h"
#include "value/object_base.h"
#include "value/script_ref.h"
#include "value/vx_rvalue.h"

namespace {

// Set by Native on each call. SetUp puts them back to nullptr, -1 and 0, so a test can tell
// whether a call happened and with what.
VXObjectBase* g_calledSelf = nullptr;
VXObjectBase* g_calledOther = nullptr;
int g_calledArgc = -1;
int g_calls = 0;
// Counts the call, records self, other and argc cast back to object pointers, and writes the real
// 11 with flags 0 into result so a test can see that this function produced it.
void Native(RValue& result, CInstance* self, CInstance* other, int argc, RValue* /*args*/)
{
    ++g_calls;
    g_calledSelf = reinterpret_cast<VXObjectBase*>(self);
    g_calledOther = reinterpret_cast<VXObjectBase*>(other);
    g_calledArgc = argc;
    result.val = 11.0;
    result.flags = 0;
    result.kind = VALUE_REAL;
}

// Object-kind value holding obj. The tests also pass nullptr to get an object value with no object
// behind it.
RValue ObjectValue(VXObjectBase* obj) { return testsupport::RawObject(obj); }

// A value of the given kind with a zero payload and zero flags, so that a check by kind has
// nothing else to go on.
RValue Raw(uint32_t kind)
{
    RValue v;
    v.v64 = 0;
    v.flags = 0;
    v.kind = kind;
    return v;
}

// Each test gets a fresh method object whose native function is Native, plus two plain structs a
// and b to act as self, other or bound self.
class MethodCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_calls = 0;
        g_calledSelf = g_calledOther = nullptr;
        g_calledArgc = -1;
        RValue v;
        // VXSetScriptRef turns the undefined value into a method object, which is then taken out
        // of v.pObj.
        SetUndefined(&v);
        VXSetScriptRef(&v);
        method = static_cast<CScriptRef*>(v.pObj);
        method->m_callCpp = Native;
        // Zero preset variables, unset initial kind and no slot array: plain structs whose only
        // job is to be passed as self or other.
        a = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
        b = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_STRUCT, false);
    }
    void TearDown() override
    {
        VXObjectBase::Free(method, false);
        VXObjectBase::Free(a, false);
        VXObjectBase::Free(b, false);
        // FreeAll empties the per-kind free lists after the three frees, so a later test never
        // gets one of these objects back in recycled form.
        VXObjectBase::FreeAll();
    }
    CScriptRef* method = nullptr;
    VXObjectBase* a = nullptr;
    VXObjectBase* b = nullptr;
};

}  // namespace

TEST_F(MethodCall, CallRValueRunsTheMethodOnItsBoundSelfOrOnSelf)
{
    RValue fn = ObjectValue(method);
    HeldRValue result;
    // With no separate other, a is both self and other; 0 means a method object was found and
    // called.
    EXPECT_EQ(Call_RValue(a, &result.value, &fn, 0, nullptr), 0);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_calledSelf, a);
    EXPECT_EQ(g_calledOther, a);
    EXPECT_EQ(g_calledArgc, 0);
    EXPECT_EQ(result.value.val, 11.0);

    // Bound: the bound self runs; other stays as passed.
    method->m_boundThis = ObjectValue(b);
    // CALL_RValue takes self and other separately. With m_boundThis set to b, Native sees b as
    // self while other is still the a that was passed.
    EXPECT_EQ(CALL_RValue(a, a, &result.value, &fn, 0, nullptr), 0);
    EXPECT_EQ(g_calledSelf, b);
    EXPECT_EQ(g_calledOther, a);
}

TEST_F(MethodCall, ValuesWithoutAMethodObjectRunNothing)
{
    HeldRValue result;
    RValue real = Raw(VALUE_REAL);
    // An object-kind value whose pointer is null.
    RValue none = ObjectValue(nullptr);
    RValue plain = ObjectValue(a);
    // An object labelled with the method kind that is no method object has no function to run.
    VXObjectBase* labelled = VXObjectBase::Alloc(0, static_cast<int>(VALUE_UNSET), OBJECT_KIND_SCRIPTREF, false);
    // Allocated with the method kind through the plain allocator, so it is not a constructed
    // CScriptRef and has no function fields.
    RValue fake = ObjectValue(labelled);
    // Each of the four returns 1 and Native is never called. The shared result reads as undefined
    // afterwards.
    for (RValue* fn : {&real, &none, &plain, &fake}) EXPECT_EQ(Call_RValue(a, &result.value, fn, 0, nullptr), 1);
    EXPECT_EQ(g_calls, 0);
    EXPECT_EQ(KIND_RValue(&result.value), uint32_t(VALUE_UNDEFINED));
    VXObjectBase::Free(labelled, false);

    // A method object with no function runs nothing and leaves the result as it was.
    method->m_callCpp = nullptr;
    RValue fn = ObjectValue(method);
    // A real method object with no function still returns 0: it counts as found, but nothing
    // writes the result.
    EXPECT_EQ(Call_RValue(a, &result.value, &fn, 0, nullptr), 0);
    EXPECT_EQ(KIND_RValue(&result.value), uint32_t(VALUE_UNDEFINED));
}

TEST_F(MethodCall, IsCallableByKind)
{
    RValue fn = ObjectValue(method);
    RValue plain = ObjectValue(a);
    RValue none = ObjectValue(nullptr);
    // JS_IsCallable checks a value and JS_IsCallable_Object a pointer; in the lines below both
    // accept the method object and reject the plain struct and null.
    EXPECT_TRUE(JS_IsCallable(fn));
    EXPECT_FALSE(JS_IsCallable(plain));
    EXPECT_FALSE(JS_IsCallable(none));
    EXPECT_TRUE(JS_IsCallable_Object(method));
    EXPECT_FALSE(JS_IsCallable_Object(a));
    EXPECT_FALSE(JS_IsCallable_Object(nullptr));
    // These kinds answer false without raising; ErrorOf gives "<no error>" when its lambda raised
    // nothing.
    for (uint32_t kind : {VALUE_REAL, VALUE_STRING, VALUE_UNDEFINED, VALUE_INT32, VALUE_INT64, VALUE_NULL, VALUE_BOOL,
                          VALUE_REF, VALUE_UNSET}) {
        RValue v = Raw(kind);
        EXPECT_EQ(testsupport::ErrorOf([&] { EXPECT_FALSE(JS_IsCallable(v)) << kind; }), "<no error>") << kind;
    }
    // For these kinds JS_IsCallable raises instead of answering, and the message ends with the
    // kind's number.
    for (uint32_t kind : {VALUE_ARRAY, VALUE_PTR, VALUE_VEC3, VALUE_VEC4, VALUE_VEC44, VALUE_ACCESSOR, VALUE_ITERATOR}) {
        RValue v = Raw(kind);
        EXPECT_EQ(testsupport::ErrorOf([&] { JS_IsCallable(v); }),
                  "unhandled type for JS_IsCallable " + std::to_string(kind));
    }
}

namespace {
// Reads argument index 1 through VXGetReal, which raises when the call it is checked against has
// too few arguments.
void ReadsItsSecondArgument(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result.val = VXGetReal(args, 1);
    result.flags = 0;
    result.kind = VALUE_REAL;
}
}

TEST_F(MethodCall, ANativeMethodChecksArgumentsAgainstItsOwnCall)
{
    // Registered under a name and an argument count of 2 so that the error can name the function.
    Function_Add("reads_second_argument", ReadsItsSecondArgument, 2, false);
    method->m_callCpp = ReadsItsSecondArgument;
    RValue callable = ObjectValue(method);
    // The outer built-in had two arguments; the method is called with one.
    RValue outer[2] = {testsupport::RawReal(1), testsupport::RawReal(2)};
    // The outer scope has two arguments, so index 1 would pass if VXGetReal checked against it;
    // the error below shows that the method's own one-argument call is what is checked.
    CurrentFunctionScope outerCall(nullptr, outer, 2);
    RValue one = testsupport::RawReal(5);
    RValue result = Raw(VALUE_UNDEFINED);
    const std::string error = testsupport::ErrorOf([&] { Call_RValue(a, &result, &callable, 1, &one); });
    // Only the function's name is required in the message; the rest of its wording is not checked.
    EXPECT_NE(error.find("reads_second_argument"), std::string::npos) << error;
}

namespace {
RValue g_builtinValue;
VXObjectBase* g_builtinSelf = nullptr;
// Records self and a copy of the incoming value, then overwrites the value with the real 99. For a
// getter that 99 becomes the result.
void CppBuiltinRoutine(VXObjectBase* self, VXObjectBase*, RValue* value)
{
    g_builtinSelf = self;
    g_builtinValue = *value;
    value->val = 99;
    value->kind = VALUE_REAL;
}
double g_setArg = 0;
int g_setArgc = -1;
// Records self, other, argc and the first argument as a real; it never writes result.
void SetterNative(RValue&, CInstance* self, CInstance* other, int argc, RValue* args)
{
    g_calledSelf = reinterpret_cast<VXObjectBase*>(self);
    g_calledOther = reinterpret_cast<VXObjectBase*>(other);
    g_setArgc = argc;
    g_setArg = args[0].val;
}
}  // namespace

TEST_F(MethodCall, AccessorGetterAndSetterRunOnTheReadObject)
{
    // Two preset variables: this test treats index 0 as the getter cell and index 1 as the setter
    // cell.
    VXObjectBase* accessor = VXObjectBase::Alloc(2, static_cast<int>(VALUE_UNSET), OBJECT_KIND_ACCESSOR, false);
    RValue acc = ObjectValue(accessor);
    HeldRValue result;

    // No getter: undefined. No setter: nothing runs.
    result.value = testsupport::RawReal(3);
    // With an empty getter cell the earlier real 3 is replaced by undefined.
    Call_Accessor_Get(a, &result.value, &acc);
    EXPECT_EQ(KIND_RValue(&result.value), uint32_t(VALUE_UNDEFINED));
    RValue five = testsupport::RawReal(5);
    Call_Accessor_Set(a, &five, &acc);
    EXPECT_EQ(g_calls, 0);

    // A native getter runs with no arguments on self as self and other, whatever the bound self.
    method->m_boundThis = ObjectValue(b);
    RValue* getter = accessor->InternalGetVXVar(0);
    // The getter cell holds the method pointer with the accessor kind, which is how the test fills
    // it in.
    getter->pObj = method;
    getter->kind = VALUE_ACCESSOR;
    Call_Accessor_Get(a, &result.value, &acc);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_calledSelf, a);
    EXPECT_EQ(g_calledOther, a);
    EXPECT_EQ(g_calledArgc, 0);
    EXPECT_EQ(result.value.val, 11.0);

    // The setter gets the value as its one argument.
    RValue sv;
    SetUndefined(&sv);
    VXSetScriptRef(&sv);
    auto* setter = static_cast<CScriptRef*>(sv.pObj);
    setter->m_callCpp = SetterNative;
    RValue* setterCell = accessor->InternalGetVXVar(1);
    setterCell->pObj = setter;
    setterCell->kind = VALUE_ACCESSOR;
    // The setter runs on the object passed in, here b, as both self and other, with the value 5 as
    // its only argument.
    Call_Accessor_Set(b, &five, &acc);
    EXPECT_EQ(g_calledSelf, b);
    EXPECT_EQ(g_calledOther, b);
    EXPECT_EQ(g_setArgc, 1);
    EXPECT_EQ(g_setArg, 5.0);

    // A method object without functions falls back on its "[[Call_Cpp_Builtin]]" routine.
    setter->m_callCpp = nullptr;
    // With no native function left, the setter falls back to the routine stored as a pointer value
    // under this name.
    setter->Add("[[Call_Cpp_Builtin]]", reinterpret_cast<void*>(CppBuiltinRoutine), 0);
    // The routine receives the set value itself (5) and a as self.
    Call_Accessor_Set(a, &five, &acc);
    EXPECT_EQ(g_builtinSelf, a);
    EXPECT_EQ(g_builtinValue.val, 5.0);
    // Pointing the getter cell at the same object shows the fallback on the read side: the 99 the
    // routine writes becomes the result.
    getter->pObj = setter;
    Call_Accessor_Get(b, &result.value, &acc);
    EXPECT_EQ(g_builtinSelf, b);
    EXPECT_EQ(result.value.val, 99.0);

    // Not an accessor object: the result is left alone.
    RValue plain = ObjectValue(a);
    result.value = testsupport::RawReal(4);
    // A plain struct has no accessor cells, so the earlier real 4 is not touched.
    Call_Accessor_Get(a, &result.value, &plain);
    EXPECT_EQ(result.value.val, 4.0);

    // The setter and accessor belong to this test; method, a and b are freed by TearDown.
    VXObjectBase::Free(setter, false);
    VXObjectBase::Free(accessor, false);
}

namespace {
int g_argc = -1;
RValue g_args[4];
// Compiled-call form: arguments come as an array of pointers. Up to four are copied into g_args
// for checking, and the result is set to 3 and returned.
VXRValue& CompiledMethod(CInstance* self, CInstance* other, VXRValue& result, int argc, VXRValue** args)
{
    g_calledSelf = reinterpret_cast<VXObjectBase*>(self);
    g_calledOther = reinterpret_cast<VXObjectBase*>(other);
    g_argc = argc;
    for (int i = 0; i < argc && i < 4; ++i) g_args[i] = *args[i];
    result.val = 3;
    result.kind = VALUE_REAL;
    return result;
}
}  // namespace

TEST_F(MethodCall, CompiledFunctionsGetPointersToTheGivenArgumentsAndInterpretedOnesAreAnError)
{
    // Without a native function the call goes to the compiled function set on the next line.
    method->m_callCpp = nullptr;
    method->m_callVXC = CompiledMethod;
    RValue fn = ObjectValue(method);
    HeldRValue result;
    // More arguments than the stack array holds go through the heap array.
    for (int n : {2, 20}) {
        std::vector<RValue> args(static_cast<size_t>(n));
        // Arguments are 1, 2, ... n, so the first two read back as 1 and 2 whichever array carried
        // them.
        for (int i = 0; i < n; ++i) args[static_cast<size_t>(i)] = testsupport::RawReal(i + 1);
        g_argc = -1;
        // Unbound: self a and other b reach the compiled function as given.
        EXPECT_EQ(CALL_RValue(a, b, &result.value, &fn, n, args.data()), 0);
        EXPECT_EQ(g_argc, n);
        EXPECT_EQ(g_args[0].val, 1.0);
        EXPECT_EQ(g_args[1].val, 2.0);
        EXPECT_EQ(g_calledSelf, a);
        EXPECT_EQ(g_calledOther, b);
        EXPECT_EQ(result.value.val, 3.0);
    }
    // Bound self wins; other stays as given.
    method->m_boundThis = ObjectValue(b);
    RValue one = testsupport::RawReal(1);
    // Same rule as for native functions: with m_boundThis set, b arrives as self while other stays
    // a.
    EXPECT_EQ(CALL_RValue(a, a, &result.value, &fn, 1, &one), 0);
    EXPECT_EQ(g_calledSelf, b);
    EXPECT_EQ(g_calledOther, a);

    // Interpreted scripts run through the runner the interpreter installs; without one, a clear
    // script error.
    method->m_callVXC = nullptr;
    // Any non-null address selects the interpreted branch; the test never reads through it.
    method->m_callScript = reinterpret_cast<CScript*>(&g_argc);
    // MethodCall_SetScriptRunner returns the runner it replaces, so the one installed before can
    // be put back afterwards.
    const ScriptMethodRunner installed = MethodCall_SetScriptRunner(nullptr);
    EXPECT_EQ(testsupport::ErrorOf([&] { Call_RValue(a, &result.value, &fn, 0, nullptr); }),
              "Unable to call an interpreted script: this runner has no bytecode interpreter");
    // Restores the runner for later tests.
    MethodCall_SetScriptRunner(installed);
    // Cleared so that TearDown frees a method object with no script pointer.
    method->m_callScript = nullptr;
}
