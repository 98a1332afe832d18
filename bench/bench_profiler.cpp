// An event's body run through its handler and a built-in call through the gateway, with the
// profiler off (argument 0) and profiling the frame (1). Off, each costs one flag test more than
// without a profiler: compare /0 with BM_CallBuiltinNoArguments and the frame benchmark of a
// build without it; /1 is the price of a profiled call.
#include <benchmark/benchmark.h>

#include <memory>
#include "instance/event.h"
#include "script/code.h"
#include "script/compiled.h"
#include "script/function_table.h"
#include "script/profiler.h"

namespace {

int64_t g_runs = 0;

void qsl_Object_oBench_Step_0(CInstance*, CInstance*)
{
    ++g_runs;
}

void F_BenchProfiled(RValue&, CInstance*, CInstance*, int, RValue*) {}

SCompiledFunction g_units[] = {{"qsl_Object_oBench_Step_0", {.event = qsl_Object_oBench_Step_0}, nullptr}};

// A one-entry function table, a step handler bound to the compiled body, and the profiler in the
// state the argument asks for; the runner's globals are put back afterwards.
class Setup {
public:
    explicit Setup(bool profiling)
        : m_previousVars(g_pLLVMVars), m_previousCount(g_nVXCode)
    {
        FINALIZE_Code_Function();
        Function_Add("bench_profiled", F_BenchProfiled, 0, false);
        m_vars.nCodeEntries = 1;
        m_vars.pFunctions = g_units;
        g_pLLVMVars = &m_vars;
        g_nVXCode = 1;
        m_code = std::make_unique<CCode>(0, false);
        m_event.m_pCode = m_code.get();
        g_Profiler.Init(nullptr, 0);
        g_Profiler.Enable(profiling);
        g_Profiler.BeginFrame();
    }
    ~Setup()
    {
        g_Profiler.EndFrame();
        g_Profiler.Clean();
        m_event.m_pCode = nullptr;
        m_code.reset();
        g_pLLVMVars = m_previousVars;
        g_nVXCode = m_previousCount;
        FINALIZE_Code_Function();
    }
    CEvent& Event() { return m_event; }

private:
    SLLVMVars m_vars{};
    SLLVMVars* m_previousVars;
    int m_previousCount;
    std::unique_ptr<CCode> m_code;
    CEvent m_event;
};

void BM_EventExecuteProfiler(benchmark::State& state)
{
    Setup setup(state.range(0) != 0);
    for (auto _ : state) setup.Event().Execute(nullptr, nullptr);
    benchmark::DoNotOptimize(g_runs);
}
BENCHMARK(BM_EventExecuteProfiler)->Arg(0)->Arg(1);

void BM_CallBuiltinProfiler(benchmark::State& state)
{
    Setup setup(state.range(0) != 0);
    VXRValue result;
    for (auto _ : state) {
        VXQSL_CallLegacyFunction(nullptr, nullptr, result, 0, 0, nullptr);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CallBuiltinProfiler)->Arg(0)->Arg(1);

}  // namespace
