// A built-in call through the legacy gateway, as compiled code makes one: argument copies, result
// reset, current-function bookkeeping and the argument getters.
#include <benchmark/benchmark.h>

#include "script/arg_getters.h"
#include "script/function_table.h"
#include "value/vx_rvalue.h"

namespace {
// Writes the sum of the first two arguments as a real: with the 1.5 and 2.5 of the two-argument
// benchmark, result holds 4.
void F_BenchAdd(RValue& result, CInstance*, CInstance*, int, RValue* args)
{
    result.val = VXGetReal(args, 0) + VXGetReal(args, 1);
    result.kind = VALUE_REAL;
}

void F_BenchNothing(RValue&, CInstance*, CInstance*, int, RValue*) {}

struct Table {
    // The table is made once per benchmark function, outside the timed loop, so registration is
    // not measured and each function starts from its own two registrations.
    Table()
    {
        FINALIZE_Code_Function();
        Function_Add("bench_add", F_BenchAdd, 2, false);
        Function_Add("bench_nothing", F_BenchNothing, 0, false);
    }
    ~Table() { FINALIZE_Code_Function(); }
};

void BM_CallBuiltinTwoArguments(benchmark::State& state)
{
    Table table;
    VXRValue a(1.5), b(2.5), result;
    // The gateway takes pointers to the arguments, and both values outlive the loop.
    VXRValue* args[] = {&a, &b};
    for (auto _ : state) {
        VXQSL_CallLegacyFunction(nullptr, nullptr, result, 2, 0, args);
        // Keeps the result observed, so the call cannot be dropped.
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CallBuiltinTwoArguments);

void BM_CallBuiltinNoArguments(benchmark::State& state)
{
    Table table;
    VXRValue result;
    for (auto _ : state) {
        VXQSL_CallLegacyFunction(nullptr, nullptr, result, 0, 1, nullptr);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_CallBuiltinNoArguments);
}  // namespace
