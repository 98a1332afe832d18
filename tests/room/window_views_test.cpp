// Mouse positions in room coordinates: raw without a room, through the view under the pointer
// (scaled and rotated), the lowest candidate when none is under it, and 0 for unknown devices.
#include <gtest/gtest.h>

#include "input/io_main.h"
#include "room/room.h"
#include "room/window_views.h"
#include "datafile/header.h"

namespace {

class WindowViews : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_room.m_enableViews = true;
        Run_Room = &m_room;
        g_isOstrel = false;
    }
    void TearDown() override
    {
        Run_Room = nullptr;
        for (int d = 0; d < IO_MOUSE_DEVICES; ++d) g_MousePosX[d] = g_MousePosY[d] = 0;
    }
    // View v showing room (x, y, w, h) in port (px, py, pw, ph).
    CViewQS& Show(int v, float x, float y, float w, float h, int px, int py, int pw, int ph, float angle = 0)
    {
        CViewQS& view = *m_room.m_pViews[v];
        view.visible = true;
        view.xview = x;
        view.yview = y;
        view.wview = w;
        view.hview = h;
        view.xport = px;
        view.yport = py;
        view.wport = pw;
        view.hport = ph;
        view.angle = angle;
        return view;
    }
    std::pair<int, int> At(int wx, int wy, int device = 0)
    {
        g_MousePosX[device] = wx;
        g_MousePosY[device] = wy;
        return {GR_Window_Views_Mouse_Get_X(device), GR_Window_Views_Mouse_Get_Y(device)};
    }
    CRoom m_room;
};

using P = std::pair<int, int>;

TEST_F(WindowViews, PointerMapsThroughTheViewUnderIt)
{
    Show(0, 100, 50, 320, 240, 0, 0, 640, 480);
    EXPECT_EQ(At(320, 240), (P{260, 170}));
    m_room.m_pViews[0]->angle = 90;
    EXPECT_EQ(At(320, 240), (P{260, 170}));
    EXPECT_EQ(At(640, 240), (P{260, 330}));
}

TEST_F(WindowViews, HigherViewsWinAndAMissFallsToTheLowestCandidate)
{
    Show(0, 0, 0, 100, 100, 0, 0, 100, 100);
    Show(1, 500, 500, 100, 100, 50, 50, 100, 100);
    EXPECT_EQ(At(60, 60), (P{510, 510}));    // under both: view 1
    EXPECT_EQ(At(20, 20), (P{20, 20}));      // under view 0 only
    EXPECT_EQ(At(300, 300), (P{300, 300}));  // under none: through view 0
    // A view drawn to a surface, or hidden, is no candidate.
    m_room.m_pViews[0]->surfaceId = 3;
    EXPECT_EQ(At(20, 20), (P{470, 470}));
}

TEST_F(WindowViews, RawPositionsWithoutRoomOrViewsAndZeroForUnknownDevices)
{
    Show(0, 100, 100, 100, 100, 0, 0, 200, 200);
    EXPECT_EQ(At(40, 60, 3), (P{120, 130}));
    m_room.m_enableViews = false;
    EXPECT_EQ(At(40, 60, 3), (P{40, 60}));
    Run_Room = nullptr;
    EXPECT_EQ(At(40, 60), (P{40, 60}));
    for (int device : {-1, 10}) {
        EXPECT_EQ(GR_Window_Views_Mouse_Get_X(device), 0);
        EXPECT_EQ(GR_Window_Views_Mouse_Get_Y(device), 0);
    }
}

}  // namespace
