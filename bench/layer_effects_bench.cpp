// A 1280 x 720 target drawn through four layers, each filling a band with eight rectangles, once
// with a full-screen filter on the second layer and a single-layer filter on the third and once
// without effects: the main thread's CPU time per frame, with the GL driver and with a driver that
// does nothing (the runner's own time), and the surfaces the pool created and the shader handles
// looked up after the first frame (both should stay 0).
#include <benchmark/benchmark.h>

#include <optional>
#include <type_traits>

#include "bench_gl.h"
#include "draw/primitives.h"
#include "instance/event_context.h"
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

// Every GL entry made a no-op while installed, so that a frame's time is the runner's alone.
class NoDriver {
public:
    NoDriver()
    {
        saved_ = gl;
#define VX_GL_STUB(name) gl.name = &Stub<VXGL_##name, decltype(gl.name)>::Call;
        VX_GL_FUNCTIONS(VX_GL_STUB)
#undef VX_GL_STUB
    }
    ~NoDriver() { gl = saved_; }

private:
    template <int I, class F>
    struct Stub;
    template <int I, class R, class... A>
    struct Stub<I, R (*)(A...)> {
        static R Call(A...)
        {
            if constexpr (I == VXGL_CheckFramebufferStatus) return GL_FRAMEBUFFER_COMPLETE;
            else if constexpr (!std::is_void_v<R>) return R{};
        }
    };
    VXGLApi saved_;
};

// Each layer's begin script: a grid of rectangles over its band.
void DrawBand(RValue&, CInstance*, CInstance*, int, RValue*)
{
    const int band = Current_Object % 4;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            const float left = static_cast<float>(x * 320), top = static_cast<float>(band * 180 + y * 90);
            const int c = 0x204080 + band * 0x301000 + x * 16;
            GR_Draw_Rectangle_Ext(left, top, left + 300, top + 80, c, c, c, c, false);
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
    gl.Finish();
    const bool withDriver = state.range(1) != 0;
    double frameSeconds = 0;
    {
        std::optional<NoDriver> none;
        if (!withDriver) none.emplace();
        for (auto _ : state) {
            const double start = ThreadSeconds();
            s.Frame();
            Graphics::Flush();
            frameSeconds += ThreadSeconds() - start;
            if (withDriver) gl.Finish();  // the driver's rasterising is not the frame's cost
        }
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters[withDriver ? "main_us_per_frame" : "runner_us_per_frame"] = frameSeconds * 1e6 / frames;
    state.counters["surfaces_created_after_first"] = static_cast<double>(g_EffectsManager.m_surfacesCreated - surfaces);
    state.counters["handle_lookups_after_first"] = static_cast<double>(FilterHost::ms_handleLookups - lookups);
}

}  // namespace

// 600 frames each, without effects (first argument 0) and with the two filters (1); with the GL
// driver (second argument 1), and with every GL entry a no-op (0), which leaves the runner's own
// time: the filters' own CPU is the difference of the two runner figures.
BENCHMARK(BM_LayerEffects)->ArgsProduct({{0, 1}, {1, 0}})->Iterations(600)->Unit(benchmark::kMicrosecond);
