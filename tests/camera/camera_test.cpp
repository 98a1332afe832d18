// One camera: its 2D and 3D matrices, following an instance inside its border, its scripts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include "camera/camera.h"
#include "camera/camera_manager.h"
#include "gfx/view_extents.h"
#include "instance/event_context.h"
#include "instance/instance.h"
#include "instance/instance_map.h"
#include "platform/error_raise.h"
#include "support/script_error.h"
#include "value/script_ref.h"

namespace {

// Clip-space position of a room point seen through the camera.
vxVector3 Project(const CCamera& camera, float x, float y)
{
    // The point is taken at z = 0 with w = 1. Each clip coordinate is a column of the
    // view-projection matrix dotted with (x, y, 0, 1), divided by the w column's result.
    const vxMatrix vp = camera.GetViewProjMat();
    const float* m = vp.m;
    const float w = x * m[3] + y * m[7] + m[15];
    return {(x * m[0] + y * m[4] + m[12]) / w, (x * m[1] + y * m[5] + m[13]) / w, (x * m[2] + y * m[6] + m[14]) / w};
}

// Only x and y are compared, within 1e-4.
void ExpectNear(const vxVector3& got, float x, float y)
{
    EXPECT_NEAR(got.x, x, 1e-4f);
    EXPECT_NEAR(got.y, y, 1e-4f);
}

TEST(Camera, A2DViewMapsItsRectangleOntoClipSpaceAndIsFlaggedPlain)
{
    CCamera camera;
    camera.SetViewX(100);
    camera.SetViewY(50);
    camera.SetViewWidth(200);
    camera.SetViewHeight(100);
    // The view is marked dirty before BuildView, and BuildView clears the flag again.
    camera.SetViewDirty();
    camera.BuildView();
    EXPECT_FALSE(camera.IsViewDirty());
    EXPECT_TRUE(camera.Is2D());
    EXPECT_TRUE(camera.IsOrthoProj());
    // Room y grows downwards; the window mirror is applied only when drawing.
    ExpectNear(Project(camera, 100, 50), -1, -1);
    ExpectNear(Project(camera, 300, 150), 1, 1);
    ExpectNear(Project(camera, 200, 100), 0, 0);
    // The eye sits over the view centre, (100 + 200 / 2, 50 + 100 / 2) = (200, 100), pulled back
    // to z -16000.
    const vxVector3 eye = camera.GetCamPos();
    EXPECT_FLOAT_EQ(eye.x, 200);
    EXPECT_FLOAT_EQ(eye.y, 100);
    EXPECT_FLOAT_EQ(eye.z, -16000);

    // Turned by 90 degrees the view's top edge runs down the room's right side.
    camera.SetViewAngle(90);
    camera.BuildView();
    EXPECT_TRUE(camera.Is2D());
    const vxVector3 up = camera.GetCamUp();
    // After the 90 degree turn the up vector points along negative room x.
    EXPECT_NEAR(up.x, -1, 1e-5f);
    EXPECT_NEAR(up.y, 0, 1e-5f);
}

TEST(Camera, APerspectiveProjectionRebuildsIn3DAtTheViewWidthsDistance)
{
    CCamera camera;
    vxMatrix perspective;
    // Setting a non-orthographic projection by itself takes the camera out of 2D, before any
    // rebuild.
    vxMatrix::PerspectiveLH(perspective, 1, -1, 1, 100);
    camera.SetProjMat(perspective);
    EXPECT_FALSE(camera.Is2D());
    EXPECT_FALSE(camera.IsOrthoProj());
    camera.SetViewWidth(400);
    camera.SetViewHeight(300);
    camera.BuildView();
    EXPECT_FALSE(camera.Is2D());
    // The eye is pulled back by the view width: 400 here.
    EXPECT_FLOAT_EQ(camera.GetCamPos().z, -400);
    // The view rectangle fills the picture exactly, y mirrored against 2D.
    ExpectNear(Project(camera, 0, 0), -1, 1);
    ExpectNear(Project(camera, 400, 300), 1, -1);

    // A zero width has no aspect: the projection is identity, never NaN.
    camera.SetViewWidth(0);
    camera.BuildView();
    // All 16 entries are checked, so a division by the zero width would show up as NaN.
    for (float f : camera.GetProjMat().m) EXPECT_FALSE(std::isnan(f));
}

TEST(Camera, TheInverseMatricesUndoTheirMatrices)
{
    CCamera camera;
    camera.SetViewWidth(320);
    camera.SetViewHeight(240);
    camera.SetViewAngle(30);
    camera.BuildView();
    vxMatrix product;
    // The view-projection times its inverse must give the identity: entries 0, 5, 10 and 15 (i % 5
    // == 0) are 1 and all others 0.
    vxMatrix::Multiply(product, camera.GetViewProjMat(), camera.GetInvViewProjMat());
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(product.m[i], i % 5 == 0 ? 1.0f : 0.0f, 1e-4f) << i;
}

TEST(Camera, CopyFromTakesTheViewButNotTheFollowingState)
{
    CCamera source, copy;
    source.SetViewX(10);
    source.SetViewWidth(64);
    source.SetViewHeight(32);
    source.SetViewAngle(5);
    source.SetViewSpeedX(3);
    source.SetViewBorderX(7);
    source.SetTargetInstance(100004);
    source.BuildView();
    // CopyFrom takes position, angle and the built matrices, while speed, border and target go
    // back to 0, 0 and -1.
    copy.CopyFrom(source);
    EXPECT_EQ(copy.GetViewX(), 10);
    EXPECT_EQ(copy.GetViewAngle(), 5);
    // The matrices are compared byte for byte, so the copy must hold the same floats and not
    // merely close ones.
    EXPECT_EQ(std::memcmp(copy.GetViewProjMat().m, source.GetViewProjMat().m, sizeof(vxMatrix)), 0);
    EXPECT_EQ(copy.GetViewSpeedX(), 0);
    EXPECT_EQ(copy.GetViewBorderX(), 0);
    EXPECT_EQ(copy.GetTargetInstance(), -1);
}

// A camera following one instance of a 1000 x 1000 room.
class CameraFollow : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The room-size hook is saved and replaced by one reporting 1000 x 1000, so clamping does
        // not depend on a loaded room; TearDown puts it back.
        m_savedRoomSize = g_ViewExtentsHooks.currentRoomSize;
        g_ViewExtentsHooks.currentRoomSize = [](int& w, int& h) {
            w = 1000;
            h = 1000;
            return true;
        };
        // The followed instance stands at (500, 300) under id 100007 and is registered in
        // g_ID2Instance so the camera can find it by id.
        m_instance = CInstance::Alloc(500, 300, 100007, 0, false);
        g_ID2Instance.Insert(100007, m_instance);
    }
    void TearDown() override
    {
        // The instance is removed from the map before it is deleted, so the map never holds a
        // freed pointer.
        g_ID2Instance.Delete(100007);
        delete m_instance;
        g_ViewExtentsHooks.currentRoomSize = m_savedRoomSize;
    }

    bool (*m_savedRoomSize)(int&, int&) = nullptr;
    CInstance* m_instance = nullptr;
};

