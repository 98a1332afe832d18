// Native library calls: binding, every call signature, the fallbacks and refusals, freeing, the
// built-in-shaped symbol, callbacks, and calls through EXTN bindings.
#include <cstdlib>
#include <dlfcn.h>
#include <string>

#include "ds/ds_builtins.h"
#include "ext_fixture.h"
#include "support/async_requests.h"
#include "platform/extension.h"
#include "runner/extension/runner_interface.h"

namespace exttest {
namespace {

// Each test copies the test library into the game folder under this name first.
constexpr const char* kLib = "vxext_test.so";

// Binds a function of the test library through external_define; its index.
int Define(const std::string& library, const std::string& name, bool textResult, const std::vector<int>& types)
{
    // external_define's arguments: library, function name, a 0 in the third place, 1 for a text
    // result, the argument count, then one type per argument.
    std::vector<Val> args = {library.c_str(), name.c_str(), 0, textResult ? 1 : 0, static_cast<int>(types.size())};
    for (int t : types) args.emplace_back(t);
    return static_cast<int>(dstest::Num(CallWith(F_ExternalDefine, args)));
}

Val CallIndex(int index, std::vector<Val> args)
{
    // external_call takes the binding's index as its first argument.
    args.insert(args.begin(), Val(index));
    return CallWith(F_ExternalCall, args);
}

// A call of a generated signature function: the arguments and the sum it must answer.
struct Mix {
    std::string name;
    std::vector<int> types;  // 0 real, 1 text
    std::vector<Val> args;
    double expected = 0;
};

// Argument i is 1.5 + i when real, or the text of 10 * (i + 1) + 0.25 when bit i of textMask is
// set; the expected answer is the sum of (i + 1) * value, e.g. mask 0b10 with count 2 gives
// "mix_rt", args 1.5 and "20.250000", and 1.5 + 2 * 20.25 = 42.
Mix MakeMix(int count, unsigned textMask, bool manyReals)
{
    Mix m;
    m.name = manyReals ? "reals_" + std::to_string(count) : "mix_";
    for (int i = 0; i < count; ++i) {
        const bool text = (textMask >> i & 1) != 0;
        const double value = text ? 10.0 * (i + 1) + 0.25 : i + 1.5;
        if (!manyReals) m.name += text ? "t" : "r";
        m.types.push_back(text ? 1 : 0);
        if (text) m.args.emplace_back(std::to_string(value).c_str());
        else m.args.emplace_back(value);
        m.expected += (i + 1) * value;
    }
    return m;
}

using NativeCalls = ExtTest;

TEST_F(NativeCalls, EverySignatureReturnsItsArgumentsSum)
{
    PlaceLibrary(kLib);
    std::vector<Mix> mixes;
    for (int n = 0; n <= 4; ++n)
        for (unsigned mask = 0; mask < (1u << n); ++mask) mixes.push_back(MakeMix(n, mask, false));
    for (int n = 5; n <= 16; ++n) mixes.push_back(MakeMix(n, 0, true));
    // Counts 1 + 2 + 4 + 8 + 16 = 31 mixed signatures for zero to four arguments, plus the 12
    // all-real ones from 5 to 16.
    ASSERT_EQ(mixes.size(), 31u + 12u);
    for (const Mix& m : mixes) {
        const int real = Define(kLib, m.name, false, m.types);
        ASSERT_GE(real, 0) << m.name;
        EXPECT_DOUBLE_EQ(dstest::Num(CallIndex(real, m.args)), m.expected) << m.name;
        // The "_s" variant answers the same sum as text, so it is parsed back with strtod.
        const int text = Define(kLib, m.name + "_s", true, m.types);
        ASSERT_GE(text, 0) << m.name;
        const Val t = CallIndex(text, m.args);
        ASSERT_EQ(t.Kind(), VALUE_STRING) << m.name;
        EXPECT_DOUBLE_EQ(std::strtod(dstest::Text(t).c_str(), nullptr), m.expected) << m.name;
    }
}

TEST_F(NativeCalls, ArgumentsAndResultsOutsideTheDeclarationAreSafe)
{
    PlaceLibrary(kLib);
    const int add = Define(kLib, "add2", false, {0, 0});
    EXPECT_EQ(dstest::Num(CallIndex(add, {1.0, 2.0})), 3.0);
    // Three arguments to a two-argument binding: nothing is called.
    EXPECT_EQ(dstest::Num(CallIndex(add, {1.0, 2.0, 3.0})), 0.0);
    // A string where a real is declared arrives as 0.0; a real where a text is, as null.
    EXPECT_EQ(dstest::Num(CallIndex(add, {"5", 2.0})), 2.0);
    EXPECT_EQ(dstest::Num(CallIndex(Define(kLib, "mix_t", false, {1}), {5.0})), -1000.0);
    // A null text result is an empty string.
    const Val empty = CallIndex(Define(kLib, "null_text", true, {}), {});
    EXPECT_EQ(empty.Kind(), VALUE_STRING);
    EXPECT_EQ(dstest::Text(empty), "");
    // Index -1 answers -1, while an index past the table answers 0.
    EXPECT_EQ(dstest::Num(CallIndex(-1, {})), -1.0);
    EXPECT_EQ(dstest::Num(CallIndex(999, {})), 0.0);
}

TEST_F(NativeCalls, DefiningChecksItsArguments)
{
    PlaceLibrary(kLib);
    struct Case {
        std::vector<Val> args;
        const char* error;
    } cases[] = {
        {{kLib, "add2", 0, 0}, "Wrong number of arguments to external_define()"},
        {{kLib, "add2", 0, 0, 2, 0}, "Wrong number of arguments to external_define()"},
        {{kLib, "reals_5", 0, 0, 5, 0, 0, 1, 0, 0}, "DLL functions with more than 4 arguments cannot have string arguments"},
        {{kLib, "add2", 0, 0, 17, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, "DLL functions can have at most 16 arguments"},
        {{kLib, "no_such_function", 0, 0, 0}, "Error defining an external function."},
        {{"missing.so", "add2", 0, 0, 0}, "Error defining an external function."},
        {{"../vxext_test.so", "add2", 0, 0, 0}, "Error defining an external function."},
        {{"sub/vxext_test.so", "add2", 0, 0, 0}, "Error defining an external function."},
    };
    for (const Case& c : cases) EXPECT_EQ(RaisedBy([&] { CallWith(F_ExternalDefine, c.args); }), c.error);
    const int types[5] = {0, 0, 1, 0, 0};
    // The direct call reports the string-in-five refusal by answering -1, without raising.
    EXPECT_EQ(DLL_Define(kLib, "reals_5", 0, 5, types, false), -1);
}

TEST_F(NativeCalls, BindingAgainUpdatesTheSameEntry)
{
    PlaceLibrary(kLib);
    const int first = Define(kLib, "mix_rr", false, {0});
    // The first binding declares one argument, so a two-argument call is refused and answers 0.
    EXPECT_EQ(dstest::Num(CallIndex(first, {1.0, 1.0})), 0.0);
    const int again = Define(kLib, "mix_rr", false, {0, 0});
    EXPECT_EQ(first, again);
    EXPECT_EQ(DLL_GetFunc(first)->m_argCount, 2);
    // mix_rr with 1.0 and 1.0 answers 1 * 1.0 + 2 * 1.0 = 3.0 once the rebound entry declares two
    // arguments.
    EXPECT_EQ(dstest::Num(CallIndex(first, {1.0, 1.0})), 3.0);
}

TEST_F(NativeCalls, FreedAndDisabledCallsAnswerZero)
{
    PlaceLibrary(kLib);
    const int add = Define(kLib, "add2", false, {0, 0});
    // While ExtDisabled is set a valid binding answers 0; clearing it restores the call.
    ExtDisabled = true;
    EXPECT_EQ(dstest::Num(CallIndex(add, {1.0, 2.0})), 0.0);
    ExtDisabled = false;
    EXPECT_EQ(dstest::Num(CallIndex(add, {1.0, 2.0})), 3.0);
    // Freeing by library name clears the handle, after which the binding answers 0 rather than
    // calling.
    CallWith(F_ExternalFree, {kLib});
    EXPECT_EQ(DLL_GetFunc(add)->m_handle, nullptr);
    EXPECT_EQ(dstest::Num(CallIndex(add, {1.0, 2.0})), 0.0);
}

TEST_F(NativeCalls, LibrariesAreFoundOnlyInTheGameAndRunnerFolders)
{
    // Known only as "lib" + stem + ".so": the third try.
    PlaceLibrary("libthird.so");
    // The stem "third" is taken from "third.dll" and tried as "libthird.so" in the game folder.
    const int third = Define("third.dll", "add2", false, {0, 0});
    ASSERT_GE(third, 0);
    EXPECT_EQ(DLL_GetFunc(third)->m_path, m_area.Bundle() + "/libthird.so");
    EXPECT_EQ(dstest::Num(CallIndex(third, {2.0, 2.0})), 4.0);
    // The save area is never searched.
    PlaceLibrary("saveonly.so", m_area.SaveArea());
    // A library that exists only in the save area cannot be bound, so the define answers -1.
    EXPECT_EQ(DLL_Define("saveonly.so", "add2", 0, 0, nullptr, false), -1);
}

TEST_F(NativeCalls, BuiltInShapedFunctionsTakeTheValuesDirectly)
{
    PlaceLibrary(kLib);
    const int shaped = Define(kLib, "shaped", false, {});
    ASSERT_GE(shaped, 0);
    // A "shaped" symbol makes the binding kind 2, which passes the values straight through; 100 *
    // 1 + 5 = 105 and 100 * 3 + 1 = 301.
    EXPECT_EQ(DLL_GetFunc(shaped)->m_kind, 2);
    EXPECT_EQ(dstest::Num(CallIndex(shaped, {5.0})), 105.0);
    EXPECT_EQ(dstest::Num(CallIndex(shaped, {1.0, 2.0, 3.0})), 301.0);
}

TEST_F(NativeCalls, RegisterCallbacksReceivesFourWorkingFunctions)
{
    PlaceLibrary(kLib);
    // Binding the registrar is enough for the library to hold the callbacks, since use_callbacks
    // answers -1 without them.
    ASSERT_GE(Define(kLib, "TestRegisterCallbacks", false, {0, 0, 0, 0}), 0);
    const double map = dstest::Num(CallIndex(Define(kLib, "use_callbacks", false, {}), {}));
    ASSERT_GE(map, 0.0);
    EXPECT_EQ(dstest::Num(dstest::Call(F_DsMapFindValue, {map, "n"})), 7.0);
    EXPECT_EQ(dstest::Text(dstest::Call(F_DsMapFindValue, {map, "s"})), "seven");
    // The map went out as an asynchronous event, which frees it once delivered.
    ASSERT_NE(g_pHttpHead, nullptr);
    // Running each queued request's cleanup frees the map that went out with the event before the
    // requests themselves are freed.
    for (HTTP_REQ_CONTEXT* r = g_pHttpHead; r != nullptr; r = r->m_pNext)
        if (r->m_pCleanup != nullptr) r->m_pCleanup(r);
    testsupport::FreeAsyncRequests();
}

vxdf::ExtensionPackageRecord NativePackage()
{
    vxdf::ExtensionPackageRecord p;
    p.name = "native";
    vxdf::ExtensionFileRecord file;
    file.fileName = kLib;
    file.initFunction = "ext_count";
    // The fourth function's symbol does not exist, and the script file's function has id 6,
    // leaving a gap at ids 3 and 4.
    file.functions = {{"ext_add", 0, 12, 2, "add2", {2, 2}},
                      {"ext_text", 1, 11, 1, "mix_t_s", {1}},
                      {"ext_count", 2, 12, 2, "counter", {}},
                      {"ext_missing", 5, 12, 2, "no_such_symbol", {}}};
    vxdf::ExtensionFileRecord script;
    script.fileName = "scripts.qsl";
    script.functions = {{"ext_script", 6, 2, 2, "whatever", {}}};
    p.files = {file, script};
    return p;
}

TEST_F(NativeCalls, PackageFunctionsAreBoundAndTheLibraryInitialised)
{
    PlaceLibrary(kLib);
    ASSERT_TRUE(LoadPackages({NativePackage()}));
    Extension_PrePrepare();
    // The call table is sized by the highest id plus one, 6 + 1 = 7; the missing symbol leaves
    // calllist[5] at -1 and the script-file function leaves callkind[6] at -1.
    ASSERT_EQ(g_nExtensionCalls, 7);
    EXPECT_EQ(calllist[5], -1);
    EXPECT_EQ(callkind[6], -1);
    Val a = 2.0, b = 3.5, t = "4";
    RValue args[2] = {a.v, b.v};
    Val result;
    // The third argument is the package function id: id 0 is add2, so 2.0 + 3.5 = 5.5.
    Extension_Call_DLL_Function(nullptr, nullptr, 0, 2, args, &result.v);
    EXPECT_EQ(dstest::Num(result), 5.5);
    Extension_Call_DLL_Function(nullptr, nullptr, 1, 1, &t.v, &result.v);
    EXPECT_EQ(dstest::Text(result), "4");
    // A text-result binding has kind 1.
    EXPECT_EQ(DLL_GetFunc(calllist[1])->m_kind, 1);
    // The initialisation function is a package function: it runs once.
    EXPECT_TRUE(Extension_Initialize());
    Extension_Call_DLL_Function(nullptr, nullptr, 2, 0, nullptr, &result.v);
    // counter already ran once as the initialisation function, so this call answers 2.
    EXPECT_EQ(dstest::Num(result), 2.0);

    // The runner interface reached the library's entry point.
    void* handle = DLL_GetFunc(calllist[0])->m_handle;
    auto size = reinterpret_cast<double (*)()>(dlsym(handle, "TestInterfaceSize"));
    auto table = reinterpret_cast<const VXRunnerInterface* (*)()>(dlsym(handle, "TestInterface"));
    ASSERT_NE(size, nullptr);
    // 792 bytes is 99 pointer entries of 8 bytes each, the same 99 the loop below walks; only
    // entry 31 is null.
    EXPECT_EQ(size(), 792.0);
    ASSERT_NE(table(), nullptr);
    const void* const* entries = reinterpret_cast<const void* const*>(table());
    for (int i = 0; i < 99; ++i) EXPECT_EQ(entries[i] == nullptr, i == 31) << "entry " << i;
    EXPECT_EQ(table()->pLiveConnection, &g_LiveConnection);
    EXPECT_EQ(table()->pHTTP_ID, &g_HTTP_ID);
    EXPECT_EQ(*table()->pHTTP_ID, g_HTTP_ID);
}

}  // namespace
}  // namespace exttest
