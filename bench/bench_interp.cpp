// The bytecode interpreter against lua5.4 on the same three programs: a numeric loop over locals,
// recursive fib(27) through script calls, and building a 100,000-element array and a string by
// concatenation. Each iteration runs the program once, then lua5.4 once on the same work (outside
// the timing), so the two interleave on a shared machine. Counters: "lua_ms" is lua's fastest wall
// time, "lua_cpu_ms" its fastest processor time (user and system, process start included),
// "cpu_ms" the interpreter's fastest processor time and "ratio" cpu_ms / lua_cpu_ms.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "platform/memory_manager.h"
#include "script/code.h"
#include "script/interp.h"
#include "script/script.h"
#include "script/interp_asm.h"
#include "value/rvalue.h"

namespace {

const char* kLoop = R"(
    push.d 0
    conv.d.v
    pop.v.v local:0
    push.d 0
    conv.d.v
    pop.v.v local:1
loop:
    pushloc 1
    push.d 10000000
    cmp.lt.v.d
    bf end
    pushloc 0
    pushloc 1
    add.v.v
    pop.v.v local:0
    pushloc 1
    push.i 1
    add.v.i
    pop.v.v local:1
    b loop
end:
    pushloc 0
    ret.v
)";

const char* kFib = R"(
    push.v argscope:0
    push.i 2
    cmp.lt.v.i
    bf rec
    push.v argscope:0
    ret.v
rec:
    push.v argscope:0
    push.i 1
    sub.v.i
    call 100000 1
    push.v argscope:0
    push.i 2
    sub.v.i
    call 100000 1
    add.v.v
    ret.v
)";

const char* kFibMain = "push.d 27\nconv.d.v\ncall 100000 1\nret.v\n";

const char* kBuild = R"(
    push.s 0
    conv.s.v
    pop.v.v local:1
    push.i 0
    conv.i.v
    pop.v.v local:2
loop:
    pushloc 2
    push.i 100000
    cmp.lt.v.i
    bf end
    pushloc 2
    pushloc 2
    conv.v.i
    pop.v.v local:0[]
    pushloc 1
    push.s 1
    add.v.s
    pop.v.v local:1
    pushloc 2
    push.i 1
    add.v.i
    pop.v.v local:2
    b loop
end:
    pushloc 1
    ret.v
)";

const char* kLuaLoop = "local s, i = 0, 0 while i < 10000000 do s = s + i i = i + 1 end";
const char* kLuaFib = "local function fib(n) if n < 2 then return n end return fib(n-1) + fib(n-2) end fib(27)";
const char* kLuaBuild = "local a, s = {}, '' for i = 0, 99999 do a[i] = i s = s .. 'x' end";

struct Times {
    double wall = -1;
    double cpu = -1;
};

// One run of lua5.4 on the program (no shell: the program is one argument).
Times LuaRun(const char* program)
{
    Times t;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return t;
    if (pid == 0) {
        execlp("lua5.4", "lua5.4", "-e", program, static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return t;
    t.wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    auto ms = [](const timeval& v) { return 1000.0 * static_cast<double>(v.tv_sec) + static_cast<double>(v.tv_usec) / 1000.0; };
    t.cpu = ms(usage.ru_utime) + ms(usage.ru_stime);
    return t;
}

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return 1000.0 * static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e6;
}

void Keep(double& best, double v)
{
    if (v >= 0 && (best < 0 || v < best)) best = v;
}

struct Program {
    std::unique_ptr<VMWriteBuffer> buffer;
    std::unique_ptr<CCode> code;
};

Program Make(const char* text, int args)
{
    Program p;
    p.buffer = std::make_unique<VMWriteBuffer>(4);
    for (uint32_t w : interp_asm::Assemble(text).words) p.buffer->Add(1, w);
    p.buffer->Finish();
    p.code = std::make_unique<CCode>(0, false);
    p.code->m_pVM = p.buffer.get();
    p.code->m_numArgs = args;
    p.code->m_numLocals = 4;
    p.code->m_pName = "bench";
    return p;
}

void RunOnce(CCode* code)
{
    RValue r;
    SetUndefined(&r);
    VM::Exec(code, nullptr, nullptr, &r, nullptr, 0, nullptr);
    FREE_RValue(&r);
}

// The timed loop: each iteration runs the code, then (untimed) lua on the same work.
void RunAgainstLua(benchmark::State& state, CCode* code, const char* luaProgram)
{
    Times lua, ours;
    for (auto _ : state) {
        const double before = ThreadCpuMs();
        RunOnce(code);
        Keep(ours.cpu, ThreadCpuMs() - before);
        state.PauseTiming();
        const Times t = LuaRun(luaProgram);
        Keep(lua.wall, t.wall);
        Keep(lua.cpu, t.cpu);
        state.ResumeTiming();
    }
    state.counters["lua_ms"] = lua.wall;
    state.counters["lua_cpu_ms"] = lua.cpu;
    state.counters["cpu_ms"] = ours.cpu;
    state.counters["ratio"] = lua.cpu > 0 ? ours.cpu / lua.cpu : -1;
}

void BM_InterpNumericLoop(benchmark::State& state)
{
    Program p = Make(kLoop, 0);
    RunAgainstLua(state, p.code.get(), kLuaLoop);
}
BENCHMARK(BM_InterpNumericLoop)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InterpFib27(benchmark::State& state)
{
    Program fib = Make(kFib, 1);
    Program main = Make(kFibMain, 0);
    CScript* script = new CScript("fib");
    script->m_pCode = fib.code.get();
    CScript** saved = Script_Main_items;
    const int savedNumber = Script_Main_number;
    CScript* items[1] = {script};
    Script_Main_items = items;
    Script_Main_number = 1;
    RunAgainstLua(state, main.code.get(), kLuaFib);
    Script_Main_items = saved;
    Script_Main_number = savedNumber;
    script->m_pCode = nullptr;
    delete script;
}
BENCHMARK(BM_InterpFib27)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_InterpBuildArrayAndString(benchmark::State& state)
{
    static const uint8_t empty[] = {0, 0, 0, 0, 0};
    static const uint8_t x[] = {1, 0, 0, 0, 'x', 0};
    static const uint8_t* strings[] = {empty, x};
    g_ppVMStrings = strings;
    g_nVMStrings = 2;
    Program p = Make(kBuild, 0);
    RunAgainstLua(state, p.code.get(), kLuaBuild);
    g_ppVMStrings = nullptr;
    g_nVMStrings = 0;
}
BENCHMARK(BM_InterpBuildArrayAndString)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