TEST_F(CameraFollow, TheViewKeepsTheInstanceInsideItsBorderClampedAndSpeedLimited)
{
    // Inside the border: 500 - (200 - 32) = 332 and 300 - (100 - 32) = 232. Speed 10 stops both
    // axes after 10. A border of 150 on a width of 200 centres x at 500 - 100 = 400. Moving back,
    // 500 - 32 = 468 and 300 - 32 = 268. The view 2000 wide ends at 1000 - 2000 = -1000.
    struct Case {
        const char* what;
        float w, h, borderX, borderY, speed, startX, startY;
        float x, y;
    } cases[] = {
        {"inside the border", 200, 100, 32, 32, -1, 0, 0, 332, 232},
        {"limited by speed", 200, 100, 32, 32, 10, 0, 0, 10, 10},
        {"a move of exactly the speed", 200, 100, 32, 32, 332, 0, 0, 332, 232},
        {"border of half the width centres", 200, 100, 150, 32, -1, 0, 0, 400, 232},
        {"already covering it stays", 200, 100, 32, 32, -1, 400, 250, 400, 250},
        {"moving back left", 200, 100, 32, 32, -1, 600, 280, 468, 268},
        {"wider than the room", 2000, 100, 32, 32, -1, 0, 0, -1000, 232},
    };
    for (const Case& c : cases) {
        CCamera camera;
        camera.SetViewWidth(c.w);
        camera.SetViewHeight(c.h);
        camera.SetViewBorderX(c.borderX);
        camera.SetViewBorderY(c.borderY);
        camera.SetViewSpeedX(c.speed);
        camera.SetViewSpeedY(c.speed);
        camera.SetViewX(c.startX);
        camera.SetViewY(c.startY);
        camera.SetTargetInstance(100007);
        // CameraUpdate both moves the view and rebuilds its matrices, which the projection check
        // below relies on.
        camera.CameraUpdate();
        EXPECT_EQ(camera.GetViewX(), c.x) << c.what;
        EXPECT_EQ(camera.GetViewY(), c.y) << c.what;
        // The matrices follow the new position.
        ExpectNear(Project(camera, c.x + c.w / 2, c.y + c.h / 2), 0, 0);
    }
}

