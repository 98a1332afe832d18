// Sequence playback's hot paths: the keyframe ranges a step crosses (logarithmic in the number of
// keyframes), a warm curve channel's evaluation (no rebuild between calls) and the rebuild of a
// Catmull-Rom channel's cache.
#include <benchmark/benchmark.h>

#include "sequence/sequence.h"
#include "value/gc_collect.h"

namespace {

// Built with the collector off, so that each object goes with its owner.
struct CollectorOff {
    bool saved = g_fGarbageCollection;
    CollectorOff() { g_fGarbageCollection = false; }
    ~CollectorOff() { g_fGarbageCollection = saved; }
};

void BM_KeyframeIndexRanges(benchmark::State& state)
{
    CollectorOff off;
    const int n = static_cast<int>(state.range(0));
    CKeyFrameStore<CGraphicTrackKey*> store;
    for (int i = 0; i < n; ++i) {
        auto* channels = new CKeyChannelMap<CGraphicTrackKey*>();
        channels->Insert(0, new CGraphicTrackKey());
        store.AddKeyframeCommon(static_cast<float>(i), 1.0f, false, false, channels);
    }
    const float length = static_cast<float>(n);
    float head = 0.0f;
    int32_t from[2], to[2];
    for (auto _ : state) {
        // A looping head a little over one frame per step, wrapping at the end.
        const float next = head + 1.37f >= length ? head + 1.37f - length : head + 1.37f;
        benchmark::DoNotOptimize(store.GetKeyframeIndexRanges(1, 1.0f / 1.37f, length, head, next, 1.0f, from, to,
                                                              true, next < head));
        head = next;
    }
}
BENCHMARK(BM_KeyframeIndexRanges)->Arg(1000)->Arg(100000);

CAnimCurveChannel* CatmullRom(int points, int iterations)
{
    auto* channel = new CAnimCurveChannel();
    channel->m_curveType = eAnimCurveCatmullRom;
    channel->m_iterations = iterations;
    for (int i = 0; i < points; ++i) {
        auto* p = new CCurvePoint();
        p->m_x = static_cast<float>(i) / static_cast<float>(points - 1);
        p->m_value = static_cast<float>((i * 37) % 11);
        channel->m_points.push_back(p);
    }
    return channel;
}

void BM_WarmChannelEvaluate(benchmark::State& state)
{
    CollectorOff off;
    CAnimCurveChannel* channel = CatmullRom(64, 16);
    channel->Evaluate(0.0f);
    float x = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(channel->Evaluate(x));
        x += 0.0123f;
        if (x > 1.0f) x -= 1.0f;
    }
    delete channel;
}
BENCHMARK(BM_WarmChannelEvaluate);

void BM_CatmullRomRebuild(benchmark::State& state)
{
    CollectorOff off;
    CAnimCurveChannel* channel = CatmullRom(64, 16);
    for (auto _ : state) {
        channel->UpdateCachedPoints(false, true, true);
        benchmark::DoNotOptimize(channel->m_cached.data());
    }
    state.counters["cached"] = static_cast<double>(channel->m_cached.size());
    delete channel;
}
BENCHMARK(BM_CatmullRomRebuild);

}  // namespace
