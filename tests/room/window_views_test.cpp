// The window-view table and its mappings: window to room through one view and back to the port,
// the view under a position, the letterbox, and the mouse through the views.
#include <array>
#include <cstdlib>
#include <tuple>

#include <gtest/gtest.h>

#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "datafile/header.h"
#include "gfx/gl_context.h"
#include "input/io_main.h"
#include "platform/display.h"
#include "room/room.h"
#include "room/window_views.h"

namespace {

using P = std::pair<int, int>;

class WindowViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = {g_ApplicationWidth, g_ApplicationHeight, g_ClientWidth, g_ClientHeight, g_DeviceWidth, g_DeviceHeight};
        m_room.m_enableViews = true;
        m_room.m_width = 1280;
        m_room.m_height = 960;
        Run_Room = &m_room;
        g_isOstrel = false;
        g_ApplicationWidth = g_ClientWidth = g_DeviceWidth = 640;
        g_ApplicationHeight = g_ClientHeight = g_DeviceHeight = 480;
        g_DisplayScaleX = g_DisplayScaleY = 1.0f;
        g_KeepAspectRatio = false;
        INITIALIZE_Graphics_Window();
    }
    void TearDown() override
    {
        Run_Room = nullptr;
        g_KeepAspectRatio = false;
        g_DisplayScaleX = g_DisplayScaleY = 1.0f;
        std::tie(g_ApplicationWidth, g_ApplicationHeight, g_ClientWidth, g_ClientHeight, g_DeviceWidth, g_DeviceHeight) =
            m_saved;
        GR_View_Undefine_All();
        for (int d = 0; d < IO_MOUSE_DEVICES; ++d) g_MousePosX[d] = g_MousePosY[d] = 0;
    }
    // Window view and room view v showing room (x, y, w, h) in port (px, py, pw, ph).
    void Show(int v, float x, float y, float w, float h, float px, float py, float pw, float ph, float angle = 0)
    {
        GR_Window_View_Define(v, px, py, pw, ph, x, y, w, h, angle, -1, -1);
        m_room.m_pViews[v]->visible = true;
    }
    P ToRoom(int v, int wx, int wy)
    {
        P p{-99, -99};
        EXPECT_TRUE(GR_Window_View_Convert(v, wx, wy, p.first, p.second));
        return p;
    }
    P ToPort(int v, float x, float y)
    {
        P p;
        GR_Window_View_Convert_World(v, x, y, p.first, p.second);
        return p;
    }
    P Views(int wx, int wy)
    {
        P p;
        GR_Window_Views_Convert(wx, wy, p.first, p.second);
        return p;
    }
    P Mouse(int wx, int wy, int device = 0)
    {
        g_MousePosX[device] = wx;
        g_MousePosY[device] = wy;
        return {GR_Window_Views_Mouse_Get_X(device), GR_Window_Views_Mouse_Get_Y(device)};
    }
    CRoom m_room;
    std::tuple<int, int, int, int, int, int> m_saved;
};

struct OneViewCase {
    const char* what;
    float view[4], port[4], angle;
    P window, room;
};
const OneViewCase kOneViewCases[] = {
    {"half scale", {100, 50, 320, 240}, {0, 0, 640, 480}, 0, {320, 240}, {260, 170}},
    {"offset port", {0, 0, 100, 100}, {200, 100, 200, 200}, 0, {300, 200}, {50, 50}},
    {"stretched", {10, 20, 400, 100}, {0, 0, 200, 200}, 0, {100, 50}, {210, 45}},
    {"turned 90, centre", {100, 50, 320, 240}, {0, 0, 640, 480}, 90, {320, 240}, {260, 170}},
    {"turned 90, right edge", {100, 50, 320, 240}, {0, 0, 640, 480}, 90, {640, 240}, {260, 330}},
    {"turned 180, corner", {0, 0, 200, 200}, {0, 0, 200, 200}, 180, {0, 0}, {200, 200}},
    {"turned -90, top edge", {0, 0, 200, 200}, {0, 0, 200, 200}, -90, {100, 0}, {0, 100}},
};

TEST_F(WindowViews, OneViewMapsWindowToRoomAndRoomBackToPort)
{
    for (const OneViewCase& c : kOneViewCases) {
        SCOPED_TRACE(c.what);
        Show(0, c.view[0], c.view[1], c.view[2], c.view[3], c.port[0], c.port[1], c.port[2], c.port[3], c.angle);
        EXPECT_EQ(ToRoom(0, c.window.first, c.window.second), c.room);
        EXPECT_EQ(ToPort(0, static_cast<float>(c.room.first), static_cast<float>(c.room.second)), c.window);
    }
}

