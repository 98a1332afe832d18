// The debugger link against a game whose events are bytecode from a writer-made data file, played
// in-process: an outside debugger client sets breakpoints, finds the game held at them, steps,
// evaluates watches and resumes, all over a real socket.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "datafile/header.h"
#include "debug/dbg_support.h"
#include "debug/debug_link.h"
#include "debug/debug_wire.h"
#include "instance/instance.h"
#include "runner/run_state.h"
#include "script/bytecode_game.h"
#include "script/interp.h"
#include "script/compiled.h"
#include "script/interp_debug.h"

using namespace bytecodegame;
using namespace dbgtest;

// These tests play bytecode games: the compiled-code hand-over the runner links against is empty.
void InitLLVM(SLLVMVars* vars)
{
    *vars = SLLVMVars{};
}

namespace {

// Every stop of the game in the debugger: self's id, its count and the line, then the real loop.
struct Hold {
    int id;
    std::string count;
    int line;
};
std::vector<Hold> g_holds;

void RecordingLoop(VMExec* exec)
{
    const int id = exec->pSelf != nullptr && exec->pSelf->m_kind == OBJECT_KIND_INSTANCE
                       ? static_cast<CInstance*>(exec->pSelf)->i_id
                       : -1;
    g_holds.push_back({id, "", VM::CurrentLine(exec)});
    DebuggerMessageLoop();
}

class DebugBytecodeGame : public BytecodeGame {
protected:
    void SetUp() override
    {
        BytecodeGame::SetUp();
        g_holds.clear();
        m_files = MakeGame(17);
        Start(m_files);
        ASSERT_TRUE(g_isOstrel);
        ASSERT_TRUE(OpenServer());
        VM_SetDebuggerLoop(&RecordingLoop);
        bDebug_GotBreakpoints = false;
    }
    void TearDown() override
    {
        Debug_DeleteALLBreakPoints();
        Debug_ShutdownRemoteInterface();
        DebugLink_InstallHooks();
        g_fVMConditionalBreaks = false;
        Run_Paused = false;
        BytecodeGame::TearDown();
    }

    // The handle of a line of the step event's body, as the game structure names its code.
    uint64_t StepLine(int line) const
    {
        return DbgHandles::ForCode(DbgHandles::CodeEntry(kStep), uint32_t(OffsetOfLine(m_files.bodies[kStep], line)));
    }

    // Ticks until the client's breakpoints arrived, then plays frames while it works.
    void PlayWith(Client& c, int frames)
    {
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (!bDebug_GotBreakpoints && !c.Done() && std::chrono::steady_clock::now() < until) {
            TickDebugger();
            std::this_thread::sleep_for(2ms);
        }
        for (int i = 0; i < frames; ++i) ASSERT_TRUE(Frame());
        TickUntilDone(c);
    }

