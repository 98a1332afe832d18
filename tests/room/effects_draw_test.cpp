// Filters drawn: a full-screen filter over everything up to its layer, a single-layer filter over
// its own layer laid back pre-multiplied, and what the filter's shader receives. Each picture is
// saved for a person to look at.
#include "room/room_draw_fixture.h"

#include <chrono>
#include <thread>

#include "draw/surface.h"
#include "gfx/render_state.h"
#include "gfx/shader_manager.h"
#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "room/effect_shaders.h"
#include "room/effects.h"
#include "room/room_draw.h"
#include "support/gl_recorder.h"
#include "value/gc_heap.h"

using namespace roomdrawtest;
using namespace roomtest;

namespace {

constexpr uint32_t kCyan = 0xFFFFFF00u;
constexpr int kViewsOn = 0x20000 | 1;

// The collector's heap for the effect objects, beside the room-drawing fixture.
class HeapScope : public gctest::Heap {
public:
    void Up() { SetUp(); }
    void Down() { TearDown(); }
    void TestBody() override {}
};

// Blue background; the filter layer holds a red 16 x 16 square at (8, 8); the front layer a white
// square at (40, 8), drawn after the filter.
vxdf::Room FilteredRoom()
{
    vxdf::Room r;
    r.width = r.height = 64;
    r.colour = 0x000000;
    r.flags = kViewsOn;
    vxdf::RoomView v;
    v.visible = 1;
    v.wview = v.hview = v.wport = v.hport = 64;
    r.views = {v};
    vxdf::RoomLayer back = Layer(1, 1, 400, "Back");
    back.background.spriteIndex = RoomDraw::kQuadrants;
    back.background.htiled = back.background.vtiled = 1;
    back.background.imageIndex = 2;
    vxdf::RoomLayer filtered = Layer(2, 3, 300, "filter_invert");
    filtered.sprites = {vxdf::RoomLayerAsset{"red", RoomDraw::kQuadrants, 8, 8, 2, 2, 0xFFFFFFFFu, 0, 0, 0, 0}};
    vxdf::RoomLayer front = Layer(3, 3, 100, "Front");
    front.sprites = {vxdf::RoomLayerAsset{"white", RoomDraw::kQuadrants, 40, 8, 2, 2, 0xFFFFFFFFu, 0, 0, 3, 0}};
    r.layers = {back, filtered, front};
    return r;
}

class EffectsDraw : public RoomDraw {
protected:
    void SetUp() override
    {
        m_heap.Up();
        RoomDraw::SetUp();
        if (HasFatalFailure() || IsSkipped()) return;
        g_isOstrel = true;
        ASSERT_TRUE(effecttest::MakeShaders({{"_filter_invert_shader", effecttest::kInvert}}));
        EffectInfo_Add("_filter_invert", effecttest::kInvertInfo);
        Start({}, FilteredRoom());
        g_EffectsManager.SetupRoomEffects(m_room);
        m_fx = EffectsManager::EffectOf(&CLayerManager::GetLayerFromName(m_room, "filter_invert")->m_effect);
        ASSERT_NE(m_fx, nullptr);
        m_host = static_cast<FilterHost*>(m_fx->m_pInner);
    }
    void TearDown() override
    {
        g_EffectsManager.Clean();
        g_AppSurfaceEnabled = true;
        RoomDraw::TearDown();
        DoFullGC();
        Shader_FreeTable();
        EffectInfo_Clear();
        m_heap.Down();
        g_pFilterHostPrototype = nullptr;
    }
    // One frame: the effects' step, then the room drawn.
    void Frame()
    {
        g_EffectsManager.StepEffectsForRoom(m_room);
        Draw_Room();
    }
    void SingleLayer()
    {
        const uint8_t on = 1;
        m_fx->SetParam("qsAffectsSingleLayerOnly", FAE_PARAM_BOOL, 1, &on);
    }
    // The value a uniform of the filter's program holds.
    std::vector<float> Uniform(int handle, int count)
    {
        GLSLShader* s = Shader_Get(g_ShaderArray[0]->programIndex);
        std::vector<float> out(16, -1.0f);
        EXPECT_GE(handle, 0);
        if (handle < 0) return {};
        gl.GetUniformfv(static_cast<GLuint>(s->program), s->uniforms[handle].location, out.data());
        out.resize(static_cast<size_t>(count));
        return out;
    }

