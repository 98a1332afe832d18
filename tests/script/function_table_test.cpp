// The built-in function table: registration, lookup precedence, argument counts, the legacy call
// gateway and the callability test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>
#include "script/error.h"
#include "script/function_table.h"
#include "script/script.h"
#include "script/test_game/test_game.h"
#include "support/script_error.h"
#include "value/object_base.h"
#include "value/ref_string.h"

using testsupport::ErrorOf;

namespace {

void F_Nothing(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_Other(RValue&, CInstance*, CInstance*, int, RValue*) {}
void F_Third(RValue&, CInstance*, CInstance*, int, RValue*) {}

class FunctionTable : public ::testing::Test {
protected:
    void SetUp() override { FINALIZE_Code_Function(); }
    void TearDown() override
    {
        Script_Free();
        FINALIZE_Code_Function();
    }
    int Id(const char* name)
    {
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
    for (int i = 0; i < 500; ++i) Function_Add(names[i].c_str(), F_Nothing, i % 4, false);
    EXPECT_EQ(the_functions_capacity, 500);
    Function_Add(names[500].c_str(), F_Other, 1, false);
    EXPECT_EQ(the_functions_capacity, 1000);
    EXPECT_EQ(the_numb, 501);
    for (int i : {0, 1, 250, 499, 500}) {
        EXPECT_EQ(Id(names[i].c_str()), i);
        EXPECT_EQ(the_functions[i].name, names[i].c_str());
        EXPECT_EQ(Function_GetArguments(i), i == 500 ? 1 : i % 4);
    }
    EXPECT_EQ(the_functions[499].function, F_Nothing);
}

TEST_F(FunctionTable, TheFirstOfTwoEqualNamesIsFoundAndReplaced)
{
    Function_Add("dup", F_Nothing, 0, false);
    Function_Add("dup", F_Other, 0, false);
    EXPECT_EQ(Id("dup"), 0);
    Function_Replace("dup", F_Third);
    EXPECT_EQ(the_functions[0].function, F_Third);
    EXPECT_EQ(the_functions[1].function, F_Other);
    Function_Replace("Dup", F_Nothing);  // names compare exactly
    Function_Replace("missing", F_Nothing);
    EXPECT_EQ(the_functions[0].function, F_Third);
    EXPECT_EQ(the_functions[1].function, F_Other);
}

TEST_F(FunctionTable, AScriptHidesABuiltinOfTheSameName)
{
    Function_Add("shared", F_Nothing, 0, false);
    Function_Add("builtin_only", F_Nothing, 0, false);
    testgame::ScriptFile file = testgame::MakeScriptFile({{"first", 0}, {"shared", 1}});
    ASSERT_TRUE(Script_Load(file.bytes.data() + file.chunkOffset, file.chunkSize, file.bytes.data(), file.bytes.size()));
    EXPECT_EQ(Id("shared"), 100001);
    EXPECT_EQ(Id("builtin_only"), 1);
    EXPECT_EQ(Id("first"), 100000);
}

TEST_F(FunctionTable, NamesThatMatchNothingGiveMinusOne)
{
    Function_Add("", F_Nothing, 0, false);  // even a registered empty name is never searched for
    for (const char* name : {static_cast<const char*>(nullptr), "", "unknown"}) {
        int id = 12345;
        EXPECT_FALSE(Code_Function_Find(name, &id)) << (name ? name : "null");
        EXPECT_EQ(id, -1);
    }
}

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
    Code_Function_GET_the_function(1, &name, &function, &count);
    Code_Function_GET_the_function(-1, &name, &function, &count);
    EXPECT_STREQ(name, "untouched");
    EXPECT_EQ(count, 77);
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
    g_seen.args.assign(args, args + argc);
    g_seen.refCounts.clear();
    for (int i = 0; i < argc; ++i)
        g_seen.refCounts.push_back((args[i].kind & KIND_MASK) == VALUE_STRING ? args[i].pRefString->m_refCount : 0);
    VXCreateString(&result, "observed");
}

void F_Throw(RValue&, CInstance*, CInstance*, int, RValue*)
{
    VXError("thrown by %s", g_pFunction->name);
}

// Calls F_Throw through the gateway and catches what it throws.
void F_CatchInner(RValue& result, CInstance* self, CInstance* other, int, RValue*)
{
    BuiltinFunctionEntry* me = g_pFunction;
    VXRValue inner;
    std::string caught = ErrorOf([&] { VXQSL_CallLegacyFunction(self, other, inner, 0, 1, nullptr); });
    VXCreateString(&result, (caught + (g_pFunction == me ? " / restored" : " / lost")).c_str());
}

TEST_F(FunctionTable, GatewayResetsTheResultAndLendsTheArguments)
{
    Function_Add("observe", F_Observe, 1, false);
    VXRValue result("previous result");
    VXRValue keep = result;
    ASSERT_EQ(keep.pRefString->m_refCount, 2);
    VXRValue text("argument");
    VXRValue number(4.5);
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
    EXPECT_EQ(g_seen.function, &the_functions[0]);
    EXPECT_EQ(g_pFunction, nullptr);
}

TEST_F(FunctionTable, GatewayCopiesLongArgumentLists)
{
    Function_Add("observe", F_Observe, -1, false);
    std::vector<VXRValue> values;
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
    Function_Add("catch_inner", F_CatchInner, 0, false);
    Function_Add("throwing", F_Throw, 0, false);
    VXRValue result;
    VXQSL_CallLegacyFunction(nullptr, nullptr, result, 0, 0, nullptr);
    EXPECT_STREQ(StringText(&result), "thrown by throwing / restored");
    EXPECT_EQ(g_pFunction, nullptr);

    EXPECT_EQ(ErrorOf([&] { VXQSL_CallLegacyFunction(nullptr, nullptr, result, 0, 1, nullptr); }),
              "thrown by throwing");
    EXPECT_EQ(g_pFunction, nullptr);
    EXPECT_EQ(g_pFunctionArgs, nullptr);
}

TEST_F(FunctionTable, GatewayRefusesIdsOutsideTheTable)
{
    Function_Add("observe", F_Observe, 0, false);
    for (int id : {-1, 1, 100000, 500000}) {
        VXRValue result("held");
        EXPECT_EQ(ErrorOf([&] { VXQSL_CallLegacyFunction(nullptr, nullptr, result, 0, id, nullptr); }),
                  "Unable to call built-in function: invalid function id " + std::to_string(id));
        EXPECT_EQ(result.kind, VALUE_UNDEFINED);
    }
}

// ---- Callability ----

TEST_F(FunctionTable, CallableValues)
{
    Function_Add("a", F_Nothing, 0, false);
    Function_Add("b", F_Nothing, 0, false);
    testgame::ScriptFile file = testgame::MakeScriptFile({{"s0", 0}, {"", 0}, {"s2", 0}});
    // Position 1 has a record without a name: it still holds a script.
    ASSERT_TRUE(Script_Load(file.bytes.data() + file.chunkOffset, file.chunkSize, file.bytes.data(), file.bytes.size()));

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
    for (const Case& c : cases) EXPECT_EQ(RValue_IsCallable(&c.value), c.callable) << c.what;
}

}  // namespace
