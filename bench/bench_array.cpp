// Appending to a script array one element at a time. A write past the end grows the block to
// exactly index + 1 cells, so every append reallocates: these show how that scales with length.
#include <benchmark/benchmark.h>

#include "value/array.h"
#include "value/object_base.h"
#include "value/vx_rvalue.h"

namespace {

// A value holding a new empty array of the running code.
RValue NewArrayValue()
{
    RValue v;
    v.pArray = ARRAY_RefAlloc();
    v.flags = 0;
    v.kind = VALUE_ARRAY;
    Array_SetOwner(v.pArray);
    return v;
}

void Release(RValue& v)
{
    RefDynamicArrayOfRValue* a = v.pArray;
    FREE_RValue(&v);
    VXObjectBase::Free(a, false);
}

// arr[array_length(arr)] = i, the way script code appends.
void BM_ArrayAppendSetRValue(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RValue v = NewArrayValue();
        for (int i = 0; i < n; ++i) {
            VXRValue x(static_cast<double>(i));
            SET_RValue(&v, &x, nullptr, ArrayGetLength(&v));
        }
        benchmark::DoNotOptimize(v.pArray->m_Array);
        state.PauseTiming();
        Release(v);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppendSetRValue)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ArrayAppendAddRValueToArray(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RValue v = NewArrayValue();
        for (int i = 0; i < n; ++i) {
            VXRValue x(static_cast<double>(i));
            AddRValueToArray(&v, &x);
        }
        benchmark::DoNotOptimize(v.pArray->m_Array);
        state.PauseTiming();
        Release(v);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayAppendAddRValueToArray)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// For scale: the same number of cells written into a block sized once.
void BM_ArrayFillPresized(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    for (auto _ : state) {
        RValue v = NewArrayValue();
        Array_SetLength(v.pArray, n);
        for (int i = 0; i < n; ++i) {
            VXRValue x(static_cast<double>(i));
            SET_RValue(&v, &x, nullptr, i);
        }
        benchmark::DoNotOptimize(v.pArray->m_Array);
        state.PauseTiming();
        Release(v);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_ArrayFillPresized)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