// With cameras both mappings go through the view's camera: the same positions as the views
// without cameras give. Window to room rebuilds a camera whose view moved; room to window takes
// its matrices as they stand. A view without a camera gives the position inside its port.
TEST_F(WindowViews, CameraViewsMapThroughTheirCamerasMatrices)
{
    g_isOstrel = true;
    for (const OneViewCase& c : kOneViewCases) {
        SCOPED_TRACE(c.what);
        CCamera* camera = g_CM.CreateCamera();
        camera->SetViewX(c.view[0]);
        camera->SetViewY(c.view[1]);
        camera->SetViewWidth(c.view[2]);
        camera->SetViewHeight(c.view[3]);
        camera->SetViewAngle(c.angle);
        camera->BuildView();
        GR_Window_View_Define(0, c.port[0], c.port[1], c.port[2], c.port[3], c.view[0], c.view[1], c.view[2],
                              c.view[3], c.angle, -1, camera->GetID());
        EXPECT_EQ(ToRoom(0, c.window.first, c.window.second), c.room);
        // The port position is truncated: a turned matrix's hair below a whole pixel ends one short.
        const P port = ToPort(0, static_cast<float>(c.room.first), static_cast<float>(c.room.second));
        EXPECT_LE(std::abs(port.first - c.window.first), 1) << port.first;
        EXPECT_LE(std::abs(port.second - c.window.second), 1) << port.second;
    }
    CCamera* camera = g_CM.CreateCamera();
    camera->SetViewWidth(320);
    camera->SetViewHeight(240);
    camera->BuildView();
    GR_Window_View_Define(0, 0, 0, 640, 480, 0, 0, 320, 240, 0, -1, camera->GetID());
    camera->SetViewX(100);
    camera->SetViewDirty();
    EXPECT_EQ(ToPort(0, 160, 120), (P{320, 240}));
    EXPECT_EQ(ToRoom(0, 320, 240), (P{260, 120}));
    EXPECT_FALSE(camera->IsViewDirty());
    EXPECT_EQ(ToPort(0, 260, 120), (P{320, 240}));

    GR_Window_View_Define(0, 100, 50, 640, 480, 0, 0, 320, 240, 0, -1, -1);
    EXPECT_EQ(ToRoom(0, 320, 240), (P{220, 190}));
    EXPECT_EQ(ToPort(0, 10.4f, 11.6f), (P{10, 12}));
    g_CM.Clean();
    g_isOstrel = false;
}

TEST_F(WindowViews, DisplayScaleAndLetterboxEnterTheWindowPosition)
{
    Show(0, 0, 0, 640, 480, 0, 0, 640, 480);
    // The ports cover half the surface: the surface shows them at twice the size.
    g_DisplayScaleX = g_DisplayScaleY = 2.0f;
    EXPECT_EQ(ToRoom(0, 320, 240), (P{160, 120}));
    g_DisplayScaleX = g_DisplayScaleY = 1.0f;
    // A 640 x 480 surface kept in aspect in a 1280 x 800 drawable sits 106 pixels from the left.
    g_KeepAspectRatio = true;
    g_DeviceWidth = g_ClientWidth = 1280;
    g_DeviceHeight = g_ClientHeight = 800;
    int l, t, r, b;
    Get_FullScreenOffset(l, t, r, b);
    EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{106, 0, 1172, 800}));
    EXPECT_EQ(ToRoom(0, 106, 0), (P{0, 0}));
    EXPECT_EQ(ToRoom(0, 639, 400), (P{319, 240}));  // 533 of 1068 pixels
    // A taller drawable is letterboxed above and below.
    g_DeviceWidth = g_ClientWidth = 640;
    g_DeviceHeight = g_ClientHeight = 680;
    Get_FullScreenOffset(l, t, r, b);
    EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{0, 100, 640, 580}));
    // Without an application surface nothing is letterboxed.
    g_bUsingAppSurface = false;
    Get_FullScreenOffset(l, t, r, b);
    EXPECT_EQ((std::array<int, 4>{l, t, r, b}), (std::array<int, 4>{0, 0, 640, 680}));
    // A client no wider than the letterbox maps to the edge instead of dividing by zero.
    g_bUsingAppSurface = true;
    g_ClientHeight = 200;
    EXPECT_EQ(ToRoom(0, 10, 10), (P{10, 0}));
}

