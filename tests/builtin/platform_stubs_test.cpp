// The other platforms' service names: every name bound to a stub answers its fixed result for any
// arguments, only the store-app stubs write a line, and a name registered twice is found first.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>
#include "builtin/builtin_call.h"
#include "builtin/builtin_table.h"
#include "builtin/platform_stubs.h"
#include "value/gc_thread.h"

using namespace builtintest::names;
using builtintest::CallArgs;

namespace {

// The enum's value is used as the index into g_BuiltinGroups, so the order of BuiltinGroup must
// match the order of that array.
const BuiltinGroupSlice& Group(BuiltinGroup g)
{
    return g_BuiltinGroups[static_cast<int>(g)];
}

// The rows of a registrar bound to a native.
std::vector<const BuiltinRegistration*> RowsOf(BuiltinGroup g, BuiltinFunction native)
{
    // Only the registrar's own slice, first up to first + count, is scanned. A native bound under
    // several names gives one row per name, in table order.
    std::vector<const BuiltinRegistration*> rows;
    const BuiltinGroupSlice& slice = Group(g);
    for (int i = slice.first; i < slice.first + slice.count; ++i)
        if (g_BuiltinTable[i].function == native) rows.push_back(&g_BuiltinTable[i]);
    return rows;
}

// Each stub row is called with both argument lists, its printed output and result are compared,
// and the rows are counted per registrar so that the stubs account for a known share of each one.
TEST(PlatformStubs, EveryStubBoundNameAnswersItsFixedResultForAnyArguments)
{
    // The destructor runs however the test ends, including after failed expectations. It frees the
    // objects the calls created, the array among them, and then runs a full collection.
    struct Collect {
        ~Collect()
        {
            FreeAllObjects();
            DoFullGC();
        }
    } collect;
    // The native, how many rows bind it in each of the two registrars, the result as text, and the
    // exact output one call must print.
    struct Stub {
        BuiltinFunction native;
        int vexloRows;
        int metroRows;
        const char* result;   // "n:<number>" or the string
        const char* printed;
    };
    const Stub stubs[] = {
        {F_Platform_Function_Not_Supported, 387, 0, "n:-1", ""},  // runs 12, 15 and 17
        {F_StubFuncReal, 52, 0, "n:0", ""},                         // runs 2, 4, 6, 8, 10 and 13
        {F_StubFuncString, 1, 0, "", ""},
        {F_Vexlo_Win8_NULL, 0, 33, "n:0", "Windows8 functionality not supported\n"},
        {F_Vexlo_WinUWP_NULL, 0, 21, "n:0", "Windows UWP functionality not supported\n"},
    };
    // No arguments, then several of every kind.
    RValue array;
    // The value is made undefined first so that CreateArray fills a defined value.
    SetUndefined(&array);
    CreateArray(&array, 2, 1.0, 2.0);
    const Val anArray(array);
    // The empty list, and a list of seven values that mixes numbers, strings (one of them empty),
    // the array and an undefined value.
    const std::vector<std::vector<Val>> argumentLists = {{}, {1, "two", anArray, Val(), -3.5, "", 0}};
    // These are running totals of stub-bound rows, checked against fixed sums after the loop.
    int vexlo = 0, metro = 0;
    for (const Stub& s : stubs) {
        const std::vector<const BuiltinRegistration*> v = RowsOf(BuiltinGroup::InitVexloFunctions, s.native);
        const std::vector<const BuiltinRegistration*> m = RowsOf(BuiltinGroup::InitMetroFunctions, s.native);
        EXPECT_EQ(static_cast<int>(v.size()), s.vexloRows);
        EXPECT_EQ(static_cast<int>(m.size()), s.metroRows);
        vexlo += static_cast<int>(v.size());
        metro += static_cast<int>(m.size());
        // Rows from both registrars go through the same checks.
        std::vector<const BuiltinRegistration*> all = v;
        all.insert(all.end(), m.begin(), m.end());
        for (const BuiltinRegistration* row : all) {
            // Every stub row must carry -1 as its argument count, since the same row is called
            // with zero and with seven arguments below.
            EXPECT_EQ(row->argumentCount, -1) << row->name;
            for (const std::vector<Val>& args : argumentLists) {
                // Capture starts afresh for each call, so a printing stub must print its line
                // exactly once per call, and a silent stub must print nothing.
                testing::internal::CaptureStdout();
                const Val r = CallArgs(row->function, args);
                EXPECT_EQ(testing::internal::GetCapturedStdout(), s.printed) << row->name;
                // A string result is compared as itself. Any other result becomes "n:" plus its
                // value truncated to int, so -1 reads "n:-1" and 0 reads "n:0".
                const std::string got = r.Kind() == VALUE_STRING ? Text(r) : "n:" + std::to_string(static_cast<int>(Num(r)));
                EXPECT_EQ(got, s.result) << row->name;
            }
        }
    }
    // 440 = 387 + 52 + 1 Vexlo rows, and 54 = 33 + 21 Metro rows, which is every row of the Metro
    // registrar.
    EXPECT_EQ(vexlo, 440);
    EXPECT_EQ(metro, 54);
    // Every row of the two registrars has a native.
    for (BuiltinGroup g : {BuiltinGroup::InitVexloFunctions, BuiltinGroup::InitMetroFunctions}) {
        const BuiltinGroupSlice& slice = Group(g);
        for (int i = slice.first; i < slice.first + slice.count; ++i)
            EXPECT_NE(g_BuiltinTable[i].function, nullptr) << g_BuiltinTable[i].name;
    }
}

TEST(PlatformStubs, NamedExamples)
{
    // A later row with the same name is skipped, so a name registered twice maps to its first
    // row's native, as lookup finds it.
    const std::map<std::string, BuiltinFunction> natives = [] {
        std::map<std::string, BuiltinFunction> m;
        for (const BuiltinRegistration& row : g_BuiltinTable)
            if (m.find(row.name) == m.end()) m[row.name] = row.function;
        return m;
    }();
    testing::internal::CaptureStdout();
    // at() throws std::out_of_range for a name that is not in the table, which fails the test.
    EXPECT_EQ(Num(CallArgs(natives.at("win8_share_url"), {"http://example.invalid"})), 0.0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Windows8 functionality not supported\n");
    testing::internal::CaptureStdout();
    CallArgs(natives.at("uwp_appbar_enable"), {1});
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Windows UWP functionality not supported\n");
    EXPECT_EQ(Text(CallArgs(natives.at("extension_stubfunc_string"), {1, 2})), "");
    // psn_account_id_for_pad is the name registered twice, and its first row answers -1.
    EXPECT_EQ(Num(CallArgs(natives.at("psn_account_id_for_pad"), {0})), -1.0);
    EXPECT_EQ(Num(CallArgs(natives.at("switch_mask_profanity"), {"text"})), -1.0);
    EXPECT_EQ(Num(CallArgs(natives.at("qvk_rewarded_ad"), {})), 0.0);
    EXPECT_EQ(Num(CallArgs(natives.at("achievement_login_status"), {})), 0.0);
}

}  // namespace
