// Array built-ins on large arrays, called through the gateway as scripts call them, each beside
// lua5.4 and Python 3 doing the same work in the same run (counters lua_s and python_s, seconds;
// absent when the interpreter cannot run): appending one value per call, sorting reals, and the
// distinct-value members. Run at n and 2n to see how the time grows; each is one call repeated five
// times, the median being the figure (the first call also pays for fresh pages).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <utility>
#include <random>
#include <string>
#include <vector>
#include "builtin/array_builtins.h"
#include "builtin/array_walks.h"
#include "script/function_table.h"
#include "value/array.h"
#include "value/gc_thread.h"
#include "value/vx_rvalue.h"

namespace {

constexpr int kMillion = 1000000;

struct Table {
    Table()
    {
        FINALIZE_Code_Function();
        Function_Add("array_push", F_ArrayPush, -1, false);
        Function_Add("array_sort", F_ArraySort, 2, false);
        Function_Add("array_unique", F_ArrayUnique, -1, false);
        Function_Add("array_union", F_ArrayUnion, -1, false);
        Function_Add("array_intersection", F_ArrayIntersection, -1, false);
    }
    ~Table()
    {
        FINALIZE_Code_Function();
        DoFullGC();
    }
};

enum Id { kPush, kSort, kUnique, kUnion, kIntersection };

VXRValue Call(Id id, std::vector<VXRValue*> args)
{
    VXRValue result;
    VXQSL_CallLegacyFunction(nullptr, nullptr, result, static_cast<int>(args.size()), id, args.data());
    return result;
}

// An array of n reals drawn below range (n when range is 0) from a fixed seed.
VXRValue Reals(int n, int range, unsigned seed)
{
    std::mt19937 rng(seed);
    RefDynamicArrayOfRValue* a = ARRAY_RefAlloc();
    Array_SetLength(a, n);
    for (int i = 0; i < n; ++i) a->m_Array[i].val = static_cast<double>(rng() % static_cast<unsigned>(range > 0 ? range : n));
    VXRValue v;
    v.pArray = a;
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    return v;
}

// Seconds the interpreter reports for the program (run with n as its argument); -1 when it
// cannot run.
double Peer(const char* interpreter, const char* program, int n)
{
    char path[] = "/tmp/vxbench_array_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) return -1;
    const std::string text(program);
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    double seconds = -1;
    if (written) {
        const std::string cmd = std::string(interpreter) + " " + path + " " + std::to_string(n) + " 2>/dev/null";
        if (FILE* p = popen(cmd.c_str(), "r")) {
            if (std::fscanf(p, "%lf", &seconds) != 1) seconds = -1;
            pclose(p);
        }
    }
    unlink(path);
    return seconds;
}

// Each peer runs once per program and n; the repetitions report its one time.
double PeerOnce(const char* interpreter, const char* program, int n)
{
    static std::map<std::pair<std::string, int>, double> seconds;
    const auto key = std::make_pair(std::string(interpreter) + program, n);
    auto found = seconds.find(key);
    if (found == seconds.end()) found = seconds.emplace(key, Peer(interpreter, program, n)).first;
    return found->second;
}

void Peers(benchmark::State& state, const char* lua, const char* python)
{
    const int n = static_cast<int>(state.range(0));
    if (lua != nullptr) {
        const double s = PeerOnce("lua5.4", lua, n);
        if (s >= 0) state.counters["lua_s"] = s;
    }
    const double s = PeerOnce("python3", python, n);
    if (s >= 0) state.counters["python_s"] = s;
}

void BM_ArrayPushOnePerCall(benchmark::State& state)
{
    Table table;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        VXRValue array = Reals(0, 0, 1);
        VXRValue value(1.0);
        for (int i = 0; i < n; ++i) Call(kPush, {&array, &value});
        benchmark::DoNotOptimize(array.pArray->length);
    }
    Peers(state, "local n=tonumber(arg[1]) local t={} local c=os.clock() for i=1,n do t[#t+1]=i end print(os.clock()-c)",
          "import sys,time\nn=int(sys.argv[1])\nl=[]\nc=time.perf_counter()\nfor i in range(n): l.append(i)\n"
          "print(time.perf_counter()-c)");
}
BENCHMARK(BM_ArrayPushOnePerCall)->Arg(kMillion)->Arg(2 * kMillion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ArraySortReals(benchmark::State& state)
{
    Table table;
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        VXRValue array = Reals(n, 0, 2);
        VXRValue ascending(BoolRValue(true));
        state.ResumeTiming();
        Call(kSort, {&array, &ascending});
    }
    Peers(state,
          "local n=tonumber(arg[1]) math.randomseed(2) local t={} for i=1,n do t[i]=math.random(n) end "
          "local c=os.clock() table.sort(t) print(os.clock()-c)",
          "import sys,time,random\nn=int(sys.argv[1])\nrandom.seed(2)\nx=[float(random.randrange(n)) for _ in range(n)]\n"
          "c=time.perf_counter()\ny=sorted(x)\nprint(time.perf_counter()-c)");
}
BENCHMARK(BM_ArraySortReals)->Arg(kMillion)->Arg(2 * kMillion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ArrayUnique(benchmark::State& state)
{
    Table table;
    const int n = static_cast<int>(state.range(0));
    VXRValue array = Reals(n, n / 2, 3);
    for (auto _ : state) benchmark::DoNotOptimize(Call(kUnique, {&array}).pArray->length);
    Peers(state, nullptr,
          "import sys,time,random\nn=int(sys.argv[1])\nrandom.seed(3)\nx=[float(random.randrange(n//2)) for _ in range(n)]\n"
          "c=time.perf_counter()\ny=list(dict.fromkeys(x))\nprint(time.perf_counter()-c)");
}
BENCHMARK(BM_ArrayUnique)->Arg(kMillion)->Arg(2 * kMillion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

// Two halves of n values each drawn below n.
void BM_ArrayUnionOfTwoHalves(benchmark::State& state)
{
    Table table;
    const int n = static_cast<int>(state.range(0));
    VXRValue a = Reals(n / 2, n, 4);
    VXRValue b = Reals(n / 2, n, 5);
    for (auto _ : state) benchmark::DoNotOptimize(Call(kUnion, {&a, &b}).pArray->length);
    Peers(state, nullptr,
          "import sys,time,random\nn=int(sys.argv[1])\nrandom.seed(4)\na=[float(random.randrange(n)) for _ in range(n//2)]\n"
          "b=[float(random.randrange(n)) for _ in range(n//2)]\nc=time.perf_counter()\ny=set(a)|set(b)\n"
          "print(time.perf_counter()-c)");
}
BENCHMARK(BM_ArrayUnionOfTwoHalves)->Arg(kMillion)->Arg(2 * kMillion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ArrayIntersection(benchmark::State& state)
{
    Table table;
    const int n = static_cast<int>(state.range(0));
    VXRValue a = Reals(n / 2, n, 6);
    VXRValue b = Reals(n / 2, n, 7);
    for (auto _ : state) benchmark::DoNotOptimize(Call(kIntersection, {&a, &b}).pArray->length);
    Peers(state, nullptr,
          "import sys,time,random\nn=int(sys.argv[1])\nrandom.seed(6)\na=[float(random.randrange(n)) for _ in range(n//2)]\n"
          "b=[float(random.randrange(n)) for _ in range(n//2)]\nc=time.perf_counter()\ny=set(a)&set(b)\n"
          "print(time.perf_counter()-c)");
}
BENCHMARK(BM_ArrayIntersection)->Arg(kMillion)->Arg(2 * kMillion)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
