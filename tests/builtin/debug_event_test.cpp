// The overlay switch and debug_event: diagnostics switches by name prefix, the heap figures and
// the resource counts, quiet or printed.
#include <gtest/gtest.h>

#include <string>
#include "console_capture.h"
#include "draw/graphics_perf.h"
#include "ds/ds_counters.h"
#include "language_call.h"
#include "platform/slot_count.h"
#include "runner/command_line.h"
#include "script/error.h"
#include "value/gc_thread.h"

using namespace langtest;

namespace {

// Fixture for debug_event and the overlay switch; each test runs against the language layer that
// LanguageTest sets up.
class DebugEvent : public LanguageTest {
protected:
    // Puts back every switch the tests here may turn on, so later tests start from the defaults.
    // g_TargetMultithreadedGC is not reset here; the test that changes it restores its own saved
    // value.
    void TearDown() override
    {
        g_fVMDebug = false;
        g_fJSIgnoreBadRefs = false;
        g_ForceBreakOnError = false;
        GraphicsPerf::ms_DisplayFlags = 0;
        LanguageTest::TearDown();
    }
    // Reads one member of a returned struct through variable_struct_get and gives its shown text,
    // so an absent member compares as "undefined".
    static std::string Member(const VXRValue& s, const char* key)
    {
        return Shown(Call("variable_struct_get", {s, Str(key)}));
    }
};

TEST_F(DebugEvent, TheOverlaySwitchSetsBothBitsAndClearsOnlyTheWindowsBit)
{
    // Worked bits: starting from 0x10, switching on gives 0x40000012, which is 0x10 | 0x2 |
    // 0x40000000. Switching off gives 0x40000010: only 0x2 is cleared, and the 0x40000000 bit
    // stays set.
    GraphicsPerf::ms_DisplayFlags = 0x10u;
    Call("show_debug_overlay", {VXRValue(1.0)});
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000012u);
    Call("show_debug_overlay", {VXRValue(0.0)});
    EXPECT_EQ(GraphicsPerf::ms_DisplayFlags, 0x40000010u);
}

TEST_F(DebugEvent, NamesSelectByTheirLeadingCharacters)
{
    // Each case pairs an event name with the flag it should write and the value expected
    // afterwards.
    const struct {
        const char* name;
        bool* flag;
        bool value;
    } cases[] = {
        {"VMTraceOn", &g_fVMDebug, true},          {"VMTraceOffNow", &g_fVMDebug, false},
        {"VMBadRefsIgnore", &g_fJSIgnoreBadRefs, true}, {"VMBadRefsCrash", &g_fJSIgnoreBadRefs, false},
        {"MultithreadGCOn", &g_TargetMultithreadedGC, true}, {"MultithreadGCOff", &g_TargetMultithreadedGC, false},
        {"BreakOnError", &g_ForceBreakOnError, true},
    };
    // This flag is not reset by TearDown, so the test saves it and puts it back itself.
    const bool gcWas = g_TargetMultithreadedGC;
    // Each flag is first set to the opposite of the expected value, so a passing check proves
    // debug_event wrote it rather than leaving it alone.
    for (const auto& c : cases) {
        *c.flag = !c.value;
        Call("debug_event", {Str(c.name)});
        EXPECT_EQ(*c.flag, c.value) << c.name;
    }
    g_TargetMultithreadedGC = gcWas;
    // A name that selects nothing, and one that only shares a shorter beginning, give an empty struct.
    for (const char* name : {"NoSuchEvent", "VMTrac", ""}) {
        // "VMTrac" is one character short of the "VMTrace" prefix, so it must not select the trace
        // switch; the empty name must not match anything either.
        const VXRValue s = Call("debug_event", {Str(name)});
        EXPECT_EQ(Shown(Call("variable_struct_names_count", {s})), "0") << name;
    }
    // The used-memory event answers a struct whose usedMem member shows as -1.
    EXPECT_EQ(Member(Call("debug_event", {Str("GetUsedMemory")}), "usedMem"), "-1");
}

// "DumpMe" is only the first six characters of "DumpMemory", and the test expects it to select the
// memory dump all the same.
TEST_F(DebugEvent, DumpMemoryBySixCharactersFillsTheStructAndPrintsUnlessQuiet)
{
    ConsoleCapture console;
    // Without a quiet argument the dump prints a "Total memory used = " line and also fills the
    // struct.
    const VXRValue s = Call("debug_event", {Str("DumpMe")});
    EXPECT_NE(console.Printed().find("Total memory used = "), std::string::npos) << console.Printed();
    EXPECT_NE(Member(s, "totalUsed"), "undefined");
    // The quiet call is checked through its own capture, which must print nothing while still
    // returning a filled struct.
    ConsoleCapture quiet;
    const VXRValue q = Call("debug_event", {Str("DumpMemory"), VXRValue(1.0)});
    EXPECT_EQ(quiet.Printed(), "");
    EXPECT_NE(Member(q, "totalUsed"), "undefined");
}