TEST_F(CameraFollow, AnObjectTargetFollowsItsFirstLiveInstanceAndAGoneOneLeavesTheView)
{
    CCamera camera;
    camera.SetViewWidth(200);
    camera.SetViewHeight(100);
    camera.SetViewBorderX(32);
    camera.SetViewBorderY(32);
    camera.SetViewSpeedX(-1);
    camera.SetViewSpeedY(-1);

    // A deactivated instance is not followed, so the view stays at 0.
    m_instance->m_Instflags |= INSTANCE_FLAG_DEACTIVATED;
    camera.SetTargetInstance(100007);
    camera.CameraUpdate();
    EXPECT_EQ(camera.GetViewX(), 0);
    // The flag is cleared again, so the remaining checks fail only because of the target ids.
    m_instance->m_Instflags &= ~INSTANCE_FLAG_DEACTIVATED;

    // Instance ids below 100000 are object indexes; an object that does not exist follows nothing.
    camera.SetTargetInstance(99999);
    camera.CameraUpdate();
    EXPECT_EQ(camera.GetViewX(), 0);
    // No instance with id 100123 is in the map.
    camera.SetTargetInstance(100123);
    camera.CameraUpdate();
    EXPECT_EQ(camera.GetViewX(), 0);
}

TEST(CameraScripts, NoScriptRunsNothingAndLeavesTheCurrentObject)
{
    CCamera camera;
    camera.SetID(5);
    Current_Object = 42;
    // A script index of -1 returns false without touching Current_Object.
    EXPECT_FALSE(camera.ExecuteScript(RealRValue(-1)));
    EXPECT_EQ(Current_Object, 42);
    // A script index without a room's script instance is due but runs nothing.
    EXPECT_TRUE(camera.ExecuteScript(RealRValue(3)));
    EXPECT_EQ(Current_Object, 42);
    // Current_Object is put back to -1 so that later tests start from it.
    Current_Object = -1;
}

int g_calls = 0;
int g_objectDuringCall = 0;
// Native body for a script reference: it counts calls, records Current_Object as seen inside the
// call and returns 1.
void CountCall(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    ++g_calls;
    g_objectDuringCall = Current_Object;
    result = RealRValue(1);
}

// Raises a script error through VXError, so the tests can check what is restored when a script
// fails.
void Throwing(RValue&, CInstance*, CInstance*, int, RValue*)
{
    VXError("%s", "script failed");
}

// The camera that MoveRight shifts; it is set only around the one update that uses it.
CCamera* g_moved = nullptr;
void MoveRight(RValue& result, CInstance*, CInstance*, int, RValue*)
{
    g_moved->SetViewX(g_moved->GetViewX() + 50);  // a plain setter: the view stays clean
    result = RealRValue(1);
}

