// The debugger link over the bytecode interpreter: breakpoints set through requests land on
// instruction words of code entries, a running entry stops in the debugger loop there, steps and
// conditions decide where it stops, and watches run against the paused activation.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "datafile/header.h"
#include "debug/debug_link.h"
#include "debug/debug_vm_hooks.h"
#include "debug/dbg_support.h"
#include "platform/error_raise.h"
#include "platform/memory_manager.h"
#include "platform/debugger_hooks.h"
#include "room/room_lifecycle.h"
#include "runner/run_state.h"
#include "script/code.h"
#include "script/interp.h"
#include "script/interp_asm.h"
#include "script/interp_debug.h"
#include "script/script.h"
#include "value/gc_thread.h"
#include "value/ref_string.h"
#include "value/rvalue.h"

namespace {

using namespace dbgtest;

// ---- Requests and replies ----

std::vector<std::vector<uint8_t>> g_replies;

// The watch's value as "real:V", "string:S" or "kind:K".
std::string WatchValue(const std::string& text)
{
    g_replies.clear();
    Request(10).U32(1).U32(7).Bytes(Expression(text)).Send();
    if (g_replies.size() != 1) return "no reply";
    const std::vector<uint8_t>& b = g_replies[0];
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    if (u32(12) != 1 || u32(16) != 7) return "bad reply";
    const uint32_t kind = u32(20);
    if (kind == VALUE_REAL) {
        double d;
        std::memcpy(&d, b.data() + 24, 8);
        return "real:" + std::to_string(d);
    }
    if (kind == VALUE_STRING) return "string:" + std::string(reinterpret_cast<const char*>(b.data() + 28));
    return "kind:" + std::to_string(kind);
}

// ---- The program every test runs ----

// Line 1 spans 0-19 (a 12-byte push and an 8-byte pop), line 2 starts at 20, line 3 at 28.
const char* const kProgram =
    "push.d 4.5\npop.v.d local:2\n"
    "pushi 1\npopz.i\n"
    "pushi 2\npopz.i\n";
const char* const kSource = "one\ntwo\nthree\n";
int32_t kPairs[] = {0, 0, 20, 4, 28, 8};

struct Stop {
    int line;
    std::string watch;
};
std::vector<Stop> g_stops;
// What the loop does at each stop, by stop number: a step kind to request (-1 none) and a watch
// to evaluate while held.
std::vector<int> g_stepAt;
std::string g_watch;
// A state request (flags) sent at each stop when not negative; its reply is kept.
int g_updateFlags = -1;
std::vector<uint8_t> g_update;

void TestLoop(VMExec* exec)
{
    const size_t n = g_stops.size();
    if (g_updateFlags >= 0) {
        g_replies.clear();
        Run_Paused = true;
        Request(11).U32(uint32_t(g_updateFlags)).Send();
        Run_Paused = false;
        g_update = g_replies.size() == 1 ? g_replies[0] : std::vector<uint8_t>{};
    }
    g_stops.push_back({VM::CurrentLine(exec), g_watch.empty() ? "" : WatchValue(g_watch)});
    if (n < g_stepAt.size() && g_stepAt[n] >= 0) Request(6).U32(uint32_t(g_stepAt[n])).Send();
}

class DebugVMTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_DbgReplySink = [](const uint8_t* d, int n) { g_replies.emplace_back(d, d + n); };
        DebugLink_InstallHooks();
        VM_SetDebuggerLoop(&TestLoop);
        g_fVMDebuggerConnected = true;
        g_isOstrel = false;
        g_stops.clear();
        g_stepAt.clear();
        g_watch.clear();
        g_updateFlags = -1;
        g_update.clear();
        m_savedEntries = g_ppCodeEntries;
        m_savedCount = g_nCodeEntries;
        m_buffer = std::make_unique<VMWriteBuffer>(4);
        for (uint32_t w : interp_asm::Assemble(kProgram).words) m_buffer->Add(1, w);
        m_buffer->Finish();
        m_info = std::make_unique<VMBuffer>(reinterpret_cast<uint8_t*>(kPairs), int(sizeof kPairs), 0, 0);
        m_code = std::make_unique<CCode>(1, false);
        m_code->m_pVM = m_buffer.get();
        m_code->m_pVMDebugInfo = m_info.get();
        m_code->m_pSource = kSource;
        m_code->m_numLocals = 8;
        m_code->m_pName = "test_code";
        // Entry 1 of two; entry 0 has no bytecode.
        m_entries[0] = nullptr;
        m_entries[1] = m_code.get();
        g_ppCodeEntries = m_entries;
        g_nCodeEntries = 2;
    }
    void TearDown() override
    {
        Debug_DeleteALLBreakPoints();
        Debug_ShutdownRemoteInterface();
        DebugLink_InstallHooks();
        g_DbgReplySink = nullptr;
        g_isOstrel = false;
        g_fVMConditionalBreaks = false;
        g_fVMDebuggerConnected = false;
        g_DebugStepType = -1;
        g_DoSingleStep = false;
        Run_Paused = false;
        g_ppCodeEntries = m_savedEntries;
        g_nCodeEntries = m_savedCount;
        m_code->m_pVM = nullptr;
        m_code->m_pVMDebugInfo = nullptr;
        DoFullGC();
    }

    static uint64_t Handle(int entry, uint32_t offset) { return (uint64_t(entry) + 1) << 32 | offset; }
    uint32_t* Word(uint32_t offset) const { return reinterpret_cast<uint32_t*>(m_buffer->pCode + offset); }

    void SetBreakpoint(uint64_t handle, const std::vector<uint8_t>& condition = {})
    {
        Request r(9);
        r.U32(1).U64(handle).U32(1);
        if (g_isOstrel) r.U32(uint32_t(condition.size())).Bytes(condition);
        r.Send();
    }

    // Runs the entry with its breakpoints in the code, as the per-frame service leaves them.
    void RunEntry()
    {
        VM::WriteBreakpointsToMemory();
        RValue result;
        SetUndefined(&result);
        VM::Exec(m_code.get(), nullptr, nullptr, &result, nullptr, 0, nullptr);
        FREE_RValue(&result);
        VM::ClearBreakpointsFromMemory();
    }

    std::vector<int> StopLines() const
    {
        std::vector<int> lines;
        for (const Stop& s : g_stops) lines.push_back(s.line);
        return lines;
    }

    std::unique_ptr<VMWriteBuffer> m_buffer;
    std::unique_ptr<VMBuffer> m_info;
    std::unique_ptr<CCode> m_code;
    CCode* m_entries[2] = {};
    CCode** m_savedEntries = nullptr;
    int m_savedCount = 0;
};

