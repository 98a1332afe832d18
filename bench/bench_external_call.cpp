// A native library function called as a script calls it (external_call: the index, the argument
// values turned into doubles, the typed call of the signature, the result written back) against
// a direct C++ call of the same function through its address.
#include <benchmark/benchmark.h>

#include "runner/extension/native_call.h"
#include "value/vx_rvalue.h"

namespace {

// The library lies beside the benchmark program, the runner's own folder.
constexpr const char* kLibrary = "vxbench_native.so";

using Add2 = double (*)(double, double);
using Sum16 = double (*)(double, double, double, double, double, double, double, double, double, double, double, double,
                         double, double, double, double);

// The function bound with n real arguments; skips the benchmark when it cannot be.
int Bind(benchmark::State& state, const char* name, int n)
{
    const int types[16] = {};
    const int index = DLL_Define(kLibrary, name, 0, n, types, false);
    if (index < 0 || DLL_GetFunc(index) == nullptr || DLL_GetFunc(index)->m_address == nullptr)
        state.SkipWithError("the benchmark's native library is not beside the program");
    return index;
}

void BM_ExternalCallTwoReals(benchmark::State& state)
{
    const int index = Bind(state, "bench_add2", 2);
    VXRValue args[3] = {VXRValue(index), VXRValue(1.5), VXRValue(2.25)};
    VXRValue result;
    for (auto _ : state) {
        F_ExternalCall(result, nullptr, nullptr, 3, args);
        benchmark::DoNotOptimize(result);
    }
    if (result.val != 3.75) state.SkipWithError("wrong sum");
    DLL_Clear();
}
BENCHMARK(BM_ExternalCallTwoReals);

void BM_DirectCallTwoReals(benchmark::State& state)
{
    const int index = Bind(state, "bench_add2", 2);
    Add2 f = reinterpret_cast<Add2>(DLL_GetFunc(index)->m_address);
    double a = 1.5, b = 2.25;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f);
        benchmark::DoNotOptimize(a);
        double r = f(a, b);
        benchmark::DoNotOptimize(r);
    }
    DLL_Clear();
}
BENCHMARK(BM_DirectCallTwoReals);

void BM_ExternalCallSixteenReals(benchmark::State& state)
{
    const int index = Bind(state, "bench_sum16", 16);
    VXRValue args[17];
    args[0] = VXRValue(index);
    for (int i = 1; i <= 16; ++i) args[i] = VXRValue(double(i));
    VXRValue result;
    for (auto _ : state) {
        F_ExternalCall(result, nullptr, nullptr, 17, args);
        benchmark::DoNotOptimize(result);
    }
    if (result.val != 136.0) state.SkipWithError("wrong sum");
    DLL_Clear();
}
BENCHMARK(BM_ExternalCallSixteenReals);

void BM_DirectCallSixteenReals(benchmark::State& state)
{
    const int index = Bind(state, "bench_sum16", 16);
    Sum16 f = reinterpret_cast<Sum16>(DLL_GetFunc(index)->m_address);
    double a[16];
    for (int i = 0; i < 16; ++i) a[i] = i + 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(f);
        benchmark::DoNotOptimize(a);
        double r = f(a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7], a[8], a[9], a[10], a[11], a[12], a[13], a[14], a[15]);
        benchmark::DoNotOptimize(r);
    }
    DLL_Clear();
}
BENCHMARK(BM_DirectCallSixteenReals);

}  // namespace