TEST(CameraScripts, AMethodUpdateScriptPlacesTheViewInsteadOfFollowing)
{
    // Builds a method value, a script reference whose call runs CountCall.
    RValue method;
    SetUndefined(&method);
    VXSetScriptRef(&method);
    static_cast<CScriptRef*>(method.pObj)->m_callCpp = CountCall;
    Camera_GCProxy* proxy = nullptr;
    {
        CCamera camera;
        EXPECT_EQ(camera.GetProxy(), nullptr);
        camera.SetID(9);
        camera.SetViewX(77);
        camera.SetTargetInstance(100007);  // not looked at: the script replaces following
        camera.SetUpdateScript(method);
        // The setter keeps the method as an object value, not as a script index.
        EXPECT_EQ(KIND_RValue(&camera.GetUpdateScript()), VALUE_OBJECT);
        // The method keeps the camera's proxy, which marks it, as a root.
        proxy = camera.GetProxy();
        ASSERT_NE(proxy, nullptr);
        EXPECT_EQ(proxy->m_pCamera, &camera);
        g_calls = 0;
        Current_Object = -1;
        camera.CameraUpdate();
        EXPECT_EQ(g_calls, 1);
        // During the call Current_Object is the camera's id, 9, and afterwards it is back at -1.
        EXPECT_EQ(g_objectDuringCall, 9);
        EXPECT_EQ(Current_Object, -1);
        // Following was skipped, so the view stays at 77 even though the instance lies elsewhere.
        EXPECT_EQ(camera.GetViewX(), 77);

        // The view is rebuilt where the script left it, though nothing marked it dirty.
        camera.SetViewWidth(200);
        camera.SetViewHeight(100);
        static_cast<CScriptRef*>(method.pObj)->m_callCpp = MoveRight;
        g_moved = &camera;
        camera.CameraUpdate();
        g_moved = nullptr;
        // 77 + 50 = 127, and the rebuilt view maps 127 to -1 and 127 + 200 = 327 to +1.
        EXPECT_EQ(camera.GetViewX(), 127);
        EXPECT_FALSE(camera.IsViewDirty());
        ExpectNear(Project(camera, 127, 0), -1, -1);
        ExpectNear(Project(camera, 327, 100), 1, 1);

        // A throwing script still restores the current object.
        static_cast<CScriptRef*>(method.pObj)->m_callCpp = Throwing;
        // No begin script is set yet, so Begin raises nothing.
        EXPECT_EQ(testsupport::ErrorOf([&] { camera.Begin(); }), "<no error>");  // begin script is -1
        camera.SetBeginScript(method);
        EXPECT_NE(testsupport::ErrorOf([&] { camera.Begin(); }), "<no error>");
        EXPECT_EQ(Current_Object, -1);
    }
    // The camera is gone: its proxy no longer reaches it and is the collector's to free.
    EXPECT_EQ(proxy->m_pCamera, nullptr);
    // The proxy, then the method's object, are freed directly, and FreeAll releases whatever
    // remains.
    VXObjectBase::Free(proxy, false);
    VXObjectBase* methodObject = method.pObj;
    // FREE_RValue releases the value only; the object it pointed to is freed on the next line.
    FREE_RValue(&method);
    VXObjectBase::Free(methodObject, false);
    VXObjectBase::FreeAll();
}

TEST(CameraScripts, AStringIsAnInvalidScriptReferenceNamingTheSetter)
{
    CCamera camera;
    RValue text;
    SetUndefined(&text);
    // A string is not accepted as a script, by name or otherwise.
    VXCreateString(&text, "scr_move");
    EXPECT_EQ(testsupport::ErrorOf([&] { camera.SetUpdateScript(text); }),
              "camera_set_update_script :: invalid script reference");
    EXPECT_EQ(testsupport::ErrorOf([&] { camera.SetEndScript(text); }),
              "camera_set_end_script :: invalid script reference");
    // The refused setter left the update script at -1.
    EXPECT_EQ(camera.GetUpdateScript().val, -1);
    FREE_RValue(&text);
    // A real index is accepted as it is.
    camera.SetBeginScript(RealRValue(4));
    EXPECT_EQ(camera.GetBeginScript().val, 4);
}

}  // namespace
