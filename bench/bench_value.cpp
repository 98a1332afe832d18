// Value copy, assignment and string record costs: they sit in every assignment of compiled code.
#include <benchmark/benchmark.h>

#include <memory>
#include "value/array.h"
#include "value/ref_string.h"
#include "value/rvalue.h"
#include "value/vx_rvalue.h"

namespace {
void BM_ValueCopyReal(benchmark::State& state)
{
    // dst starts undefined, so the first copy has nothing to release.
    RValue src, dst;
    src.val = 3.5;
    src.flags = 0;
    src.kind = VALUE_REAL;
    SetUndefined(&dst);
    for (auto _ : state) {
        COPY_RValue(&dst, &src);
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_ValueCopyReal);

void BM_ValueCopyString(benchmark::State& state)
{
    RValue src, dst;
    SetUndefined(&src);
    SetUndefined(&dst);
    // dst ends holding the last copy and is freed before src.
    VXCreateString(&src, "a shared string of moderate length");
    for (auto _ : state) {
        COPY_RValue(&dst, &src);
        benchmark::DoNotOptimize(dst);
    }
    FREE_RValue(&dst);
    FREE_RValue(&src);
}
BENCHMARK(BM_ValueCopyString);

void BM_ValueCopyArray(benchmark::State& state)
{
    auto arr = std::make_unique<RefDynamicArrayOfRValue>();
    RValue src, dst;
    SetUndefined(&dst);
    src.pArray = arr.get();
    src.flags = 0;
    src.kind = VALUE_ARRAY;
    // The reference count is raised for the reference src holds.
    Array_IncRef(arr.get());
    for (auto _ : state) {
        COPY_RValue(&dst, &src);
        benchmark::DoNotOptimize(dst);
    }
    FREE_RValue(&dst);
    FREE_RValue(&src);
}
BENCHMARK(BM_ValueCopyArray);

void BM_ValueAssignReal(benchmark::State& state)
{
    VXRValue src(3.5), dst;
    for (auto _ : state) {
        // The same copy through the wrapper's assignment operator.
        dst = src;
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_ValueAssignReal);

void BM_ValueAssignString(benchmark::State& state)
{
    VXRValue src("a shared string of moderate length"), dst;
    for (auto _ : state) {
        dst = src;
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_ValueAssignString);

void BM_ValueAssignArray(benchmark::State& state)
{
    // The inner scope ends src and dst before arr's unique_ptr goes out of scope.
    auto arr = std::make_unique<RefDynamicArrayOfRValue>();
    {
        VXRValue src, dst;
        src.pArray = arr.get();
        src.kind = VALUE_ARRAY;
        Array_IncRef(arr.get());
        for (auto _ : state) {
            dst = src;
            benchmark::DoNotOptimize(dst);
        }
    }
}
BENCHMARK(BM_ValueAssignArray);

void BM_ValueAddReal(benchmark::State& state)
{
    VXRValue acc(0.0), one(1.0);
    for (auto _ : state) {
        // acc grows by 1 each iteration, so the add works on a changing value.
        acc += one;
        benchmark::DoNotOptimize(acc);
    }
}
BENCHMARK(BM_ValueAddReal);

void BM_StringCreateRelease(benchmark::State& state)
{
    RValue v;
    SetUndefined(&v);
    for (auto _ : state) {
        // Each iteration creates and frees a string, so both the allocation and the release are
        // timed.
        VXCreateString(&v, "a fresh string of moderate length");
        benchmark::DoNotOptimize(v);
        FREE_RValue(&v);
    }
}
BENCHMARK(BM_StringCreateRelease);

void BM_StringConstCreateRelease(benchmark::State& state)
{
    // The same pattern through VXConstString on a static literal, for comparison with
    // BM_StringCreateRelease.
    static const char kLiteral[] = "a constant string of moderate length";
    RValue v;
    SetUndefined(&v);
    for (auto _ : state) {
        VXConstString(&v, kLiteral);
        benchmark::DoNotOptimize(v);
        FREE_RValue(&v);
    }
}
BENCHMARK(BM_StringConstCreateRelease);

void BM_StringConcat(benchmark::State& state)
{
    VXRValue a("left half "), b("right half");
    for (auto _ : state) {
        // r is destroyed at the end of each iteration, so releasing the result is timed too.
        VXRValue r = a + b;
        benchmark::DoNotOptimize(r);
    }
}
BENCHMARK(BM_StringConcat);
}
