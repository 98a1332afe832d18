// The profiler on a clock that moves only when told: the call tree that the built-in gateway and
// code execution build, the debugger's status data, the text report, and the switches that start
// and stop profiling.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include "runner/fake_clock.h"
#include "script/code.h"
#include "script/compiled.h"
#include "script/function_table.h"
#include "script/profiler.h"
#include "support/temp_dirs.h"

namespace {

FakeClock* g_clock = nullptr;
int g_workId = -1;

// The profiled work: a built-in that takes 100 microseconds.
void F_Work(RValue&, CInstance*, CInstance*, int, RValue*)
{
    g_clock->now += 100;
}

void CallWork()
{
    VXRValue result;
    VXQSL_CallLegacyFunction(nullptr, nullptr, result, 0, g_workId, nullptr);
}

// A script that calls the built-in once and an event that calls it twice.
VXRValue& qsl_Script_alpha(CInstance*, CInstance*, VXRValue& result, int, VXRValue**)
{
    CallWork();
    return result;
}

void qsl_Object_oB_Step_0(CInstance*, CInstance*)
{
    CallWork();
    CallWork();
}

SCompiledFunction g_units[] = {
    {"qsl_Script_alpha", {.script = qsl_Script_alpha}, nullptr},
    {"qsl_Object_oB_Step_0", {.event = qsl_Object_oB_Step_0}, nullptr},
};

class Profiler : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_clock = &m_clock;
        m_previousClock = Timing_SetClock(&m_clock);
        FINALIZE_Code_Function();
        Function_Add("pf_other", F_Work, 0, false);
        Function_Add("pf_work", F_Work, 0, false);
        ASSERT_TRUE(Code_Function_Find("pf_work", &g_workId));
        m_vars.nCodeEntries = 2;
        m_vars.pFunctions = g_units;
        m_previousVars = g_pLLVMVars;
        m_previousCount = g_nVXCode;
        g_pLLVMVars = &m_vars;
        g_nVXCode = 2;
        m_alpha = std::make_unique<CCode>(0, false);
        m_step = std::make_unique<CCode>(1, false);
    }
    void TearDown() override
    {
        g_Profiler.Clean();
        m_alpha.reset();
        m_step.reset();
        g_pLLVMVars = m_previousVars;
        g_nVXCode = m_previousCount;
        FINALIZE_Code_Function();
        Timing_SetClock(m_previousClock);
        g_clock = nullptr;
    }

    // One frame in which the script and the event each run once.
    void Frame()
    {
        g_Profiler.BeginFrame();
        RValue result;
        SetUndefined(&result);
        Code_Execute(nullptr, nullptr, m_alpha.get(), &result, 0);
        Code_Execute(nullptr, nullptr, m_step.get(), &result, 0);
        g_Profiler.EndFrame();
    }

    std::string ReportFile() const { return m_dir.Path() + "/p.txt"; }

    FakeClock m_clock;
    testsupport::TempDir m_dir;

private:
    ITimingClock* m_previousClock = nullptr;
    SLLVMVars m_vars{};
    SLLVMVars* m_previousVars = nullptr;
    int m_previousCount = 0;
    std::unique_ptr<CCode> m_alpha, m_step;
};

// Little-endian reader of the status data.
struct Reader {
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    template <typename T> T Get()
    {
        T value{};
        if (at + sizeof(T) <= bytes.size()) std::memcpy(&value, bytes.data() + at, sizeof(T));
        at += sizeof(T);
        return value;
    }
};

