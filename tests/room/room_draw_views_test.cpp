// The cameras and views of the frame drawing: the 2D camera cache, legacy views following their
// instance, the application surface's aspect-kept rectangle and the GUI transform.
#include "room/room_draw_fixture.h"

#include <cmath>

#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "camera/window_state.h"
#include "datafile/header.h"
#include "draw/graphics_perf.h"
#include "draw/surface.h"
#include "gfx/vertex_batch.h"
#include "gfx/viewport.h"
#include "instance/event.h"
#include "instance/instance.h"
#include "platform/display.h"
#include "room/room_draw.h"
#include "room/room_draw_views.h"
#include "room/room_table.h"
#include "room/window_views.h"
#include "support/gl_context.h"

using namespace roomdrawtest;
using insttest::Obj;

namespace {

class CameraCache : public ::testing::Test {
protected:
    void SetUp() override
    {
        VX_REQUIRE_GL();
        ClearCachedCameras();
        m_frame = GraphicsPerf::ms_frameCount;
        GraphicsPerf::ms_frameCount = 10;
    }
    void TearDown() override
    {
        ClearCachedCameras();
        GraphicsPerf::ms_frameCount = m_frame;
    }
    static int Occupied()
    {
        int n = 0;
        for (const CCamera& c : CachedDefaultCameras) n += c.GetTargetInstance() != -1;
        return n;
    }
    uint32_t m_frame = 0;
    CCamera m_camera;
};

TEST_F(CameraCache, TwoViewsWithTheSameRectangleShareOneSlot)
{
    CCamera other;
    UpdateCamera(10, 20, 320, 240, 0, &m_camera);
    UpdateCamera(10, 20, 320, 240, 0, &other);
    EXPECT_EQ(Occupied(), 1);
    EXPECT_EQ(other.GetViewX(), 10.0f);
    EXPECT_EQ(other.GetViewWidth(), 320.0f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(other.GetViewMat().m[i], m_camera.GetViewMat().m[i]) << i;
}

TEST_F(CameraCache, AnglesMatchWithinTheScriptEpsilon)
{
    UpdateCamera(0, 0, 100, 100, 30, &m_camera);
    struct Case {
        float angle;
        bool found;
    } cases[] = {{30.000001f, true}, {30.0001f, false}, {std::nanf(""), false}};
    for (const Case& c : cases) EXPECT_EQ(FindCachedCamera(0, 0, 100, 100, c.angle) != nullptr, c.found) << c.angle;
}

TEST_F(CameraCache, TheSlotUsedLongestAgoGoesFirstAndFutureStampsAreKept)
{
    for (int i = 0; i < 16; ++i) UpdateCamera(static_cast<float>(i), 0, 64, 64, 0, &m_camera);
    GraphicsPerf::ms_frameCount = 11;
    ASSERT_NE(FindCachedCamera(0, 0, 64, 64, 0), nullptr);  // slot 0 is fresh again
    UpdateCamera(100, 0, 64, 64, 0, &m_camera);               // takes slot 1, the oldest
    EXPECT_EQ(CachedDefaultCameras[1].GetViewX(), 100.0f);
    EXPECT_NE(FindCachedCamera(0, 0, 64, 64, 0), nullptr);
    EXPECT_EQ(FindCachedCamera(1, 0, 64, 64, 0), nullptr);
    // When every stamp lies after the current frame nothing is replaced.
    GraphicsPerf::ms_frameCount = 5;
    UpdateCamera(200, 0, 64, 64, 0, &m_camera);
    EXPECT_EQ(FindCachedCamera(200, 0, 64, 64, 0), nullptr);
    EXPECT_EQ(Occupied(), 16);
}

TEST_F(CameraCache, ThreeDimensionalCamerasAreNeverCached)
{
    vxMatrix perspective;
    vxMatrix::PerspectiveLH(perspective, 1, 1, 1, 100);
    m_camera.SetProjMat(perspective);
    ASSERT_FALSE(m_camera.Is2D());
    UpdateCamera(0, 0, 64, 48, 0, &m_camera);
    EXPECT_EQ(Occupied(), 0);
    EXPECT_EQ(g_ViewAreaW, 64.0f);
    EXPECT_EQ(g_ViewAreaH, 48.0f);
}

// Legacy views follow the first instance of their object inside their borders.
class LegacyFollow : public RoomDraw {
protected:
    CViewQS& Follow(int hborder, int hspeed, float instanceX)
    {
        vxdf::Room r;
        r.width = 200;
        r.height = 64;
        r.flags = 0x20000 | 1;
        vxdf::RoomView v;
        v.visible = 1;
        v.wview = v.wport = 64;
        v.hview = v.hport = 64;
        v.hborder = hborder;
        v.vborder = 0;
        v.hspeed = hspeed;
        v.object = 0;
        r.views = {v};
        vxdf::RoomLayer instances;
        instances.id = 1;
        instances.kind = 2;
        instances.name = "Instances";
        r.layers = {instances};
        Start({Obj("oFollowed")}, r);
        m_followed = AddOn("Instances", 0, instanceX, 10);
        UpdateViews();
        return *m_room->m_pViews[0];
    }
    CInstance* m_followed = nullptr;
};

TEST_F(LegacyFollow, ViewsFollowInsideTheirBorderClampedAndSpeedLimited)
{
    struct Case {
        int hborder, hspeed;
        float x, want;
    } cases[] = {
        {0, -1, 70.0f, 6.0f},      // a border of 0 keeps the instance on the right edge
        {32, -1, 100.0f, 68.0f},   // half the width or more: centred
        {0, 2, 70.0f, 2.0f},       // at most 2 pixels a frame
        {0, -1, 230.0f, 136.0f},   // never past the room's right edge
        {0, -1, 30.0f, 0.0f},      // inside the view: no move
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Follow(c.hborder, c.hspeed, c.x).xview, c.want) << c.hborder << " " << c.hspeed << " " << c.x;
        TearDown();
        SetUp();
    }
}

TEST(AspectAdjusted, LetterboxOrPillarboxCentredOrStretched)
{
    struct Case {
        float sw, sh;
        bool keep;
        AspectRect want;
    } cases[] = {
        {128, 64, true, {0, 80, 640, 320}},    // 2:1 in 4:3: letterboxed
        {64, 64, true, {80, 0, 480, 480}},     // 1:1 in 4:3: pillarboxed
        {320, 240, true, {0, 0, 640, 480}},    // the same ratio fills
        {128, 64, false, {0, 0, 640, 480}},    // keep-aspect off fills whatever the ratio
    };
    for (const Case& c : cases) {
        const AspectRect r = AspectAdjustedRect(c.sw, c.sh, 640, 480, c.keep);
        EXPECT_EQ(r.left, c.want.left) << c.sw << "x" << c.sh;
        EXPECT_EQ(r.top, c.want.top) << c.sw << "x" << c.sh;
        EXPECT_EQ(r.width, c.want.width) << c.sw << "x" << c.sh;
        EXPECT_EQ(r.height, c.want.height) << c.sw << "x" << c.sh;
    }
}

class GUITransform : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_w = g_DeviceWidth;
        m_h = g_DeviceHeight;
    }
    void TearDown() override
    {
        g_DeviceWidth = m_w;
        g_DeviceHeight = m_h;
        ResetDisplayAndGUIState();
    }
    // The GUI point a window pixel maps to.
    static std::pair<float, float> ToGUI(float px, float py)
    {
        vxMatrix toScreen, toGui;
        float sx, sy, ox, oy;
        CalcGUITransformMat(toScreen, toGui, sx, sy, ox, oy);
        return {px * toGui.m[0] + toGui.m[12], py * toGui.m[5] + toGui.m[13]};
    }
    int m_w = 0, m_h = 0;
};