    GameFiles m_files;
};

std::string Update(int flags) { return "R:" + Request(11).U32(uint32_t(flags)).Hex(); }

TEST_F(DebugBytecodeGame, BreakpointHoldsTheGameStepsOverACallAndResumes)
{
    const uint64_t at7 = StepLine(7), at8 = StepLine(8), at9 = StepLine(9);
    ASSERT_NE(at7, 0u);
    // Line 7 pushes count for the call of sc_add on line 8.
    Client c({std::to_string(g_DebuggerServerPort), "1", "N:" + Request(9).U32(1).U64(at7).U32(1).U32(0).Hex(), "P:1",
              Update(0), "N:" + Request(6).U32(1).Hex(), "P:1", Update(0), "N:" + Request(6).U32(1).Hex(), "P:1",
              Update(0), "N:" + Request(9).U32(1).U64(at7).U32(0).U32(0).Hex(), "N:" + Request(4).Hex(), "P:0",
              "R:" + Request(2).Hex(), "R:" + Request(21).Hex(), "C"});
    PlayWith(c, 3);
    // The game structure names the step event's code by the handle the breakpoint used.
    Request event(0);
    event.U32(kStep).U64(at7 & ~0xFFFFFFFFull).Str("oCounter_Step_0");
    const std::string reference = event.Hex().substr(32);  // past the request header
    EXPECT_NE(c.Get("reply12").find(reference), std::string::npos) << reference;
    // The debug-info file goes whole behind an 8-byte header.
    std::string file;
    for (uint8_t b : m_files.debug) file += {"0123456789abcdef"[b >> 4], "0123456789abcdef"[b & 15]};
    const std::string sent = c.Get("reply13");
    ASSERT_EQ(sent.size(), 16 + file.size());
    EXPECT_EQ(sent.substr(16), file);
    EXPECT_EQ(c.Get("error"), "<none>");
    // Held at the breakpoint: the status says paused, the state names the code and the line.
    EXPECT_EQ(c.Get("poll1").substr(0, 8), "paused=1");
    char position[64];
    for (const auto& [key, handle] : {std::pair{"update2", at7}, {"update5", at8}, {"update8", at9}}) {
        std::snprintf(position, sizeof position, "%llx@%u", (unsigned long long)(handle & ~0xFFFFFFFFull),
                      uint32_t(handle));
        EXPECT_EQ(c.Get(std::string(key) + ".paused"), "1") << key;
        EXPECT_EQ(c.Get(std::string(key) + ".activation"), position) << key;
        EXPECT_EQ(c.Get(std::string(key) + ".self"), std::to_string(kFirstInstance)) << key;
        EXPECT_EQ(c.Get(std::string(key) + ".left"), "0") << key;
    }
    // One stop at the breakpoint and one per step; the second step went over sc_add's body.
    ASSERT_EQ(g_holds.size(), 3u);
    EXPECT_EQ(g_holds[0].line, 7);
    EXPECT_EQ(g_holds[1].line, 8);
    EXPECT_EQ(g_holds[2].line, 9);
    // Resumed with the breakpoint gone: the game ran its frames on.
    EXPECT_EQ(c.Get("poll11").substr(0, 8), "paused=0");
    EXPECT_FALSE(Run_Paused);
    for (int id : {kFirstInstance, kSecondInstance}) {
        EXPECT_EQ(Get(id, "count"), "real:3");
        EXPECT_EQ(Get(id, "total"), "real:13");
    }
}

TEST_F(DebugBytecodeGame, ConditionalBreakpointStopsOnlyWhenItsConditionHolds)
{
    // Line 5 runs after count was raised: stop when count == 3, and a watch on count there.
    const std::vector<uint8_t> condition = Expression("push.v self:0\npush.i 3\ncmp.eq.v.i\nconv.b.v", {{"count", 0, 0}});
    const std::vector<uint8_t> watch = Expression("push.v self:0", {{"count", 0, 0}});
    const std::vector<uint8_t> failing = Expression("push.i 1\npush.i 0\ndiv.i.i");
    const uint64_t at5 = StepLine(5);
    Client c({std::to_string(g_DebuggerServerPort), "1",
              "N:" + Request(9).U32(1).U64(at5).U32(1).U32(uint32_t(condition.size())).Bytes(condition).Hex(), "P:1",
              "R:" + Request(10).U32(2).U32(1).Bytes(watch).U32(2).Bytes(failing).Hex(), Update(0),
              "N:" + Request(4).Hex(), "P:1", Update(0), "N:" + Request(9).U32(1).U64(at5).U32(0).U32(0).Hex(),
              "N:" + Request(4).Hex(), "P:0", "C"});
    PlayWith(c, 4);
    EXPECT_EQ(c.Get("error"), "<none>");
    // Frames 1 and 2 ran through; frame 3 stopped each instance once.
    ASSERT_EQ(g_holds.size(), 2u);
    EXPECT_EQ(g_holds[0].id, kFirstInstance);
    EXPECT_EQ(g_holds[1].id, kSecondInstance);
    EXPECT_EQ(g_holds[0].line, 5);
    EXPECT_EQ(c.Get("watch2.1"), "3");
    EXPECT_EQ(c.Get("watch2.2"), "'Unable to evaluate'");
    EXPECT_EQ(c.Get("update3.self"), std::to_string(kFirstInstance));
    EXPECT_EQ(c.Get("update6.self"), std::to_string(kSecondInstance));
    for (int id : {kFirstInstance, kSecondInstance}) EXPECT_EQ(Get(id, "count"), "real:4");
}

}  // namespace
