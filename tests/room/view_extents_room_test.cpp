// The view extents of a perspective camera cover the running room, whose size reaches the
// graphics floor through the hook installed at start-up.
#include <gtest/gtest.h>

#include "gfx/matrix.h"
#include "gfx/view_extents.h"
#include "room/room.h"

namespace {

TEST(ViewExtentsRoom, PerspectiveCoversTheRunningRoom)
{
    vxMatrix view, projection;
    vxMatrix::LookAtLH(view, {400, 300, -800}, {400, 300, 0}, {0, 1, 0});
    vxMatrix::PerspectiveLH(projection, 1, -0.75f, 1, 32000);
    CRoom room;
    room.m_width = 800;
    room.m_height = 600;
    Run_Room = &room;
    UpdateViewExtents(view, projection, nullptr, nullptr);
    Run_Room = nullptr;
    EXPECT_EQ(g_ViewAreaW, 800.0f);
    EXPECT_EQ(g_ViewAreaH, 600.0f);
    EXPECT_FLOAT_EQ(g_roomExtents.right, 800.999f);
    EXPECT_FLOAT_EQ(g_roomExtents.bottom, 600.999f);

    UpdateViewExtents(view, projection, nullptr, nullptr);
    EXPECT_EQ(g_ViewAreaW, 1.0f);
    EXPECT_EQ(g_ViewAreaH, 1.0f);
}

}  // namespace
