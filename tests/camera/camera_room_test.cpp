// Rooms and their view cameras: each loaded view gets a camera, a room copy gets clones, and room
// ends keep only what must outlive them.
#include "room/room_fixture.h"  // first: gtest

#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "room/room_builtins.h"
#include "builtin/builtin_call.h"

using namespace roomtest;

namespace {

// Fixture that empties the camera manager, then loads one room, rViews, with two view records: a
// filled first one and a default second one. The manager is emptied again after each test, so
// camera ids never carry over between tests.
class CameraRoom : public RoomFixture {
protected:
    void SetUp() override
    {
        RoomFixture::SetUp();
        // Emptied before Load so that cameras from an earlier test cannot answer GetCamera here.
        g_CM.Clean();
        vxdf::Room r;
        r.name = "rViews";
        vxdf::RoomView v;
        v.xview = 16;
        v.yview = 8;
        v.wview = 320;
        v.hview = 240;
        v.hborder = 40;
        v.vspeed = 6;
        v.object = 2;
        // Only two records are given, so the room's third view has no record and gets camera -1.
        r.views = {v, vxdf::RoomView()};
        ASSERT_TRUE(Load({r})) << LoadError_Text();
    }
    void TearDown() override
    {
        g_CM.Clean();
        RoomFixture::TearDown();
    }
};

TEST_F(CameraRoom, EachLoadedViewGetsACameraOverItsRecord)
{
    CRoom* room = Room_Data(0);
    // A view holds only a camera id; the camera itself is looked up through g_CM.
    const int id = room->m_pViews[0]->camera;
    CCamera* camera = g_CM.GetCamera(id);
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetViewX(), 16);
    EXPECT_EQ(camera->GetViewHeight(), 240);
    EXPECT_EQ(camera->GetViewBorderX(), 40);
    EXPECT_EQ(camera->GetViewSpeedY(), 6);
    EXPECT_EQ(camera->GetTargetInstance(), 2);
    EXPECT_FALSE(camera->IsViewDirty());
    // The default second record still gets a camera of its own, distinct from the first.
    EXPECT_NE(room->m_pViews[1]->camera, id);
    EXPECT_NE(g_CM.GetCamera(room->m_pViews[1]->camera), nullptr);
    EXPECT_EQ(room->m_pViews[2]->camera, -1);  // no record
}

TEST_F(CameraRoom, ADuplicatesClonesSurviveRoomEndsAndARunningCopysDoNot)
{
    CRoom* source = Room_Data(0);
    // F_RoomDuplicate returns the new room's index as a real value, so it is truncated to int.
    const int n = static_cast<int>(dstest::Call(F_RoomDuplicate, {0}).v.val);
    CRoom* copy = Room_Data(n);
    const int cloned = copy->m_pViews[0]->camera;
    ASSERT_NE(cloned, source->m_pViews[0]->camera);
    CCamera* clone = g_CM.GetCamera(cloned);
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetViewX(), 16);
    EXPECT_EQ(copy->m_pViews[2]->camera, -1);

    // A running copy's cameras are clones that the room end takes away.
    CRoom running;
    // Assign with both flags false makes a running copy, and each of its cameras is a clone
    // flagged m_clone.
    running.Assign(source, false, false);
    const int runningCamera = running.m_pViews[0]->camera;
    ASSERT_NE(g_CM.GetCamera(runningCamera), nullptr);
    EXPECT_TRUE(g_CM.GetCamera(runningCamera)->m_clone);
    // EndRoom removes the running copy's m_clone cameras but keeps the duplicate's and the
    // source's.
    g_CM.EndRoom();
    EXPECT_EQ(g_CM.GetCamera(runningCamera), nullptr);
    EXPECT_NE(g_CM.GetCamera(cloned), nullptr);
    EXPECT_NE(g_CM.GetCamera(source->m_pViews[0]->camera), nullptr);
}

}  // namespace
