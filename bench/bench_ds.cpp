// Data structures: a million list appends, a million enqueues with dequeues (the queue's array
// must stay bounded), and text writing and reading of a large list.
#include <benchmark/benchmark.h>

#include <string>
#include "ds/ds_list.h"
#include "ds/ds_queue.h"

namespace {

RValue Real(double d) { RValue v; v.val = d; v.flags = 0; v.kind = VALUE_REAL; return v; }

void BM_DsListAppendMillion(benchmark::State& state)
{
    for (auto _ : state) {
        CDS_List l;
        for (int i = 0; i < 1000000; ++i) {
            RValue v = Real(i);
            l.Add(&v);
        }
        benchmark::DoNotOptimize(l.Size());
        state.counters["capacity"] = l.Capacity();
    }
    state.SetItemsProcessed(state.iterations() * 1000000);
}
BENCHMARK(BM_DsListAppendMillion)->Unit(benchmark::kMillisecond);

// Steady traffic: a window of 64 values, a million enqueues and a million dequeues.
void BM_DsQueueMillionThrough(benchmark::State& state)
{
    int peak = 0;
    for (auto _ : state) {
        CDS_Queue q;
        RValue out;
        for (int i = 0; i < 64; ++i) { RValue v = Real(i); q.Enqueue(&v); }
        for (int i = 0; i < 1000000; ++i) {
            RValue v = Real(i);
            q.Enqueue(&v);
            q.Dequeue(&out);
            if (q.Capacity() > peak) peak = q.Capacity();
        }
        benchmark::DoNotOptimize(q.Size());
    }
    state.counters["peak_cells"] = peak;
    state.SetItemsProcessed(state.iterations() * 2000000);
}
BENCHMARK(BM_DsQueueMillionThrough)->Unit(benchmark::kMillisecond);

// A million enqueued first, then a million dequeued.
void BM_DsQueueMillionFillDrain(benchmark::State& state)
{
    int peak = 0;
    for (auto _ : state) {
        CDS_Queue q;
        RValue out;
        for (int i = 0; i < 1000000; ++i) { RValue v = Real(i); q.Enqueue(&v); }
        peak = q.Capacity();
        while (q.Dequeue(&out)) {}
        benchmark::DoNotOptimize(q.Size());
    }
    state.counters["peak_cells"] = peak;
    state.SetItemsProcessed(state.iterations() * 2000000);
}
BENCHMARK(BM_DsQueueMillionFillDrain)->Unit(benchmark::kMillisecond);

void BM_DsListTextRoundTrip(benchmark::State& state)
{
    CDS_List l;
    for (int i = 0; i < 100000; ++i) { RValue v = Real(i); l.Add(&v); }
    for (auto _ : state) {
        std::string text;
        l.WriteToString(text);
        CDS_List r;
        r.ReadFromString(text.c_str(), false);
        benchmark::DoNotOptimize(r.Size());
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_DsListTextRoundTrip)->Unit(benchmark::kMillisecond);

}  // namespace