// The same built-in under two callers is two nodes of the tree; the report merges them into one
// line, ordered by time, and leaves the profiler's own reading of the clock out.
TEST_F(Profiler, TheReportMergesOneBuiltinCalledFromTwoPlacesAndSortsByTime)
{
    const std::string path = m_dir.Path() + "/profile.txt";
    g_Profiler.SetGameName("Demo");
    g_Profiler.Init(path.c_str(), 0);
    Frame();
    Frame();
    EXPECT_EQ(g_Profiler.NodeCount(), 5);  // root, alpha, alpha/pf_work, oB, oB/pf_work
    g_Profiler.ProfileDump();

    const std::string expected =
        "Demo (MacOSX)\n"
        "\n"
        "Frame Count:                   2\n"
        "Frame total ms:                0\n"
        "Average frame time(ms):        0.30\n"
        "Average step time(ms):         0.00\n"
        "\n"
        "CALL                                               MS/FRAME     MS/CALL      CALLS/FRAME\n"
        "pf_work                                            0.300        0.100        3.000\n"
        "qsl_Object_oB_Step_0                               0.200        0.200        1.000\n"
        "qsl_Script_alpha                                   0.100        0.100        1.000\n";
    EXPECT_EQ(testsupport::ReadText(path), expected);
}

TEST_F(Profiler, StatusDataCarriesTheTreeAndStartsAgainAfterIt)
{
    g_Profiler.Init(ReportFile().c_str(), 0);
    Frame();
    std::vector<uint8_t> out;
    g_Profiler.WriteProfileData(out);
    Reader r{out};
    EXPECT_EQ(r.Get<int32_t>(), 1);
    EXPECT_FLOAT_EQ(r.Get<float>(), 0.3f);
    EXPECT_FLOAT_EQ(r.Get<float>(), 0.0f);
    r.Get<float>();
    ASSERT_EQ(r.Get<int32_t>(), 5);
    struct Row {
        uint32_t id, calls, total;
        int32_t child, sibling;
    };
    const Row expected[] = {
        {0, 0, 0, 1, -1},
        {100000 + 0, 1, 100, 2, 3},
        {static_cast<uint32_t>(g_workId), 1, 100, -1, -1},
        {100000 + 1, 1, 200, 4, -1},
        {static_cast<uint32_t>(g_workId), 2, 200, -1, -1},
    };
    for (const Row& row : expected) {
        EXPECT_EQ(r.Get<uint32_t>(), row.id);
        EXPECT_EQ(r.Get<uint32_t>(), row.calls);
        EXPECT_EQ(r.Get<uint32_t>(), row.total);
        EXPECT_EQ(r.Get<int32_t>(), row.child);
        EXPECT_EQ(r.Get<int32_t>(), row.sibling);
    }
    EXPECT_EQ(r.Get<uint32_t>(), 0u);  // no graph outside graph mode
    EXPECT_EQ(r.at, out.size());

    // Right after the reset, and while a frame is open, the reply is one s32 0.
    for (bool open : {false, true}) {
        if (open) g_Profiler.BeginFrame();
        std::vector<uint8_t> again;
        g_Profiler.WriteProfileData(again);
        EXPECT_EQ(again, std::vector<uint8_t>(4, 0)) << open;
    }
}

TEST_F(Profiler, GraphModeWithOnlyTheRootWritesOneNodeAndTheFrameRecord)
{
    g_Profiler.Init(nullptr, 0);
    EXPECT_TRUE(g_Profiler.GraphMode());
    g_Profiler.BeginFrame();
    EXPECT_FALSE(g_bProfile);  // the debugger has not asked yet
    g_Profiler.Enable(true);
    g_Profiler.BeginFrame();
    m_clock.now += 40;
    g_Profiler.EndFrame();
    std::vector<uint8_t> out;
    g_Profiler.WriteProfileData(out);
    Reader r{out};
    EXPECT_EQ(r.Get<int32_t>(), 1);
    r.Get<float>(), r.Get<float>(), r.Get<float>();
    EXPECT_EQ(r.Get<int32_t>(), 1);
    EXPECT_EQ(r.Get<uint32_t>(), 1u);
    EXPECT_EQ(r.Get<uint32_t>(), 40u);  // frame time
    EXPECT_EQ(r.Get<uint32_t>(), 0u);   // step time
    EXPECT_EQ(r.Get<uint32_t>(), 1u);   // node count, no node words below two
    EXPECT_EQ(r.at, out.size());
}

