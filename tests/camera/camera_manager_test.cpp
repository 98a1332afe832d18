// The camera manager: ids as slots and their reuse, clones and room ends, the saved-game block.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include "buffer/buffer.h"
#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "value/gc_collect.h"

namespace {

TEST(CameraManager, IdsAreSlotsThatDoubleWhenFullAndAreReused)
{
    // The table starts with one slot. Ids 0 and 1 fill two slots, and id 2 doubles the table to
    // four.
    CCameraManager cm;
    EXPECT_EQ(cm.GetCapacity(), 1);
    EXPECT_EQ(cm.CreateCamera()->GetID(), 0);
    EXPECT_EQ(cm.CreateCamera()->GetID(), 1);
    EXPECT_EQ(cm.GetCapacity(), 2);
    CCamera* third = cm.CreateCamera();
    EXPECT_EQ(third->GetID(), 2);
    EXPECT_EQ(cm.GetCapacity(), 4);
    EXPECT_EQ(cm.GetCamera(2), third);
    // Ids below 0, or naming an empty slot, answer nullptr.
    EXPECT_EQ(cm.GetCamera(-1), nullptr);
    EXPECT_EQ(cm.GetCamera(3), nullptr);

    cm.SetActiveCamera(0);
    // Destroying the active camera leaves no camera active.
    cm.DestroyCamera(0);
    EXPECT_EQ(cm.GetActiveCamera(), nullptr);
    EXPECT_EQ(cm.GetCamera(0), nullptr);
    cm.DestroyCamera(0);  // already gone: nothing
    cm.DestroyCamera(-1);
    // The freed slot 0 is reused before the table grows, so the capacity stays 4.
    EXPECT_EQ(cm.CreateCamera()->GetID(), 0);
    EXPECT_EQ(cm.GetCapacity(), 4);
}

TEST(CameraManager, AddCameraToListGrowsToTheIdAndReplacesTheSlotsCamera)
{
    CCameraManager cm;
    for (int i = 0; i < 3; ++i) cm.CreateCamera();
    CCamera* far = new CCamera();
    // Id 40 lies beyond twice the capacity of 4, so the table grows to 56 at once rather than
    // doubling.
    cm.AddCameraToList(far, 40);
    EXPECT_EQ(cm.GetCapacity(), 56);
    EXPECT_EQ(far->GetID(), 40);
    EXPECT_EQ(cm.GetCamera(40), far);

    CCamera* near = new CCamera();
    cm.AddCameraToList(near, 5);  // below twice the capacity: doubling is enough
    EXPECT_EQ(cm.GetCapacity(), 56);
    CCamera* replacement = new CCamera();
    // Adding at an occupied id replaces the camera in that slot.
    cm.AddCameraToList(replacement, 5);
    EXPECT_EQ(cm.GetCamera(5), replacement);

    // A null camera empties slot 7.
    cm.AddCameraToList(nullptr, 7);
    EXPECT_EQ(cm.GetCamera(7), nullptr);
    cm.AddCameraToList(new CCamera(), -5);  // refused, and not leaked
    EXPECT_EQ(cm.GetCapacity(), 56);
}

TEST(CameraManager, CloneCopiesTheCameraAndOnlyClonesDieAtRoomEnd)
{
    CCameraManager cm;
    CCamera* source = cm.CreateCamera();
    source->SetViewX(12);
    source->SetViewWidth(320);
    source->SetViewHeight(200);
    source->SetViewSpeedX(4);
    source->SetViewBorderY(9);
    source->SetTargetInstance(100002);
    source->SetUpdateScript(RealRValue(6));
    source->BuildView();
    // Judging from the checks, the last field of the record is the target instance and the seventh
    // is border x. A camera built from a view record has its view built and is not dirty.
    const CameraViewRecord record = {0, 0, 640, 480, -1, -1, 32, 32, 3};
    CCamera* fromView = cm.CreateCameraFromView(&record);
    // A null record makes no camera.
    EXPECT_EQ(cm.CreateCameraFromView(nullptr), nullptr);
    EXPECT_EQ(fromView->GetTargetInstance(), 3);
    EXPECT_EQ(fromView->GetViewBorderX(), 32);
    EXPECT_FALSE(fromView->IsViewDirty());

    // The clone gets a new id but copies the settings, target, script and view-projection matrix,
    // and it is marked as a clone. An unknown id such as 99 gives nullptr.
    CCamera* clone = cm.CloneCamera(source->GetID());
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(cm.CloneCamera(99), nullptr);
    EXPECT_NE(clone->GetID(), source->GetID());
    EXPECT_EQ(clone->GetViewX(), 12);
    EXPECT_EQ(clone->GetViewSpeedX(), 4);
    EXPECT_EQ(clone->GetViewBorderY(), 9);
    EXPECT_EQ(clone->GetTargetInstance(), 100002);
    EXPECT_EQ(clone->GetUpdateScript().val, 6);
    EXPECT_EQ(std::memcmp(clone->GetViewProjMat().m, source->GetViewProjMat().m, sizeof(vxMatrix)), 0);
    EXPECT_TRUE(clone->m_clone);

    CCamera* kept = cm.CloneCamera(source->GetID());
    kept->m_keep = true;
    const int cloneId = clone->GetID(), keptId = kept->GetID();
    // The room end destroys clones unless m_keep is set. The source camera and the one made from
    // the view record stay.
    cm.EndRoom();
    EXPECT_EQ(cm.GetCamera(cloneId), nullptr);
    EXPECT_EQ(cm.GetCamera(keptId), kept);
    EXPECT_EQ(cm.GetCamera(source->GetID()), source);
    EXPECT_EQ(cm.GetCamera(fromView->GetID()), fromView);
}

TEST(CameraManager, ARoomRunsCameraScriptsOnItsOwnInstanceAndTheRoomTableFollowsTheViews)
{
    CCameraManager cm;
    CCamera* defaultCamera = cm.CreateCamera();
    CCamera* viewCamera = cm.CreateCamera();
    // The default id, the room-view hook and the garbage collection flag are global, so they are
    // saved here and restored at the end.
    const int savedDefault = g_DefaultCameraID;
    const auto savedHook = g_CameraManagerHooks.roomViewCameras;
    g_DefaultCameraID = defaultCamera->GetID();
    const bool savedCollection = g_fGarbageCollection;
    g_fGarbageCollection = false;  // the room end then frees the instance itself
    // The hook is a lambda without captures, so it reaches the camera id through this static.
    static int s_viewCamera;
    s_viewCamera = viewCamera->GetID();
    g_CameraManagerHooks.roomViewCameras = [](int32_t ids[8]) {
        // Of the eight view ids, only index 2 names a camera.
        for (int i = 0; i < 8; ++i) ids[i] = i == 2 ? s_viewCamera : -1;
        return true;
    };
    cm.StartRoom();
    CInstance* self = cm.GetScriptInstance();
    ASSERT_NE(self, nullptr);
    // Room camera 0 is the default camera, and view index 2 of the hook appears as room camera 3.
    // View index 0 was -1, so room camera 1 is empty.
    EXPECT_EQ(cm.GetRoomCamera(0), defaultCamera);
    EXPECT_EQ(cm.GetRoomCamera(3), viewCamera);
    EXPECT_EQ(cm.GetRoomCamera(1), nullptr);
    cm.StartRoom();  // the instance is made once
    EXPECT_EQ(cm.GetScriptInstance(), self);

    // Destroying a table camera takes it out of the table at once.
    cm.DestroyCamera(viewCamera->GetID());
    EXPECT_EQ(cm.GetRoomCamera(3), nullptr);
    // The room end drops the script instance and empties the room camera table.
    cm.EndRoom();
    EXPECT_EQ(cm.GetScriptInstance(), nullptr);
    EXPECT_EQ(cm.GetRoomCamera(0), nullptr);
    g_CameraManagerHooks.roomViewCameras = savedHook;
    g_DefaultCameraID = savedDefault;
    g_fGarbageCollection = savedCollection;
}

TEST(CameraManager, TheSavedBlockHoldsEverySlotAndReadsBackAtTheSameIds)
{
    CCameraManager cm;
    for (int i = 0; i < 3; ++i) cm.CreateCamera();
    cm.DestroyCamera(1);
    CCamera* c2 = cm.GetCamera(2);
    c2->SetViewX(40);
    c2->SetViewWidth(320);
    c2->SetViewHeight(240);
    c2->SetViewAngle(15);
    c2->SetTargetInstance(100009);
    c2->SetBeginScript(RealRValue(2));
    c2->BuildView();
    // The camera is marked dirty after its view is built, to show that the dirty flag is saved as
    // well.
    c2->SetViewDirty();
    ASSERT_EQ(cm.GetCapacity(), 4);

    const vxMatrix savedInverse = c2->GetInvViewProjMat();
    IBuffer buffer;
    cm.Serialize(&buffer);
    // A table of four slots holding two live cameras (0 and 2) takes 4 + 16 + 896 = 916 bytes.
    EXPECT_EQ(buffer.m_UsedSize, 4 + 4 * 4 + 2 * 448);

    // A camera made after the save is gone after the load.
    cm.CreateCamera();
    cm.CreateCamera();
    buffer.Seek(eBuffer_Start, 0);
    // Loading restores the saved layout: slots 1 and 3 empty, slot 2 with its settings, dirty
    // flag, 2D state and inverse matrix byte for byte. The end script was never set, so it reads
    // -1.
    ASSERT_TRUE(cm.DeSerialize(&buffer));
    EXPECT_NE(cm.GetCamera(0), nullptr);
    EXPECT_EQ(cm.GetCamera(1), nullptr);
    EXPECT_EQ(cm.GetCamera(3), nullptr);
    CCamera* back = cm.GetCamera(2);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetViewX(), 40);
    EXPECT_EQ(back->GetViewAngle(), 15);
    EXPECT_EQ(back->GetTargetInstance(), 100009);
    EXPECT_EQ(back->GetBeginScript().val, 2);
    EXPECT_EQ(back->GetEndScript().val, -1);
    EXPECT_TRUE(back->IsViewDirty());
    EXPECT_TRUE(back->Is2D());
    EXPECT_EQ(std::memcmp(back->GetInvViewProjMat().m, savedInverse.m, sizeof(vxMatrix)), 0);
}

