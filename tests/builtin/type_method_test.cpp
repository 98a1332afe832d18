// Type tests and method values called by name as scripts call them: the kind tests over every
// kind, is_nan and is_infinity with errors suppressed, methods of built-ins and scripts (cached
// when unbound), taking them apart, and method_call's argument ranges.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include "builtin/method.h"
#include "language_call.h"
#include "platform/memory_manager.h"
#include "script/compiled.h"
#include "script/method_object.h"
#include "script/script.h"
#include "value/script_ref.h"

using namespace langtest;

namespace {

// A script body that does nothing and hands back its result slot unchanged.
VXRValue& CompiledAlpha(CInstance*, CInstance*, VXRValue& result, int, VXRValue**) { return result; }
// The compiled function record for the one script; its function pointer is filled in by OneScript.
SCompiledFunction g_alpha{"gml_Script_alpha", {}, nullptr};

// A script table of one compiled script, "alpha", at position 0 (script id 100000).
class OneScript {
public:
    // Puts a one-entry table in the global script variables: item 0 is a CScript pointing at
    // g_alpha, and the count is 1.
    OneScript()
    {
        g_alpha.pFunc.script = CompiledAlpha;
        Script_Main_items = static_cast<CScript**>(MemoryManager::Alloc(sizeof(CScript*), __FILE__, __LINE__, true));
        Script_Main_names = static_cast<char**>(MemoryManager::Alloc(sizeof(char*), __FILE__, __LINE__, true));
        Script_Main_number = 1;
        Script_Main_items[0] = new CScript("gml_Script_alpha");
        Script_Main_items[0]->m_pFunction = &g_alpha;
    }
    ~OneScript()
    {
        // Script_Free is left to release the table, including the CScript made here.
        Script_Free();
    }
};

// An object value with a null pointer and zero flags, shown as "null object".
VXRValue Null()
{
    VXRValue v;
    v.pObj = nullptr;
    v.flags = 0;
    v.kind = VALUE_OBJECT;
    return v;
}

// Builds a value with any kind tag, with d as its number part, for kinds that have no constructor.
VXRValue Raw(uint32_t kind, double d = 0)
{
    return VXRValue(testsupport::RawReal(d, kind));
}

class TypeTests : public LanguageTest {};

TEST_F(TypeTests, EachKindTestAnswersForItsKindsOnly)
{
    // The Recorder supplies a method value through method.fn.
    Recorder method;
    VXRValue structValue = NewStruct();
    struct Kind {
        const char* name;
        VXRValue value;
    };
    // One value per kind. The ref value is an int32 carrying the VALUE_REF tag.
    const std::vector<Kind> kinds = {
        {"real", VXRValue(1.5)},         {"string", Str("s")},         {"array", Arr({})},
        {"ptr", Raw(VALUE_PTR)},         {"undefined", Raw(VALUE_UNDEFINED)}, {"struct", structValue},
        {"method", method.fn},           {"int32", VXRValue(testsupport::RawInt32(3))},
        {"int64", VXRValue(int64_t{3})}, {"bool", VXRValue(True())},  {"ref", VXRValue(testsupport::RawInt32(2, VALUE_REF))},
        {"null object", Null()},
    };
    // For each test, the kinds it must answer true for; every other kind must give false. Methods
    // also pass is_struct. Numbers of every numeric kind pass is_callable, but ref does not.
    // is_nan is true for every non-numeric kind except ptr, including "s", which is not a number.
    // is_infinity is false for every kind.
    const struct {
        const char* test;
        std::set<std::string> trueFor;
    } cases[] = {
        {"is_real", {"real"}},
        {"is_numeric", {"real", "int32", "int64", "bool", "ref"}},
        {"is_bool", {"bool"}},
        {"is_string", {"string"}},
        {"is_array", {"array"}},
        {"is_ptr", {"ptr"}},
        {"is_undefined", {"undefined"}},
        {"is_int32", {"int32"}},
        {"is_int64", {"int64"}},
        {"is_struct", {"struct", "method"}},
        {"is_method", {"method"}},
        {"is_callable", {"method", "real", "int32", "int64", "bool"}},
        {"is_nan", {"array", "undefined", "struct", "method", "null object", "string"}},
        {"is_infinity", {}},
    };
    for (const auto& c : cases) {
        for (const Kind& k : kinds) {
            const VXRValue r = Call(c.test, {k.value});
            // The answer must be of the bool kind, not a real 0 or 1.
            EXPECT_EQ(KIND_RValue(&r), VALUE_BOOL) << c.test << " of " << k.name;
            EXPECT_EQ(Shown(r), c.trueFor.count(k.name) ? "true" : "false") << c.test << " of " << k.name;
        }
    }
    // An object value that holds nothing has a type name and fails nothing.
    EXPECT_EQ(Shown(Call("typeof", {Null()})), "struct");
    // The struct made by NewStruct is freed at the end.
    VXObjectBase::Free(structValue.pObj, false);
}

TEST_F(TypeTests, CallableNumbersAndTextsThatAreNumbers)
{
    // is_callable takes 0 but not -1, nor the text "0". 100000 fails because this fixture has no
    // script table. is_nan reads text as a number, so "12" is not NaN while "abc" is.
    const struct {
        const char* test;
        VXRValue arg;
        const char* expected;
    } cases[] = {
        {"is_callable", VXRValue(0.0), "true"},
        {"is_callable", VXRValue(-1.0), "false"},
        {"is_callable", Str("0"), "false"},
        {"is_callable", VXRValue(double(the_numb)), "false"},
        {"is_callable", VXRValue(100000.0), "false"},  // no script
        {"is_nan", Str("12"), "false"},
        {"is_nan", Str("abc"), "true"},
        {"is_nan", Raw(VALUE_UNDEFINED), "true"},
        {"is_nan", VXRValue(1.0), "false"},
        {"is_nan", VXRValue(std::nan("")), "true"},
        {"is_nan", Raw(VALUE_PTR), "false"},  // unreadable: counts as 0
        {"is_infinity", Str("abc"), "false"},
        {"is_infinity", VXRValue(std::numeric_limits<double>::infinity()), "true"},
        {"is_infinity", VXRValue(-std::numeric_limits<double>::infinity()), "true"},
        {"is_infinity", VXRValue(1e308), "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Shown(Call(c.test, {c.arg})), c.expected) << c.test << " " << Shown(c.arg);
}

TEST_F(TypeTests, SuppressedReadsPutBothErrorFlagsBack)
{
    // Tries all four settings of the two global flags. The calls read "abc" and a ptr value, and
    // each call must leave both flags as they were set.
    for (const bool suppressed : {false, true}) {
        for (const bool occurred : {false, true}) {
            g_fSuppressErrors = suppressed;
            Code_Error_Occured = occurred;
            Call("is_infinity", {Str("abc")});
            Call("is_nan", {Raw(VALUE_PTR)});
            EXPECT_EQ(g_fSuppressErrors, suppressed);
            EXPECT_EQ(Code_Error_Occured, occurred);
        }
    }
    // Clears both flags so later tests start with neither set.
    g_fSuppressErrors = false;
    Code_Error_Occured = false;
}

class Methods : public LanguageTest {
protected:
    // Each test in this fixture runs with the one-script table built before its body and freed
    // after it.
    OneScript m_scripts;
};

TEST_F(Methods, UnboundScriptMethodsAreCachedBoundOnesAreNew)
{
    // Two unbound methods of script 100000 are the same object.
    const VXRValue first = Call("method", {Raw(VALUE_UNDEFINED), VXRValue(100000.0)});
    const VXRValue second = Call("method", {Raw(VALUE_UNDEFINED), VXRValue(100000.0)});
    ASSERT_EQ(KIND_RValue(&first), VALUE_OBJECT);
    EXPECT_EQ(first.pObj, second.pObj);
    EXPECT_EQ(Shown(Call("method_get_index", {first})), "100000");
    // MethodGetIndex gives the same index as the method_get_index built-in.
    EXPECT_EQ(MethodGetIndex(first), 100000);

    VXRValue self = NewStruct();
    // Each method bound to a struct is a new object, distinct from the cached unbound one.
    const VXRValue boundA = Call("method", {self, VXRValue(100000.0)});
    const VXRValue boundB = Call("method", {self, VXRValue(100000.0)});
    EXPECT_NE(boundA.pObj, boundB.pObj);
    EXPECT_NE(boundA.pObj, first.pObj);
    EXPECT_EQ(Call("method_get_self", {boundA}).pObj, self.pObj);
    EXPECT_EQ(Shown(Call("method_get_self", {first})), "undefined");
    EXPECT_EQ(Shown(Call("method_get_index", {boundB})), "100000");

    // An index of nothing callable.
    EXPECT_EQ(Shown(Call("method", {Raw(VALUE_UNDEFINED), VXRValue(-1.0)})), "undefined");
    // 100007 is past the one script, so the result is a null object, which is_method rejects; -1
    // above gives undefined instead.
    EXPECT_EQ(Shown(Call("method", {Raw(VALUE_UNDEFINED), VXRValue(100007.0)})), "null object");
    EXPECT_EQ(Shown(Call("is_method", {Call("method", {Raw(VALUE_UNDEFINED), VXRValue(100007.0)})})), "false");
}

TEST_F(Methods, BuiltInMethodsStayBoundAndNameTheLastAlias)
{
    VXRValue self = NewStruct();
    VXRValue other = NewStruct();
    const VXRValue m = Call("method", {self, VXRValue(double(Id("randomize")))});
    ASSERT_EQ(Shown(m), "method");
    EXPECT_EQ(Call("method_get_self", {m}).pObj, self.pObj);
    // The index reported is Id("randomise"), not the Id("randomize") the method was made from.
    EXPECT_EQ(Shown(Call("method_get_index", {m})), std::to_string(Id("randomise")));
    // Binding an existing method to another self returns the same object, still bound to the first
    // self.
    const VXRValue again = Call("method", {other, m});
    EXPECT_EQ(again.pObj, m.pObj);
    EXPECT_EQ(Call("method_get_self", {again}).pObj, self.pObj);
    // Not a method: undefined; kinds outside the struct model: the callable test's error.
    EXPECT_EQ(Shown(Call("method_get_index", {VXRValue(3.0)})), "undefined");
    EXPECT_EQ(ErrorOfCall("method_get_index", {Arr({})}), "unhandled type for JS_IsCallable 2");
    EXPECT_EQ(ErrorOfCall("method_get_self", {Raw(VALUE_PTR)}), "unhandled type for JS_IsCallable 3");
    // A number used as self must name an existing instance; 100777 does not, while -16 raises no
    // error.
    EXPECT_EQ(ErrorOfCall("method", {VXRValue(100777.0), VXRValue(0.0)}), "Unable to find instance for id 100777");
    EXPECT_EQ(ErrorOfCall("method", {VXRValue(-16.0), VXRValue(0.0)}), "<no error>");
    // Compiled code's entries.
    EXPECT_EQ(MethodGetIndex(m), Id("randomise"));
    VXRValue a(4.0), b(5.0);
    // With no self, VXQSL_method returns a reference to its first value argument, a.
    EXPECT_EQ(&VXQSL_method(nullptr, a, b), &a);
}

TEST_F(Methods, MethodCallTakesItsArgumentsFromARange)
{
    // The recorded function returns its argument count, and m.calls holds each call's arguments as
    // "(…)".
    Recorder m([](int argc, RValue*) { return VXRValue(double(argc)); });
    const VXRValue abc = Arr({Str("a"), Str("b"), Str("c")});
    // The optional extras after the array are a start and a count; a negative start counts from
    // the end, so -1 is "c". A negative count walks backward: 2 with -2 passes c, then b. Counts
    // are cut at the array's ends, so 0 with 99 passes all three.
    const struct {
        Args extra;
        const char* call;
    } cases[] = {
        {{}, "(a,b,c)"},
        {{VXRValue(-1.0), VXRValue(1.0)}, "(c)"},
        {{VXRValue(2.0), VXRValue(-2.0)}, "(c,b)"},
        {{VXRValue(1.0), VXRValue(-5.0)}, "(b,a)"},
        {{VXRValue(1.0)}, "(b,c)"},
        {{VXRValue(0.0), VXRValue(99.0)}, "(a,b,c)"},
        // Positions outside the array pass nothing.
        {{VXRValue(5.0), VXRValue(-2.0)}, "(c)"},
        {{VXRValue(-10.0), VXRValue(2.0)}, "()"},
        {{VXRValue(-10.0), VXRValue(9.0)}, "(a,b)"},
    };
    for (const auto& c : cases) {
        m.calls.clear();
        Args args = {m.fn, abc};
        for (const VXRValue& e : c.extra) args.push_back(e);
        const VXRValue r = Call("method_call", args);
        ASSERT_EQ(m.calls.size(), 1u) << c.call;
        EXPECT_EQ(m.calls[0], c.call);
        // The result is the argument count. A call of k one-letter arguments is 2k + 1 characters
        // long, so "(c,b)" has 5 characters and 5 / 2 is 2. "()" is taken apart because 2 / 2
        // would give 1.
        EXPECT_EQ(r.val, double(m.calls[0] == "()" ? 0 : (m.calls[0].size() / 2)));
    }
    m.calls.clear();
    // Without an array, method_call gives undefined. With text in place of an array, it raises an
    // error. Neither case calls the function, as the empty record shows.
    EXPECT_EQ(Shown(Call("method_call", {m.fn})), "undefined");
    EXPECT_EQ(ErrorOfCall("method_call", {m.fn, Str("abc")}), "method_call : argument 1 must be an array");
    EXPECT_TRUE(m.calls.empty());
}

}  // namespace
