// The device state layer: each call becomes the render and sampler state requests it stands for,
// the view area sets the extents and matrices, and the frame calls bracket a scene.
#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "gfx/device_state.h"
#include "gfx/gl_context.h"
#include "gfx/render_state.h"
#include "gfx/texture.h"
#include "gfx/texture_table.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "state_fixture.h"
#include "support/gl_recorder.h"
#include "value/rvalue.h"

namespace {

using DeviceState = gfxtest::GLStates;

// Request pairs a render state with the value the call under test should leave requested for it;
// values compare as unsigned, so float states such as fog start and end are given as their bit
// patterns.
struct Request {
    eRenderState state;
    unsigned value;
};

TEST_F(DeviceState, EachCallRequestsItsRenderStates)
{
    // Each case names itself for the trace, runs one or more state calls, and lists only the
    // requests it checks; states a case does not list are never examined, so it passes whatever
    // else the call touches.
    const struct {
        const char* what;
        std::function<void()> call;
        std::vector<Request> requests;
    } cases[] = {
        {"blend ext", [] { GR_D3D_Set_Blend_Ext(9, 3); },
         {{eRS_SrcBlend, 9}, {eRS_SrcBlendAlpha, 9}, {eRS_DestBlend, 3}, {eRS_DestBlendAlpha, 3}}},
        {"blend 1", [] { GR_D3D_Set_Blend(1); }, {{eRS_SrcBlend, 5}, {eRS_DestBlend, 2}, {eRS_DestBlendAlpha, 2}}},
        {"blend 2", [] { GR_D3D_Set_Blend(2); }, {{eRS_SrcBlend, 5}, {eRS_DestBlend, 4}}},
        {"blend 3", [] { GR_D3D_Set_Blend(3); },
         {{eRS_SrcBlend, 1}, {eRS_SrcBlendAlpha, 1}, {eRS_DestBlend, 4}, {eRS_DestBlendAlpha, 4}}},
        {"blend other", [] { GR_D3D_Set_Blend(42); }, {{eRS_SrcBlend, 5}, {eRS_DestBlend, 6}}},
        {"cull on", [] { GR_D3D_Set_Culling(true); }, {{eRS_CullMode, 2}}},
        {"cull off", [] { GR_D3D_Set_Culling(false); }, {{eRS_CullMode, 0}}},
        {"lighting", [] { GR_D3D_Set_Lighting(true); }, {{eRS_Lighting, 1}}},
        {"smooth shading", [] { GR_D3D_Set_Shading(true); }, {{eRS_ShadeMode, 2}}},
        {"flat shading", [] { GR_D3D_Set_Shading(false); }, {{eRS_ShadeMode, 1}}},
        {"fog on", [] { GR_D3D_Set_Fog(true, 0x123456, 10, 300); },
         {{eRS_FogEnable, 1}, {eRS_FogTableMode, 3}, {eRS_FogColor, 0xFF123456u},
          {eRS_FogStart, std::bit_cast<unsigned>(10.0f)}, {eRS_FogEnd, std::bit_cast<unsigned>(300.0f)}}},
        {"fog colour keeps 24 bits", [] { GR_D3D_Set_Fog(true, 0xAB00FF00u, 0, 1); }, {{eRS_FogColor, 0xFF00FF00u}}},
        {"fog off", [] { GR_D3D_Set_Fog(true, 0, 0, 1); GR_D3D_Set_Fog(false, 0, 0, 1); }, {{eRS_FogEnable, 0}}},
        {"alpha ref", [] { GR_D3D_Set_Alpha_Test_Ref(77); }, {{eRS_AlphaRef, 77}}},
        {"alpha func", [] { GR_D3D_Set_Alpha_Test_Func(5); }, {{eRS_AlphaFunc, 5}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Resetting before each case keeps one case's requests from satisfying the next; the
        // fog-off case turns fog on inside its own call so the off request is seen overwriting it.
        gfxtest::ResetStates();
        c.call();
        // Streaming the state after the expectation makes a failure name which render state
        // differed.
        for (const Request& r : c.requests) EXPECT_EQ(g_States.GetRenderState(r.state), r.value) << r.state;
    }
    // The alpha-test getters are checked after the loop, reading back the values just requested
    // with no reset between set and get.
    GR_D3D_Set_Alpha_Test_Ref(12);
    EXPECT_EQ(GR_D3D_Get_Alpha_Test_Ref(), 12u);
    GR_D3D_Set_Alpha_Test_Func(6);
    EXPECT_EQ(GR_D3D_Get_Alpha_Test_Func(), 6u);
}

TEST_F(DeviceState, SamplingCallsSetEveryStageOrOneAndGettersReadRequests)
{
    // These set every texture stage at once, which the loop below confirms stage by stage across
    // all kTextureStages.
    GR_D3D_Set_Texture_Repeat(true);
    GR_D3D_Set_Texture_Interpolation(true);
    // Requested, not yet applied: the getters answer at once.
    EXPECT_TRUE(GR_D3D_Get_Texture_Repeat());
    EXPECT_TRUE(GR_D3D_Get_Texture_Interpolation());
    // The raw sampler values back the getters: repeat on leaves address 0 on both axes, and
    // interpolation on leaves filter 1 for both magnify and minify.
    for (int stage = 0; stage < kTextureStages; ++stage) {
        EXPECT_EQ(g_States.GetSamplerState(stage, eSS_AddressU), 0u);
        EXPECT_EQ(g_States.GetSamplerState(stage, eSS_AddressV), 0u);
        EXPECT_EQ(g_States.GetSamplerState(stage, eSS_MagFilter), 1u);
        EXPECT_EQ(g_States.GetSamplerState(stage, eSS_MinFilter), 1u);
    }
    // The _Ext forms touch a single stage; the out-of-range indices 8 and -1 must leave every
    // stage as it was, so stage 2 still repeats and stage 4 still filters.
    GR_D3D_Set_Texture_Repeat_Ext(3, false);
    GR_D3D_Set_Texture_Interpolation_Ext(3, false);
    GR_D3D_Set_Texture_Repeat_Ext(8, false);  // no such stage
    GR_D3D_Set_Texture_Interpolation_Ext(-1, false);
    EXPECT_FALSE(GR_D3D_Get_Texture_Repeat_Ext(3));
    EXPECT_TRUE(GR_D3D_Get_Texture_Repeat_Ext(2));
    // A getter asked about a stage out of range answers false.
    EXPECT_FALSE(GR_D3D_Get_Texture_Repeat_Ext(8));
    EXPECT_EQ(g_States.GetSamplerState(3, eSS_AddressV), 1u);
    EXPECT_EQ(g_States.GetSamplerState(3, eSS_MinFilter), 0u);
    EXPECT_EQ(g_States.GetSamplerState(4, eSS_MinFilter), 1u);
}

TEST_F(DeviceState, TheViewAreaSetsRoomExtentsAndAnOrthographicProjection)
{
    // Each case gives a view area, a rotation in degrees and the room extents expected after it.
    const struct {
        float x, y, w, h, angle;
        RoomExtents extents;
    } cases[] = {
        {0, 0, 640, 480, 0, {-0.999f, -0.999f, 640.999f, 480.999f}},
        {10, 20, 100, 50, 0, {9.001f, 19.001f, 110.999f, 70.999f}},
        {0, 0, 640, 480, 90, {80, -80, 560, 560}},
        {0, 0, 100, 100, 45, {50 - 70.7107f, 50 - 70.7107f, 50 + 70.7107f, 50 + 70.7107f}},
    };
    // Without rotation the area grows by 0.999 on each side, e.g. x 10, w 100 gives left 9.001 and
    // right 110.999; with rotation the extents bound the turned area about its centre without
    // growing, e.g. 640x480 at 90 degrees has centre (320, 240) and swapped half sizes 240 and
    // 320, giving 80, -80, 560, 560.
    for (const auto& c : cases) {
        GR_D3D_Set_View_Area(c.x, c.y, c.w, c.h, c.angle);
        EXPECT_NEAR(g_roomExtents.left, c.extents.left, 0.01f) << c.angle;
        EXPECT_NEAR(g_roomExtents.top, c.extents.top, 0.01f) << c.angle;
        EXPECT_NEAR(g_roomExtents.right, c.extents.right, 0.01f) << c.angle;
        EXPECT_NEAR(g_roomExtents.bottom, c.extents.bottom, 0.01f) << c.angle;
    }
    // Only the last call's projection is checked; near and far are fixed at 1 and 32000.
    EXPECT_TRUE(g_ProjIsOrtho);
    EXPECT_EQ(g_ProjNear, 1.0f);
    EXPECT_EQ(g_ProjFar, 32000.0f);

    // The centre of the area lands at the centre of clip space; its top-left at (-1, 1) on the window.
    GR_D3D_Set_View_Area(10, 20, 100, 50, 0);
    // The lambda applies the column-major matrix to a point with z 0 and w 1, keeping x and y;
    // elements 12 and 13 hold the translation.
    const float* m = m_CurrentMatrix[eMatrix_WorldViewProjection].m;
    auto clip = [m](float x, float y) {
        return std::pair<float, float>(x * m[0] + y * m[4] + m[12], x * m[1] + y * m[5] + m[13]);
    };
    // For area (10, 20, 100, 50) the centre is (60, 45), and the top-left maps to y +1, so screen
    // y grows downward while clip y grows upward.
    EXPECT_NEAR(clip(60, 45).first, 0.0f, 1e-4f);
    EXPECT_NEAR(clip(60, 45).second, 0.0f, 1e-4f);
    EXPECT_NEAR(clip(10, 20).first, -1.0f, 1e-4f);
    EXPECT_NEAR(clip(10, 20).second, 1.0f, 1e-4f);
}

TEST_F(DeviceState, TheRegionChangesOnlyWhenItsSizeDoes)
{
    // Setting the region also sizes the view port and the view area to it, as the two widths of 32
    // show.
    GR_D3D_Set_Region(32, 16);
    int w = 0, h = 0;
    GR_D3D_Get_Region(w, h);
    EXPECT_EQ(w, 32);
    EXPECT_EQ(h, 16);
    EXPECT_EQ(g_ViewPortW, 32);
    EXPECT_EQ(g_ViewAreaW, 32.0f);
    {
        // The recorder counts GL calls made while it is in scope: repeating the same region size
        // issues no viewport or draw call, whereas setting a view port issues one.
        testsupport::GLRecorder rec;
        GR_D3D_Set_Region(32, 16);
        EXPECT_EQ(rec.Count(VXGL_Viewport), 0);
        EXPECT_EQ(rec.Count(VXGL_DrawArrays), 0);
        GR_D3D_Set_View_Port(1, 2, 30, 10);
        EXPECT_EQ(rec.Count(VXGL_Viewport), 1);
    }
    EXPECT_EQ(g_ViewPortX, 1);
    EXPECT_EQ(g_ViewPortH, 10);
    // Restoring the device-sized region and view port returns the shared state the other tests
    // expect.
    GR_D3D_Set_Region(g_DeviceWidth, g_DeviceHeight);
    GR_D3D_Set_View_Port(0, 0, g_DeviceWidth, g_DeviceHeight);
}

TEST_F(DeviceState, InitClearsTheTargetAndMakesTheSolidWhiteTexture)
{
    GR_Texture_Create_Empty(2, 2, false, false, eTextureFormat_A8R8G8B8);  // dropped by the new start
    // Filling the target with red first lets the pixel check prove the init's clear ran; only the
    // RGB bits are compared, so the alpha the clear leaves does not matter.
    gl.ClearColor(1, 0, 0, 1);
    gl.Clear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(GR_D3D_Init(testsupport::GLWindow(), g_DeviceWidth, g_DeviceHeight, 0x08));
    EXPECT_EQ(testsupport::PixelAt(5, 5) & 0x00FFFFFFu, 0u);  // the red is cleared away
    // The solid white texture taking slot 0 shows the texture made before the init no longer holds
    // that slot.
    ASSERT_EQ(g_SolidWhiteTexture, 0);
    ASSERT_NE(g_SolidWhiteTexturePtr, nullptr);
    EXPECT_EQ(g_SolidWhiteTexturePtr->width, 1);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(g_SolidWhiteTexturePtr->pixels), 0xFFFFFFFFu);
    EXPECT_EQ(g_ViewPortW, g_DeviceWidth);
    EXPECT_EQ(g_ViewAreaH, static_cast<float>(g_DeviceHeight));
    // The interpolate-pixels flag reached every stage.
    EXPECT_TRUE(GR_D3D_Get_Texture_Interpolation());
    // Ending the device releases the white texture and marks its index -1, leaving slot 0 empty;
    // GR_Texture_Init brings the table back for later tests.
    GR_D3D_End();
    EXPECT_EQ(g_SolidWhiteTexture, -1);
    EXPECT_EQ(GR_Texture_Get_NoLoad(0), nullptr);
    GR_Texture_Init();
}

TEST_F(DeviceState, StartAndFinishFrameBracketAScene)
{
    // Static counters keep the lambdas free of captures; each adds the tag it receives, so the
    // totals are compared with 25 + 26 once the frame finishes.
    static int enters = 0, leaves = 0;
    g_DeviceStateHooks.profilerEnter = [](int tag) { enters += tag; };
    g_DeviceStateHooks.profilerLeave = [](int tag) { leaves += tag; };
    // Starting a frame opens the scene and clears the flip flag.
    GR_D3D_Start_Frame();
    EXPECT_TRUE(begin_end);
    EXPECT_FALSE(g_fFlip);
    // Drawing inside the scene waits in the batch until the frame finishes.
    auto* v = static_cast<Vertex_PosColour*>(Graphics::AllocVerts(ePrim_TriangleList, nullptr, kVertexFormat_PosColour, 3));
    v[0] = {0, 0, 0, 0xFFFFFFFFu};
    v[1] = {1, 0, 0, 0xFFFFFFFFu};
    v[2] = {0, 1, 0, 0xFFFFFFFFu};
    {
        testsupport::GLRecorder rec;
        // Passing true asks for a flip, so g_fFlip is set once the scene closes; the start and
        // finish(false) pair below leaves it false.
        GR_D3D_Finish_Frame(true);
        EXPECT_EQ(rec.Count(VXGL_DrawArrays), 1);
    }
    EXPECT_FALSE(begin_end);
    EXPECT_TRUE(g_fFlip);
    EXPECT_EQ(enters, 25 + 26);
    EXPECT_EQ(leaves, 25 + 26);
    GR_D3D_Start_Frame();
    GR_D3D_Finish_Frame(false);
    EXPECT_FALSE(g_fFlip);
    // Resetting the hooks keeps the counters out of later tests.
    g_DeviceStateHooks = DeviceStateHooks{};
}

TEST_F(DeviceState, APixelReadUnsupportedOrUnconvertedAnswersZero)
{
    // The runner installs the surfaces' conversion at start; without one nothing is converted.
    const DeviceStateHooks installed = g_DeviceStateHooks;
    // With no conversion hook the read fails and still writes 0 into out, replacing the 5 it held.
    g_DeviceStateHooks.convertPixel = nullptr;
    RValue out = RealRValue(5.0);
    EXPECT_FALSE(GR_D3D_GetPixel(0, 0, out));
    EXPECT_EQ(out.val, 0.0);
    // The hook returns 1 for success; it receives a non-null pixel here, so -0.75 is the value
    // handed back to the read.
    g_DeviceStateHooks.convertPixel = [](RValue& result, const void* pixel, int) {
        result = RealRValue(pixel != nullptr ? -0.75 : 9.0);
        return 1;
    };
    EXPECT_TRUE(GR_D3D_GetPixel(0, 0, out));
    // -0.75 truncates to 0; a negative whole number wraps to its unsigned 32 bits.
    EXPECT_EQ(out.val, 0.0);
    // Here -2.5 truncates to -2, whose unsigned 32 bits read back as 2^32 - 2.
    g_DeviceStateHooks.convertPixel = [](RValue& result, const void*, int) {
        result = RealRValue(-2.5);
        return 1;
    };
    EXPECT_TRUE(GR_D3D_GetPixel(0, 0, out));
    EXPECT_EQ(out.val, 4294967294.0);
    // Restoring the saved hooks puts the runner's conversion back.
    g_DeviceStateHooks = installed;
}

}  // namespace