TEST(CameraManager, ADamagedSavedBlockIsRefusedWithoutGrowingTheTable)
{
    // Each case is a block of 32-bit words. Every one of them must be refused by DeSerialize.
    struct Case {
        const char* what;
        std::vector<int32_t> words;
    } cases[] = {
        {"count beyond the block", {1000000, 1}},
        {"negative count", {-3}},
        {"id far outside the table", [] {
             std::vector<int32_t> w = {1, 1, 2000000000};
             w.resize(w.size() + 111, 0);
             return w;
         }()},
        {"cut short inside a camera", {2, 1, 0, 0, 0}},
        {"one id held twice", [] {
             std::vector<int32_t> w = {2, 1, 1};
             w.resize(w.size() + 111, 0);
             w.insert(w.end(), {1, 1});
             w.resize(w.size() + 111, 0);
             return w;
         }()},
    };
    for (const Case& c : cases) {
        // Each case starts a fresh manager with one camera made active, so any change made by a
        // partly read block would show.
        CCameraManager cm;
        CCamera* kept = cm.CreateCamera();
        cm.SetActiveCamera(kept->GetID());
        IBuffer buffer;
        for (int32_t word : c.words) {
            RValue v = RealRValue(word);
            // Each word is written as a signed 32-bit value, taken from a number RValue.
            buffer.Write(eBuffer_S32, &v);
        }
        buffer.Seek(eBuffer_Start, 0);
        EXPECT_FALSE(cm.DeSerialize(&buffer)) << c.what;
        // Nothing of a refused block is applied: the cameras, their table and the active one stay.
        EXPECT_EQ(cm.GetCapacity(), 1) << c.what;
        EXPECT_EQ(cm.GetCamera(0), kept) << c.what;
        EXPECT_EQ(cm.GetActiveCamera(), kept) << c.what;
    }
}

}  // namespace