TEST_F(GUITransform, MaximisedWithoutOffsetsPutsGUIOriginAtTheTopLeft)
{
    struct Case {
        int w, h;
        float originX, originY;  // window position of GUI (0, 0)
    } cases[] = {{64, 48, 0.0f, 0.0f}, {65, 49, 0.5f, 0.5f}};
    g_GUI_Maximise = true;
    for (const Case& c : cases) {
        g_DeviceWidth = c.w;
        g_DeviceHeight = c.h;
        const auto [gx, gy] = ToGUI(c.originX, c.originY);
        EXPECT_FLOAT_EQ(gx, 0.0f) << c.w;
        EXPECT_FLOAT_EQ(gy, 0.0f) << c.h;
    }
}

TEST_F(GUITransform, AnUnsetGUISizeFollowsTheDeviceWithoutApplicationSurface)
{
    g_DeviceWidth = 640;
    g_DeviceHeight = 480;
    const auto [x1, y1] = ToGUI(640, 480);
    EXPECT_FLOAT_EQ(x1, 640.0f);
    EXPECT_FLOAT_EQ(y1, 480.0f);
    g_GUI_Width = 320;
    g_GUI_Height = 240;
    const auto [x2, y2] = ToGUI(640, 480);
    EXPECT_FLOAT_EQ(x2, 320.0f);
    EXPECT_FLOAT_EQ(y2, 240.0f);
}

