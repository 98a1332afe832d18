// A 1280 x 720 target drawn through four layers, each filling a band with rectangles, once with a
// full-screen filter on the second layer and a single-layer filter on the third and once without
// effects: the main thread's time per frame with the driver's share apart, and the surfaces the
// pool created and the shader handles looked up after the first frame (both should stay 0).
#include <benchmark/benchmark.h>

#include "bench_gl.h"
#include "draw/primitives.h"
#include "draw/surface.h"
#include "gfx/shader_manager.h"
#include "gfx/shader_resource.h"
#include "room/effect_shaders.h"
#include "room/effects.h"
#include "room/layer.h"
#include "room/layer_draw.h"
#include "room/layer_manager.h"
#include "room/room.h"
#include "value/gc_containers.h"
#include "value/gc_heap.h"

namespace {

using namespace benchgl;

constexpr int kWidth = 1280, kHeight = 720;

// Each layer's begin script: a grid of rectangles over its band.
void DrawBand(RValue&, CInstance*, CInstance*, int, RValue*)
{
    const int band = Current_Object % 4;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 32; ++x) {
            const float left = static_cast<float>(x * 40), top = static_cast<float>(band * 180 + y * 22);
            const int c = 0x204080 + band * 0x301000 + x * 4;
            GR_Draw_Rectangle_Ext(left, top, left + 30, top + 16, c, c, c, c, false);
        }
}

struct Scene {
    CRoom room;
    int target = -1;
    EffectInstance* full = nullptr;
    EffectInstance* single = nullptr;

    Scene()
    {
        Run_Running = true;
        g_NewObjGCgen = 4;
        g_pGlobal = gctest::NewStructObj();
        g_GCGens[4].AddRoot(g_pGlobal);
        g_pGCObjectContainer = new GCObjectContainer();
        g_pGlobal->Add("ObjectContainer", static_cast<VXObjectBase*>(g_pGCObjectContainer));
        g_NewObjGCgen = 0;
        effecttest::MakeShaders({{"_filter_invert_shader", effecttest::kInvert}});
        EffectInfo_Add("_filter_invert", effecttest::kInvertInfo);
        Run_Room = &room;
        const RValue band = gctest::ObjectValue(gctest::NewMethod(&DrawBand));
        const char* names[4] = {"back", "full", "single", "front"};
        for (int i = 0; i < 4; ++i) {
            CLayer* layer = CLayerManager::AddLayer(&room, 400 - 100 * i, names[i]);
            CLayerManager::SetLayerScript(layer, LayerScript::Begin, &band);
        }
        full = g_EffectsManager.CreateNewEffectInstance("_filter_invert");
        single = g_EffectsManager.CreateNewEffectInstance("_filter_invert");
        const uint8_t on = 1;
        single->SetParam("qsAffectsSingleLayerOnly", FAE_PARAM_BOOL, 1, &on);
        target = GR_Surface_Create(kWidth, kHeight, -1, 6);
    }

    void Effects(bool on)
    {
        RValue none;
        SetUndefined(&none);
        const RValue f = gctest::ObjectValue(full), s = gctest::ObjectValue(single);
        CLayer* a = CLayerManager::GetLayerFromName(&room, "full");
        CLayer* b = CLayerManager::GetLayerFromName(&room, "single");
        a->SetEffect(on ? &f : &none);
        b->SetEffect(on ? &s : &none);
        room.ClearEffectLayerIDs();
        if (on) {
            room.AddEffectLayerID(a->m_id);
            room.AddEffectLayerID(b->m_id);
        }
    }

    void Frame()
    {
        g_EffectsManager.StepEffectsForRoom(&room);
        VXQSL_surface_set_target(target);
        GR_Draw_Clear_Alpha(0, 1.0);
        const tagVXRECT rect = {0, 0, kWidth, kHeight};
        DrawRoomLayers(&rect);
        VXQSL_surface_reset_target();
    }
};

Scene* TheScene()
{
    static Scene* scene = new Scene();
    return scene;
}

void BM_LayerEffects(benchmark::State& state)
{
    if (!OpenContext()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    Scene& s = *TheScene();
    s.Effects(state.range(0) != 0);
    s.Frame();
    const int64_t surfaces = g_EffectsManager.m_surfacesCreated, lookups = FilterHost::ms_handleLookups;
    const FrameTimes t = TimeFrames(state, [&] { s.Frame(); });
    const double frames = static_cast<double>(state.iterations());
    state.counters["main_us_per_frame"] = t.frameSeconds * 1e6 / frames;
    state.counters["cpu_us_per_frame"] = (t.frameSeconds - t.driverSeconds) * 1e6 / frames;
    state.counters["draws_per_frame"] = t.drawsPerFrame;
    state.counters["surfaces_created_after_first"] = static_cast<double>(g_EffectsManager.m_surfacesCreated - surfaces);
    state.counters["handle_lookups_after_first"] = static_cast<double>(FilterHost::ms_handleLookups - lookups);
}

}  // namespace

// 600 frames each, without effects (0) and with the two filters (1).
BENCHMARK(BM_LayerEffects)->Arg(0)->Arg(1)->Iterations(600)->Unit(benchmark::kMicrosecond);