TEST_F(DebugVMTest, BreakpointsAreTakenOnlyAtInstructionBoundariesOfKnownEntries)
{
    struct Case {
        const char* what;
        uint64_t handle;
        uint32_t offset;  // the word that gets the breakpoint when taken
        bool taken;
    };
    const Case cases[] = {
        {"first instruction", Handle(1, 0), 0, true},
        {"after a 12-byte push", Handle(1, 12), 12, true},
        {"last instruction", Handle(1, 32), 32, true},
        {"inside the push's data", Handle(1, 4), 4, false},
        {"inside the pop's reference", Handle(1, 16), 16, false},
        {"unaligned", Handle(1, 2), 0, false},
        {"the end of the code", Handle(1, 36), 0, false},
        {"far past the end", Handle(1, 0x10000), 0, false},
        {"entry without bytecode", Handle(0, 0), 0, false},
        {"entry out of range", Handle(5, 0), 0, false},
        {"no entry", 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Debug_DeleteALLBreakPoints();
        SetBreakpoint(c.handle);
        int used = 0;
        for (int i = 0; i < VM_BREAKPOINT_COUNT; ++i) used += VM::Breakpoints()[i].address != VM_BREAKPOINT_FREE;
        EXPECT_EQ(used, c.taken ? 1 : 0);
        if (c.taken) EXPECT_NE(VM::GetBreakpoint(Word(c.offset)), nullptr);
    }
    // Clearing through the link frees the entry; the code word is left as it was.
    Debug_DeleteALLBreakPoints();
    SetBreakpoint(Handle(1, 20));
    Request(9).U32(1).U64(Handle(1, 20)).U32(0).Send();
    EXPECT_EQ(VM::GetBreakpoint(Word(20)), nullptr);
    // Cleared or deleted while their break words are in the code, the instructions come back.
    const uint32_t at20 = *Word(20), at28 = *Word(28);
    SetBreakpoint(Handle(1, 20));
    SetBreakpoint(Handle(1, 28));
    VM::WriteBreakpointsToMemory();
    EXPECT_EQ(*Word(20), VM_BREAKPOINT_WORD);
    Request(9).U32(1).U64(Handle(1, 20)).U32(0).Send();
    EXPECT_EQ(*Word(20), at20);
    Debug_DeleteALLBreakPoints();
    EXPECT_EQ(*Word(28), at28);
}

TEST_F(DebugVMTest, RestartTakesBreakpointsOutUntilTheRestartedGameRuns)
{
    ASSERT_TRUE(OpenServer());
    SetBreakpoint(Handle(1, 20));
    VM::WriteBreakpointsToMemory();
    Run_Paused = true;
    New_Room = -1;
    Request(14).Send();
    EXPECT_EQ(New_Room, -200);
    EXPECT_FALSE(Run_Paused);
    EXPECT_NE(*Word(20), VM_BREAKPOINT_WORD);
    // Ticks during the restart leave the code clean; the restarted game gets them back.
    TickDebugger();
    EXPECT_NE(*Word(20), VM_BREAKPOINT_WORD);
    ASSERT_NE(g_DebuggerHooks.restarted, nullptr);
    g_DebuggerHooks.restarted();
    EXPECT_EQ(*Word(20), VM_BREAKPOINT_WORD);
    VM::ClearBreakpointsFromMemory();
    New_Room = -1;
}

TEST_F(DebugVMTest, RunningEntryStopsAtTheBreakpointAndFinishesAfterIt)
{
    SetBreakpoint(Handle(1, 28));
    RunEntry();
    EXPECT_EQ(StopLines(), std::vector<int>{3});
    // The instruction under the break word ran once the loop returned.
    EXPECT_EQ(*Word(28), interp_asm::Assemble("pushi 2").words[0]);
    // Without the debugger connected a breakpoint does not stop.
    g_stops.clear();
    g_fVMDebuggerConnected = false;
    RunEntry();
    EXPECT_TRUE(g_stops.empty());
}

TEST_F(DebugVMTest, StepOverStopsAtTheNextLine)
{
    SetBreakpoint(Handle(1, 0));
    g_stepAt = {1, -1};  // step over at the breakpoint, then let it run
    RunEntry();
    EXPECT_EQ(StopLines(), (std::vector<int>{1, 2}));
    EXPECT_EQ(g_DebugStepType, -1);
    EXPECT_FALSE(Run_Paused);
}

TEST_F(DebugVMTest, ConditionalBreakpointStopsOnlyAboveOneHalf)
{
    g_isOstrel = true;
    struct Case {
        const char* condition;
        bool stops;
    };
    const Case cases[] = {
        {"push.d 0.75", true},
        {"push.d 0.5", false},
        {"push.d 0.25", false},
        {"push.d -3", false},
        // The paused activation's locals are what the condition reads (4.5 by then).
        {"push.v local:2", true},
        // A condition that cannot run stops, so the break is not silently lost.
        {"pushi 1\npushi 0\ndiv.i.i", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        Debug_DeleteALLBreakPoints();
        g_stops.clear();
        SetBreakpoint(Handle(1, 20), Expression(c.condition));
        EXPECT_TRUE(g_fVMConditionalBreaks);
        RunEntry();
        EXPECT_EQ(StopLines(), c.stops ? std::vector<int>{2} : std::vector<int>{});
    }
}

TEST_F(DebugVMTest, WatchesRunAgainstThePausedActivation)
{
    struct Case {
        const char* watch;
        const char* value;
    };
    const Case cases[] = {
        {"push.d 2.5", "real:2.500000"},
        {"push.v local:2", "real:4.500000"},
        {"pushi 1\npushi 0\ndiv.i.i", "string:Unable to evaluate"},
        // Refused by the validator before it runs: a branch out of the code.
        {"push.d 1\nraw 0x16000100", "string:Unable to evaluate"},
    };
    SetBreakpoint(Handle(1, 20));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.watch);
        g_stops.clear();
        g_watch = c.watch;
        RunEntry();
        ASSERT_EQ(g_stops.size(), 1u);
        EXPECT_EQ(g_stops[0].watch, c.value);
    }
    // With nothing running a watch still evaluates.
    EXPECT_EQ(WatchValue("push.d 2.5"), "real:2.500000");
    EXPECT_FALSE(g_fSuppressErrors);
    EXPECT_FALSE(Code_Error_Occured);
}