TEST_F(GUITransform, RoomInitResetsTheDisplayAndGUIState)
{
    g_GUI_Width = 10;
    g_GUI_Maximise = true;
    g_GUI_Xoffset = 3;
    g_GUI_X_Scale = 2;
    g_DisplayScaleX = 4;
    g_InGUI_Zone = true;
    Room_Init();
    EXPECT_EQ(g_GUI_Width, -1);
    EXPECT_FALSE(g_GUI_Maximise);
    EXPECT_EQ(g_GUI_Xoffset, kGUIOffsetUnset);
    EXPECT_EQ(g_GUI_X_Scale, 1.0f);
    EXPECT_EQ(g_DisplayScaleX, 1.0f);
    EXPECT_FALSE(g_InGUI_Zone);
}

// Pre-draw clears the window once, right before the first instance that performs it.
class PreDrawClear : public RoomDraw {};

TEST_F(PreDrawClear, OneClearBeforeTheFirstPreDrawHowManyInstancesHaveIt)
{
    vxdf::Room r;
    r.width = r.height = 64;
    r.flags = 0x20000 | 1;  // views on, none visible: only the window events draw
    vxdf::RoomLayer instances;
    instances.id = 1;
    instances.kind = 2;
    instances.name = "Instances";
    r.layers = {instances};
    Start({Obj("oPre", -1, {{EVENT_DRAW, {{76, kSpot}}}})}, r);
    AddOn("Instances", 0, 10, 10);
    AddOn("Instances", 0, 40, 40);
    g_AppSurfaceEnabled = false;  // pre-draw draws into the window, under a presented surface
    Graphics::Clear(kRed, 1.0f, 0, eClear_Colour);
    GR_Window_Set_Color(0x00FF00);
    Draw_Room();
    Expect("/tmp/vx_roomdraw_predraw.png", {{11, 11, kYellow}, {41, 41, kYellow}, {30, 30, kGreen}});
}

// Without a pre-draw event the window is cleared before the views when the room draws straight
// into it, and after the application surface is done with when it draws into that surface.
TEST_F(PreDrawClear, WithoutPreDrawTheWindowClearFollowsTheApplicationSurface)
{
    vxdf::Room r;
    r.width = r.height = 64;
    r.flags = 0x20000 | 1;
    vxdf::RoomView v;
    v.visible = 1;
    v.wview = v.hview = 64;
    v.xport = 16, v.wport = 32, v.hport = 32;
    r.views = {v};
    r.colour = 0x0000FF;
    Start({}, r);
    GR_Window_Set_Color(0x00FF00);
    struct Case {
        bool surface;
        uint32_t outside, port;
    } cases[] = {{false, kGreen, kRed}, {true, kGreen, kGreen}};
    g_Application_Surface_Autodraw = false;  // the window alone shows what reached it
    for (const Case& c : cases) {
        g_AppSurfaceEnabled = c.surface;
        Graphics::Clear(kBlue, 1.0f, 0, eClear_Colour);
        Draw_Room();
        Graphics::Flush();
        // The one port is scaled by 2 to fill the application size: it covers x 32 onwards.
        EXPECT_EQ(At(2, 40), c.outside) << c.surface;
        EXPECT_EQ(At(40, 10), c.port) << c.surface;
    }
    g_Application_Surface_Autodraw = true;
}

}  // namespace

namespace {

class ApplicationSurface : public RoomDraw {};

// A 2:1 application surface in the square window keeps its ratio: a band across the middle, the
// window colour above and below.
TEST_F(ApplicationSurface, TheSurfaceIsPresentedLetterboxedInAWindowOfAnotherAspect)
{
    vxdf::Room r;
    r.width = 64;
    r.height = 32;
    r.colour = 0x0000FF;
    Start({}, r);
    g_ApplicationWidth = 64;
    g_ApplicationHeight = 32;
    const bool keep = g_KeepAspectRatio;
    g_KeepAspectRatio = true;
    GR_Window_Set_Color(0x00FF00);
    Draw_Room();
    g_KeepAspectRatio = keep;
    Expect("/tmp/vx_roomdraw_letterbox.png", {{32, 8, kGreen}, {32, 17, kRed}, {32, 46, kRed}, {32, 56, kGreen}});
    EXPECT_EQ(GR_Surface_Get_Width(g_ApplicationSurface), 64);
    EXPECT_EQ(GR_Surface_Get_Height(g_ApplicationSurface), 32);
}

}  // namespace
