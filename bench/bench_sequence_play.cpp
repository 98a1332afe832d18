// The sequences stage of a frame: 1000 sequence elements, each playing a sequence of 10 graphic
// tracks whose position, rotation and colour are keyed with curves. Playing elements evaluate
// every track from cached points; paused and still ones must cost a small part of that.
#include <benchmark/benchmark.h>

#include "platform/timing.h"
#include "room/layer.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "sequence/seq_player.h"
#include "value/gc_collect.h"

namespace {

// Used both for the number of elements built and for the items each iteration reports.
constexpr int kElements = 1000;
constexpr int kTracks = 10;

// Each channel gets five points at x 0, 0.25, 0.5, 0.75 and 1, with values (i*37 + c*11) % 255;
// for example channel 1, point 2 is (74 + 11) % 255 = 85.
CAnimCurve* RampCurve(int channels)
{
    CAnimCurve* curve = g_AnimCurveManager.GetNewCurve();
    for (int c = 0; c < channels; ++c) {
        auto* channel = new CAnimCurveChannel();
        for (int i = 0; i <= 4; ++i) {
            auto* p = new CCurvePoint();
            p->m_x = static_cast<float>(i) / 4.0f;
            p->m_value = static_cast<float>((i * 37 + c * 11) % 255);
            channel->m_points.push_back(p);
        }
        curve->m_channels.push_back(channel);
    }
    return curve;
}

// Builds a track of `keys` keyframes placed `spacing` apart, each holding one key at channel 0
// that `set` fills; with 4 keys and 30.0 the keys start at 0, 30, 60 and 90 and each lasts 30,
// covering the 120-frame sequence.
template <typename Track, typename Key, typename Set>
Track* Param(int builtin, int keys, float spacing, Set&& set)
{
    auto* track = new Track();
    track->m_builtinName = builtin;
    track->m_interpolation = 1;
    for (int k = 0; k < keys; ++k) {
        auto* channels = new CKeyChannelMap<Key*>();
        auto* data = new Key();
        set(*data);
        channels->Insert(0, data);
        track->Keyframes()->AddKeyframe(static_cast<float>(k) * spacing, spacing, false, false, channels);
    }
    return track;
}

struct SequenceWorld {
    explicit SequenceWorld(int mode)
    {
        // The collector flag is saved and switched off for the life of the world; the destructor
        // puts it back.
        saved = g_fGarbageCollection;
        g_fGarbageCollection = false;
        SequencePlayer_Init();
        CLayerManager::Init();
        Run_Room = &room;
        g_GameTimer.SetFrameRate(60.0);
        CAnimCurve* xy = RampCurve(2);
        CAnimCurve* colour = RampCurve(1);
        // Every element plays this one sequence: 120 frames long, loop mode 1, one frame of
        // sequence per game frame.
        CSequence* s = g_SequenceManager.GetNewSequence();
        s->m_length = 120.0f;
        s->m_loopmode = 1;
        s->m_playbackSpeed = 1.0f;
        s->m_playbackSpeedType = SEQUENCE_SPEED_PER_GAME_FRAME;
        // Each of the ten graphic tracks keys position from the two-channel curve, rotation as a
        // constant 45 and blend colour from the one-channel curve.
        for (int t = 0; t < kTracks; ++t) {
            auto* graphic = new CSequenceGraphicTrack();
            graphic->AddSubTrack(Param<CSequenceRealTrack, CRealTrackKey>(
                eT_Position, 4, 30.0f, [&](CRealTrackKey& k) { k.m_curveID = xy->m_id; }));
            graphic->AddSubTrack(Param<CSequenceRealTrack, CRealTrackKey>(
                eT_Rotation, 4, 30.0f, [&](CRealTrackKey& k) { k.m_value = 45.0f; }));
            graphic->AddSubTrack(Param<CSequenceColorTrack, CColorTrackKey>(
                eT_BlendMultiply, 4, 30.0f, [&](CColorTrackKey& k) { k.m_curveID = colour->m_id; }));
            s->AddTrack(graphic);
        }
        // Elements sit in rows of 40 at 16-unit steps; element 85 lands at (5*16, 2*16) = (80,
        // 32).
        CLayer* layer = CLayerManager::AddLayer(&room, 0, "bench");
        for (int i = 0; i < kElements; ++i) {
            CLayerSequenceElement* e = CLayerManager::GetNewSequenceElement();
            e->m_sequenceIndex = s->m_id;
            e->m_id = CLayerManager::m_CurrentElementID++;
            e->m_x = static_cast<float>(i % 40) * 16.0f;
            e->m_y = static_cast<float>(i / 40) * 16.0f;
            CLayerManager::AddElementToLayer(&room, layer, e, false);
            CLayerManager::BuildElementRuntimeData(&room, layer, e);
        }
        // Warm: every instance set up and every cache built.
        UpdateInstancesForRoom(&room);
        // Walks every instance slot up to m_maxInstances, skipping empty ones; mode 1 pauses, mode
        // 2 zeroes the speed scale, and mode 0 leaves the instances playing.
        for (int i = 0; i < g_SequenceManager.m_maxInstances; ++i) {
            CSequenceInstance* instance = g_SequenceManager.GetInstanceFromID(i);
            if (instance == nullptr) continue;
            if (mode == 1) instance->m_paused = true;
            if (mode == 2) instance->m_speedScale = 0.0f;
        }
        // A second update after the mode is applied, so the first timed frame already runs in that
        // state.
        UpdateInstancesForRoom(&room);
    }
    // Layer runtime data is cleaned before the room is cleared, and the sequence system is
    // finalised only after the room is detached.
    ~SequenceWorld()
    {
        CLayerManager::CleanRoomLayerRuntimeData(&room);
        room.Clear();
        Run_Room = nullptr;
        FINALIZE_Sequence_Main();
        g_GameTimer.SetFrameRate(0.0);
        g_fGarbageCollection = saved;
    }
    CRoom room;
    bool saved;
};

// Arg 0: playing; 1: paused; 2: playing with speed scale 0 (the head stands still).
void BM_SequenceElementsFrame(benchmark::State& state)
{
    // Set-up stays outside the timed loop; each iteration is exactly one room update.
    SequenceWorld world(static_cast<int>(state.range(0)));
    for (auto _ : state) UpdateInstancesForRoom(&world.room);
    state.SetItemsProcessed(state.iterations() * kElements);
}
BENCHMARK(BM_SequenceElementsFrame)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

}  // namespace