TEST_F(DebugEvent, ResourceCountsFollowTheTablesAndPrintOnlyWhenNotQuiet)
{
    // The 41 members the quiet counts struct must hold; there is no instance count among them,
    // because no room is running.
    static const char* const kKeys[] = {
        "listCount", "listMaxIndex", "listArrayAllocatedSize", "mapCount", "mapMaxIndex", "mapArrayAllocatedSize",
        "queueCount", "queueMaxIndex", "queueArrayAllocatedSize", "gridCount", "gridMaxIndex", "gridArrayAllocatedSize",
        "priorityCount", "priorityMaxIndex", "priorityArrayAllocatedSize", "stackCount", "stackMaxIndex",
        "stackArrayAllocatedSize", "mpGridCount", "mpGridMaxIndex", "mpGridArrayAllocatedSize", "bufferCount",
        "bufferMaxIndex", "bufferArrayAllocatedSize", "surfaceCount", "audioEmitterCount", "audioEmitterMaxIndex",
        "audioEmitterArrayAllocatedSize", "partSystemCount", "partSystemMaxIndex", "partSystemArrayAllocatedSize",
        "partEmitterCount", "partTypeCount", "partTypeMaxIndex", "partTypeArrayAllocatedSize", "timeSourceCount",
        "spriteCount", "pathCount", "fontCount", "roomCount", "timelineCount"};
    ConsoleCapture quiet;
    const VXRValue before = Call("debug_event", {Str("ResourceCounts"), VXRValue(1.0)});
    EXPECT_EQ(quiet.Printed(), "");
    // The struct must have exactly as many names as kKeys, so any extra member, such as an
    // instance count, fails the test.
    EXPECT_EQ(Shown(Call("variable_struct_names_count", {before})), std::to_string(std::size(kKeys)))
        << "no room runs, so no instance count";
    for (const char* key : kKeys) EXPECT_NE(Member(before, key), "undefined") << key;

    // A new list shows in the count and, being the newest, as the highest index.
    const VXRValue list = Call("ds_list_create", {});
    // A second quiet snapshot is taken after the create, so the difference from the first shows
    // the new list.
    const VXRValue after = Call("debug_event", {Str("ResourceCounts"), VXRValue(1.0)});
    EXPECT_EQ(std::stoi(Member(after, "listCount")), std::stoi(Member(before, "listCount")) + 1);
    // The new list's handle must not exceed the highest live index reported.
    EXPECT_GE(std::stoi(Member(after, "listMaxIndex")), std::stoi(Shown(list)));
    // The allocated size must cover the highest index. For example, a highest index of 4 needs at
    // least 5 slots.
    EXPECT_GE(std::stoi(Member(after, "listArrayAllocatedSize")), std::stoi(Member(after, "listMaxIndex")) + 1);
    Call("ds_list_destroy", {list});

    // The quiet flag is read only with exactly two arguments.
    ConsoleCapture printed;
    // With three arguments the quiet flag is ignored, so this call prints even though its second
    // argument is 1.
    Call("debug_event", {Str("ResourceCounts"), VXRValue(1.0), VXRValue(1.0)});
    const std::string text = printed.Printed();
    // rfind with a start position of 0 is a starts-with check: the report must open with the
    // heading, followed by the DS Lists line.
    EXPECT_EQ(text.rfind("Resource Counts\nDS Lists: ", 0), 0u) << text;
    EXPECT_NE(text.find("\nTimelines: "), std::string::npos);
    // No room is running, so no Instances line may appear.
    EXPECT_EQ(text.find("Instances: "), std::string::npos);
}

// Worked cases: length 5 with mask 0b01010 has slots 1 and 3 live, giving a count of 2 and a
// highest index of 3. A negative length counts nothing and is passed back unchanged as the
// allocated size.
TEST(ResourceCounters, AnEmptyTableHasNoHighestIndex)
{
    const struct {
        int length;
        unsigned liveMask;
        int count, maxIndex, allocated;
    } cases[] = {{0, 0, 0, -1, 0}, {-3, 0, 0, -1, -3}, {4, 0, 0, -1, 4}, {5, 0b01010, 2, 3, 5}, {3, 0b111, 3, 2, 3}};
    for (const auto& c : cases) {
        // Both outputs start at 99, so the test proves they are written even when no slot is live.
        int maxIndex = 99, allocated = 99;
        // Slot i is live when bit i of liveMask is set.
        const int count = CountLiveSlots(c.length, [&](int i) { return ((c.liveMask >> i) & 1) != 0; }, &maxIndex, &allocated);
        EXPECT_EQ(count, c.count) << c.length;
        EXPECT_EQ(maxIndex, c.maxIndex) << c.length;
        EXPECT_EQ(allocated, c.allocated) << c.length;
    }
}

}  // namespace