TEST_F(WindowViews, UnusableViewsWriteNothing)
{
    Show(0, 0, 0, 100, 100, 0, 0, 0, 100);  // no port width
    Show(1, 0, 0, 0, 100, 0, 0, 100, 100);  // no view width
    int x = 7, y = 7;
    for (int v : {0, 2, -1, 32}) EXPECT_FALSE(GR_Window_View_Convert(v, 10, 10, x, y)) << v;
    EXPECT_EQ((P{x, y}), (P{7, 7}));
    for (int v : {1, 2, -1, 32}) EXPECT_EQ(ToPort(v, 10.4f, 11.6f), (P{10, 12})) << v;
    g_MousePosX[0] = g_MousePosY[0] = 10;
    EXPECT_EQ(GR_Window_View_Mouse_Get_X(5), 0);
    // Undefined entries keep their values but no longer count.
    EXPECT_EQ(_views_count, 2);
    GR_Window_View_UnDefine(1);
    GR_Window_View_UnDefine(1);
    EXPECT_EQ(_views_count, 1);
    EXPECT_EQ(_views[1].viewHeight, 100.0f);
    GR_Window_View_Define(40, 0, 0, 1, 1, 0, 0, 1, 1, 0, -1, -1);
    EXPECT_EQ(_views_count, 1);
}

TEST_F(WindowViews, TheViewUnderAPositionTakesIt)
{
    Show(0, 0, 0, 100, 100, 0, 0, 100, 100);
    Show(1, 500, 500, 100, 100, 50, 50, 100, 100);
    EXPECT_EQ(GR_Window_Views_Get_ID(60, 60), 1);  // under both: the higher view
    EXPECT_EQ(Views(60, 60), (P{510, 510}));
    EXPECT_EQ(GR_Window_Views_Get_ID(20, 20), 0);
    EXPECT_EQ(Views(20, 20), (P{20, 20}));
    // Outside every view: no id, and the lowest candidate's conversion.
    EXPECT_EQ(GR_Window_Views_Get_ID(300, 300), -1);
    EXPECT_EQ(Views(300, 300), (P{300, 300}));
    // A view drawn to a surface, hidden, or above 7 is no candidate.
    m_room.m_pViews[0]->surfaceId = 3;
    EXPECT_EQ(Views(20, 20), (P{470, 470}));
    m_room.m_pViews[1]->visible = false;
    GR_Window_View_Define(9, 0, 0, 100, 100, 0, 0, 100, 100, 0, -1, -1);
    EXPECT_EQ(GR_Window_Views_Get_ID(20, 20), -1);
    // With a room and no candidate the window spans the room.
    EXPECT_EQ(Views(320, 240), (P{640, 480}));
    Run_Room = nullptr;
    EXPECT_EQ(GR_Window_Views_Get_ID(20, 20), -1);
    EXPECT_EQ(Views(320, 240), (P{320, 240}));
}

TEST_F(WindowViews, MousePositionsThroughTheViews)
{
    Show(0, 100, 100, 100, 100, 0, 0, 200, 200);
    EXPECT_EQ(Mouse(40, 60, 3), (P{120, 130}));
    g_MousePosX[0] = 40;
    g_MousePosY[0] = 60;
    EXPECT_EQ((P{GR_Window_View_Mouse_Get_X(0), GR_Window_View_Mouse_Get_Y(0)}), (P{120, 130}));
    EXPECT_EQ((P{GR_Window_Mouse_Get_X(), GR_Window_Mouse_Get_Y()}), (P{40, 60}));
    int x = 1, y = 1;
    for (int device : {-1, 10}) {
        EXPECT_EQ(GR_Window_Views_Mouse_Get_X(device), 0);
        GR_Window_Views_Mouse_Get_XY(x, y, device);
        EXPECT_EQ((P{x, y}), (P{0, 0}));
    }
    Run_Room = nullptr;
    EXPECT_EQ(Mouse(40, 60, 3), (P{40, 60}));
}

TEST_F(WindowViews, GuiPositionsScaleFromTheDevice)
{
    int gx, gy;
    GR_Window_GUI_Convert(320, 240, gx, gy);
    EXPECT_EQ((P{gx, gy}), (P{320, 240}));
    g_GUI_Width = 1280;
    g_GUI_Height = 240;
    g_DisplayOffsetX = 20;
    GR_Window_GUI_Convert(320, 241, gx, gy);
    EXPECT_EQ((P{gx, gy}), (P{600, 120}));
    g_GUI_Width = g_GUI_Height = -1;
    g_DisplayOffsetX = 0;
}

}  // namespace