TEST_F(Profiler, PausingStopsProfilingAtOnceAndResumingProfilesTheNextFrame)
{
    g_Profiler.Init(ReportFile().c_str(), 0);
    g_Profiler.BeginFrame();
    ASSERT_TRUE(g_bProfile);
    g_Profiler.Pause(true);
    EXPECT_FALSE(g_bProfile);
    CallWork();
    g_Profiler.EndFrame();
    g_Profiler.BeginFrame();
    EXPECT_FALSE(g_bProfile);
    g_Profiler.EndFrame();
    EXPECT_EQ(g_Profiler.FrameCount(), 0);
    EXPECT_EQ(g_Profiler.NodeCount(), 1);
    g_Profiler.Pause(false);
    g_Profiler.BeginFrame();
    EXPECT_TRUE(g_bProfile);
    CallWork();
    g_Profiler.EndFrame();
    EXPECT_EQ(g_Profiler.FrameCount(), 1);
    EXPECT_EQ(g_Profiler.NodeCount(), 2);
}

// Unbalanced or out-of-range use from a caller never corrupts the tree: an id outside its kind
// keeps its pairing without a node, and a Pop with nothing open does nothing.
TEST_F(Profiler, BadIdsAndAnExtraPopLeaveTheTreeSound)
{
    g_Profiler.Init(ReportFile().c_str(), 0);
    g_Profiler.BeginFrame();
    g_Profiler.Pop();
    g_Profiler.Push(PROFILE_KIND_BUILTIN, 1 << 20);
    g_Profiler.Push(PROFILE_KIND_CODE, -1);
    g_Profiler.Push(PROFILE_KIND_ENGINE, PROFILE_REGION_COUNT);
    g_Profiler.Push(3, 0);
    CallWork();  // lands under the root: no node above it is valid
    for (int i = 0; i < 6; ++i) g_Profiler.Pop();
    g_Profiler.EndFrame();
    std::vector<uint8_t> out;
    g_Profiler.WriteProfileData(out);
    Reader r{out};
    r.at = 16;
    ASSERT_EQ(r.Get<int32_t>(), 2);
    r.at += 20;
    EXPECT_EQ(r.Get<uint32_t>(), static_cast<uint32_t>(g_workId));
    EXPECT_EQ(r.Get<uint32_t>(), 1u);
}

// A bare report name lands in the save area; a report that cannot be opened leaves profiling on.
TEST_F(Profiler, ReportPathsAndAFileThatCannotBeOpened)
{
    testsupport::SandboxedSaveArea save;
    g_Profiler.Init("bare.txt", 0);
    EXPECT_EQ(g_Profiler.ReportPath(), std::string(sysGetSavePrePend()) + "bare.txt");
    Frame();
    g_Profiler.ProfileDump();
    EXPECT_NE(testsupport::ReadText(g_Profiler.ReportPath()).find("pf_work"), std::string::npos);

    g_Profiler.Init((m_dir.Path() + "/missing/dir/p.txt").c_str(), 0);
    Frame();
    g_Profiler.ProfileDump();
    EXPECT_FALSE(std::filesystem::exists(m_dir.Path() + "/missing"));
    Frame();
    EXPECT_EQ(g_Profiler.FrameCount(), 2);
}

// With an interval the report is rewritten once that many seconds have passed; with 0 only at the
// end of the game.
TEST_F(Profiler, PeriodicReportsFollowTheInterval)
{
    for (int interval : {0, 1}) {
        const std::string path = m_dir.Path() + "/every" + std::to_string(interval) + ".txt";
        g_Profiler.Init(path.c_str(), interval);
        Frame();
        m_clock.now += 1500000;
        Frame();
        EXPECT_EQ(std::filesystem::exists(path), interval == 1) << interval;
        g_Profiler.ProfileDump();
        EXPECT_TRUE(std::filesystem::exists(path)) << interval;
    }
}

}  // namespace