TEST_F(DebugVMTest, PausedStateCarriesThePositionLocalsAndCallStack)
{
    auto u32 = [](const std::vector<uint8_t>& b, size_t at) {
        uint32_t v = 0;
        if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    auto u64 = [&](const std::vector<uint8_t>& b, size_t at) { return u32(b, at) | uint64_t(u32(b, at + 4)) << 32; };
    SetBreakpoint(Handle(1, 28));
    g_updateFlags = 16 | 64;  // locals and call stack
    RunEntry();
    ASSERT_EQ(g_stops.size(), 1u);
    const std::vector<uint8_t>& b = g_update;
    ASSERT_GT(b.size(), 100u);
    EXPECT_EQ(u32(b, 12), 1u);                 // paused
    EXPECT_EQ(u64(b, 28), Handle(1, 0));       // the code entry
    EXPECT_EQ(u32(b, 36), 28u);                // the break's offset
    EXPECT_EQ(u32(b, 40), 0xFFFFFFFFu);        // self: none
    EXPECT_EQ(u32(b, 48), 0xFFFFFFFFu);        // other: none
    EXPECT_EQ(u32(b, 56), 1u);                 // one local ...
    EXPECT_EQ(u32(b, 60), 2u);                 // ... slot 2
    EXPECT_EQ(u32(b, 64), uint32_t(VALUE_REAL));
    double d = 0;
    std::memcpy(&d, b.data() + 68, 8);
    EXPECT_EQ(d, 4.5);
    EXPECT_EQ(u32(b, 76), 0u);                 // self's built-ins not asked for
    EXPECT_EQ(u32(b, 80), 0u);                 // no arguments
    EXPECT_EQ(u32(b, 84), 0u);                 // no outer levels
    // Without the locals flag the block is an empty count; without a running activation the
    // position is the all-ones marker.
    g_stops.clear();
    g_updateFlags = 0;
    RunEntry();
    EXPECT_EQ(u32(g_update, 56), 0u);
    EXPECT_EQ(u32(g_update, 60), 0u);
    EXPECT_EQ(u32(g_update, 64), 0xFFFFFFFFu);
    g_replies.clear();
    Run_Paused = true;
    Request(11).U32(0).Send();
    ASSERT_EQ(g_replies.size(), 1u);
    EXPECT_EQ(u64(g_replies[0], 28), ~uint64_t(0));
}

TEST_F(DebugVMTest, CallStackListsTheCallerOfAPausedScript)
{
    // Entry 0 is a script the entry-1 code calls; the break is in the script.
    VMWriteBuffer calleeCode(4), callerCode(4);
    for (uint32_t w : interp_asm::Assemble("pushi 1\npopz.i\n").words) calleeCode.Add(1, w);
    for (uint32_t w : interp_asm::Assemble("call 100000 0\npopz.v\n").words) callerCode.Add(1, w);
    calleeCode.Finish();
    callerCode.Finish();
    CCode callee(0, false);
    callee.m_pVM = &calleeCode;
    m_code->m_pVM = &callerCode;
    m_entries[0] = &callee;
    CScript script("test_script");
    script.m_pCode = &callee;
    CScript* items[1] = {&script};
    CScript** savedItems = Script_Main_items;
    const int savedNumber = Script_Main_number;
    Script_Main_items = items;
    Script_Main_number = 1;

    SetBreakpoint(Handle(0, 0));
    g_updateFlags = 64;
    RunEntry();
    Script_Main_items = savedItems;
    Script_Main_number = savedNumber;
    script.m_pCode = nullptr;
    callee.m_pVM = nullptr;
    m_code->m_pVM = m_buffer.get();
    Debug_DeleteALLBreakPoints();

    ASSERT_EQ(g_stops.size(), 1u);
    const std::vector<uint8_t>& b = g_update;
    auto u32 = [&](size_t at) {
        uint32_t v = 0;
        if (at + 4 <= b.size()) std::memcpy(&v, b.data() + at, 4);
        return v;
    };
    EXPECT_EQ(u32(28) | uint64_t(u32(32)) << 32, Handle(0, 0));  // paused in the script
    EXPECT_EQ(u32(36), 0u);
    EXPECT_EQ(u32(56), 0u);  // locals not asked for
    EXPECT_EQ(u32(60), 0u);  // nor self's built-ins
    EXPECT_EQ(u32(64), 0u);  // the script has no arguments
    EXPECT_EQ(u32(68), 1u);  // one outer level: the caller, at its return offset
    EXPECT_EQ(u32(72) | uint64_t(u32(76)) << 32, Handle(1, 0));
    EXPECT_EQ(u32(80), 8u);
}

}  // namespace