    HeapScope m_heap;
    EffectInstance* m_fx = nullptr;
    FilterHost* m_host = nullptr;
};

TEST_F(EffectsDraw, AFullScreenFilterReplacesEverythingUpToItsLayer)
{
    Frame();
    // Background and filtered square inverted; the front layer drawn over them as it is.
    Expect("/tmp/vx_effects_full_screen.png",
           {{2, 2, kYellow}, {60, 60, kYellow}, {12, 12, kCyan}, {21, 21, kCyan}, {44, 12, kWhite}, {50, 40, kYellow}});
    EXPECT_EQ(Uniform(m_host->m_common[FilterHost::kPreMultiplyAlpha], 1), std::vector<float>{0.0f});
}

TEST_F(EffectsDraw, ASingleLayerFilterChangesOnlyItsLayerLaidOverPremultiplied)
{
    SingleLayer();
    Frame();
    Expect("/tmp/vx_effects_single_layer.png",
           {{2, 2, kBlue}, {60, 60, kBlue}, {12, 12, kCyan}, {21, 21, kCyan}, {44, 12, kWhite}, {30, 30, kBlue}});
    EXPECT_EQ(Uniform(m_host->m_common[FilterHost::kPreMultiplyAlpha], 1), std::vector<float>{1.0f});
    EXPECT_EQ(m_host->m_tempSurface, -1);
}

TEST_F(EffectsDraw, ASingleLayerFilterOnTheWindowLeavesLaterLayersTheRightWayUp)
{
    g_AppSurfaceEnabled = false;
    SingleLayer();
    Frame();
    Frame();
    Expect("/tmp/vx_effects_single_layer_window.png",
           {{2, 2, kBlue}, {12, 12, kCyan}, {44, 12, kWhite}, {44, 52, kBlue}, {12, 52, kBlue}});
}

TEST_F(EffectsDraw, TheShaderGetsTimeParametersAndTheSamplersSprite)
{
    const RValue whole = gctest::Real(RoomDraw::kWhole);
    m_fx->SetParamVar("pattern", &whole);
    testsupport::GLRecorder recorder;
    Frame();
    // The first step starts the clock.
    EXPECT_EQ(Uniform(m_host->m_common[FilterHost::kPTime], 1), std::vector<float>{0.0f});
    EXPECT_EQ(Uniform(m_host->m_common[FilterHost::kVTime], 1), std::vector<float>{0.0f});
    EXPECT_EQ(Uniform(m_host->m_common[FilterHost::kSurfaceDimensions], 2), (std::vector<float>{64.0f, 64.0f}));
    // A float of four elements goes through the array setter whole.
    EXPECT_EQ(Uniform(m_host->m_paramHandles[0], 4), (std::vector<float>{0.5f, 0.25f, 0.125f, 1.0f}));
    // The sampler: the sprite's frame 0 on the sampler's stage, with its size.
    EXPECT_EQ(Uniform(m_host->m_dimensionHandles[2], 2), (std::vector<float>{16.0f, 16.0f}));
    EXPECT_EQ(Uniform(m_host->m_texelSizeHandles[2], 2), (std::vector<float>{1.0f / 16, 1.0f / 16}));
    const int stage = m_host->m_paramHandles[2];
    ASSERT_GE(stage, 0);
    Texture* texture = GR_Texture_Get(m_texture)->texture;
    EXPECT_EQ(g_States.GetTexture(stage), texture);
    // Its options reach the driver: "repeat" (nothing else in the room repeats).
    const auto repeats = std::count_if(recorder.calls.begin(), recorder.calls.end(), [](const testsupport::GLCall& c) {
        return c.function == VXGL_TexParameteri && c.args.size() == 3 && c.args[1] == GL_TEXTURE_WRAP_S &&
               c.args[2] == GL_REPEAT;
    });
    EXPECT_GT(repeats, 0);

    // A second frame a while later: the time has moved on.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Frame();
    EXPECT_GT(Uniform(m_host->m_common[FilterHost::kPTime], 1)[0], 0.01f);
}

TEST_F(EffectsDraw, OnceWarmAFrameCreatesNoSurfaceAndLooksUpNoHandle)
{
    SingleLayer();
    Frame();
    Frame();
    const int64_t surfaces = g_EffectsManager.m_surfacesCreated, lookups = FilterHost::ms_handleLookups;
    testsupport::GLRecorder recorder;
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(g_EffectsManager.m_surfacesCreated, surfaces);
    EXPECT_EQ(FilterHost::ms_handleLookups, lookups);
    EXPECT_EQ(recorder.Count(VXGL_GetUniformLocation), 0);
}

}  // namespace
