// The camera_* and view_* built-ins as scripts call them.
#include <gtest/gtest.h>

#include <cstring>
#include "builtin/builtin_call.h"

#include "camera/camera.h"
#include "camera/camera_builtins.h"
#include "camera/camera_manager.h"
#include "room/room.h"
#include "script/builtin_variables.h"
#include "support/script_error.h"

using dstest::Call;
using dstest::Native;
using dstest::Num;
using dstest::Val;

namespace {

// Fixture for the camera built-ins. Script errors throw, so ErrorOf can capture their messages.
// The manager is cleaned and the default camera reset both before and after each test, so no
// camera or default carries over from one test to the next.
class CameraBuiltins : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::ScriptErrorsThrow();
        g_CM.Clean();
        g_DefaultCameraID = -1;
    }
    void TearDown() override
    {
        g_CM.Clean();
        g_DefaultCameraID = -1;
    }

    // A script array of the 16 numbers.
    static Val MatrixArray(const vxMatrix& m)
    {
        // The array holds m.m in index order. The caller frees it with dstest::FreeArrays.
        Val a;
        CreateArray(&a.v, 0);
        Array_SetLength(a.v.pArray, 16);
        for (int i = 0; i < 16; ++i) a.v.pArray->m_Array[i] = RealRValue(m.m[i]);
        return a;
    }
    static vxMatrix MatrixOf(const Val& a)
    {
        vxMatrix m{};
        // A value that is not an array, or an array whose length is not 16, fails the test. The
        // loop stops at the array's length, so a short array is not read past its end, and the
        // missing entries stay 0.
        EXPECT_EQ(a.Kind(), VALUE_ARRAY);
        if (a.Kind() != VALUE_ARRAY) return m;
        EXPECT_EQ(a.v.pArray->length, 16);
        for (int i = 0; i < 16 && i < a.v.pArray->length; ++i) m.m[i] = static_cast<float>(a.v.pArray->m_Array[i].val);
        return m;
    }
};

TEST_F(CameraBuiltins, WrongCountsAreTheBuiltInsErrorsAndChangeNothing)
{
    // Both calls fail before they make anything, so slot 0 stays empty.
    EXPECT_EQ(testsupport::ErrorOf([] { Call(F_CameraCreate, {1}); }),
              "camera_create() - doesn't take any arguments");
    EXPECT_EQ(g_CM.GetCamera(0), nullptr);
    EXPECT_EQ(testsupport::ErrorOf([] { Call(F_CameraCreateView, {0, 0, 320}); }),
              "camera_create_view() - must have at least 4 arguments");
    EXPECT_EQ(g_CM.GetCamera(0), nullptr);

    struct Case {
        Native f;
        int argc;
        const char* name;
    } cases[] = {
        {F_CameraDestroy, 2, "camera_destroy"},          {F_CameraApply, 0, "camera_apply"},
        {F_CameraCopyTransforms, 1, "camera_copy_transforms"},
        {F_CameraSetViewMat, 1, "camera_set_view_mat"}, {F_CameraSetProjMat, 3, "camera_set_proj_mat"},
        {F_CameraSetViewTarget, 1, "camera_set_view_target"},
        {F_CameraSetUpdateScript, 1, "camera_set_update_script"},
        {F_CameraSetBeginScript, 3, "camera_set_begin_script"},
        {F_CameraSetEndScript, 1, "camera_set_end_script"},
        {F_CameraSetViewPos, 2, "camera_set_view_pos"},  {F_CameraSetViewSize, 4, "camera_set_view_size"},
        {F_CameraSetViewSpeed, 2, "camera_set_view_speed"},
        {F_CameraSetViewBorder, 2, "camera_set_view_border"},
        {F_CameraSetViewAngle, 1, "camera_set_view_angle"},
        {F_CameraGetViewMat, 2, "camera_get_view_mat"}, {F_CameraGetProjMat, 0, "camera_get_proj_mat"},
        {F_CameraGetViewTarget, 2, "camera_get_view_target"},
        {F_CameraGetUpdateScript, 0, "camera_get_update_script"},
        {F_CameraGetBeginScript, 2, "camera_get_begin_script"},
        {F_CameraGetEndScript, 0, "camera_get_end_script"},
        {F_CameraGetViewX, 2, "camera_get_view_x"},     {F_CameraGetViewY, 0, "camera_get_view_y"},
        {F_CameraGetViewWidth, 2, "camera_get_view_width"},
        {F_CameraGetViewHeight, 2, "camera_get_view_height"},
        {F_CameraGetViewSpeedX, 2, "camera_get_view_speed_x"},
        {F_CameraGetViewSpeedY, 2, "camera_get_view_speed_y"},
        {F_CameraGetViewBorderX, 2, "camera_get_view_border_x"},
        {F_CameraGetViewBorderY, 2, "camera_get_view_border_y"},
        {F_CameraGetViewAngle, 2, "camera_get_view_angle"},
        {F_CameraSetView, 10, "camera_set_view"},
    };
    const int id = static_cast<int>(Num(Call(F_CameraCreate, {})));
    for (const Case& c : cases) {
        // All arguments are zero except the first, which is the real camera id, so only the count
        // is wrong. Each built-in must report the same "wrong number of arguments" message.
        std::vector<Val> args(static_cast<size_t>(c.argc), Val(0));
        if (c.argc > 0) args[0] = Val(id);
        EXPECT_EQ(testsupport::ErrorOf([&] { builtintest::CallArgs(c.f, args); }),
                  std::string(c.name) + "() - wrong number of arguments");
    }
    // The camera survives, so camera_destroy with two arguments removed nothing.
    EXPECT_NE(g_CM.GetCamera(id), nullptr);
}

TEST_F(CameraBuiltins, AMissingCameraAnswersMinusOneWithoutAnError)
{
    // An unknown id such as 12345 or -1, and an active or default camera with none set, all answer
    // -1. ErrorOf's "<no error>" shows that no error was raised.
    EXPECT_EQ(testsupport::ErrorOf([] {
                  EXPECT_EQ(Num(Call(F_CameraGetViewX, {12345})), -1);
                  EXPECT_EQ(Num(Call(F_CameraGetViewMat, {12345})), -1);
                  EXPECT_EQ(Num(Call(F_CameraSetViewPos, {12345, 1, 2})), -1);
                  EXPECT_EQ(Num(Call(F_CameraDestroy, {-1})), -1);
                  EXPECT_EQ(Num(Call(F_CameraGetActive, {})), -1);
                  EXPECT_EQ(Num(Call(F_CameraGetDefault, {})), -1);
              }),
              "<no error>");
}

TEST_F(CameraBuiltins, CreateViewFillsTheOptionalFieldsWithTheirDefaults)
{
    // With only x, y, width and height, the speeds are -1, the border is 0 and the target is -1,
    // and the camera is 2D.
    const int plain = static_cast<int>(Num(Call(F_CameraCreateView, {0, 0, 320, 240})));
    EXPECT_EQ(Num(Call(F_CameraGetViewSpeedX, {plain})), -1);
    EXPECT_EQ(Num(Call(F_CameraGetViewSpeedY, {plain})), -1);
    EXPECT_EQ(Num(Call(F_CameraGetViewBorderX, {plain})), 0);
    EXPECT_EQ(Num(Call(F_CameraGetViewTarget, {plain})), -1);
    EXPECT_EQ(Num(Call(F_CameraGetViewWidth, {plain})), 320);
    EXPECT_TRUE(g_CM.GetCamera(plain)->Is2D());

    // The arguments are x, y, w, h, angle, target, speed x and y, and border x and y. So 30 is the
    // angle, 3 the target, 6 speed y and 8 border y.
    const int full = static_cast<int>(Num(Call(F_CameraCreateView, {10, 20, 64, 48, 30, 3, 5, 6, 7, 8, 99})));
    EXPECT_NE(full, plain);
    EXPECT_EQ(Num(Call(F_CameraGetViewAngle, {full})), 30);
    EXPECT_EQ(Num(Call(F_CameraGetViewSpeedY, {full})), 6);
    EXPECT_EQ(Num(Call(F_CameraGetViewBorderY, {full})), 8);
    // An object index comes back as a reference, not as the number.
    const Val target = Call(F_CameraGetViewTarget, {full});
    EXPECT_EQ(target.Kind(), VALUE_REF);
    EXPECT_EQ(target.v.v32, 3);
}

TEST_F(CameraBuiltins, AMovedViewIsRebuiltBeforeItsMatrixIsRead)
{
    // Setting the position only marks the view as dirty.
    const int id = static_cast<int>(Num(Call(F_CameraCreateView, {0, 0, 200, 100})));
    Call(F_CameraSetViewPos, {id, 300, 400});
    EXPECT_TRUE(g_CM.GetCamera(id)->IsViewDirty());
    // Reading the matrix rebuilds the dirty view first. The view centre (300 + 200/2, 400 + 100/2)
    // = (400, 450) then lands on x = 0 and y = 0 in view space.
    Val view = Call(F_CameraGetViewMat, {id});
    const vxMatrix m = MatrixOf(view);
    // The view centre (400, 450) is the eye's axis.
    EXPECT_FLOAT_EQ(400 * m.m[0] + 450 * m.m[4] + m.m[12], 0);
    EXPECT_FLOAT_EQ(400 * m.m[1] + 450 * m.m[5] + m.m[13], 0);
    // The read cleared the dirty flag.
    EXPECT_FALSE(g_CM.GetCamera(id)->IsViewDirty());
    dstest::FreeArrays({&view});
}

TEST_F(CameraBuiltins, ASetViewMatrixSurvivesApplyUntilTheViewMovesAgain)
{
    const int id = static_cast<int>(Num(Call(F_CameraCreateView, {0, 0, 200, 100})));
    Call(F_CameraSetViewAngle, {id, 10});
    vxMatrix own;
    vxMatrix::SetZRotation(own, 33);
    own.m[12] = 5;
    Val array = MatrixArray(own);
    // A matrix set by script is kept byte for byte by camera_apply, even though an angle was set
    // earlier. camera_get_view_mat gives back the same 16 values.
    Call(F_CameraSetViewMat, {id, array});
    Call(F_CameraApply, {id});
    EXPECT_EQ(std::memcmp(g_CM.GetCamera(id)->GetViewMat().m, own.m, sizeof(vxMatrix)), 0);
    Val back = Call(F_CameraGetViewMat, {id});
    EXPECT_EQ(std::memcmp(MatrixOf(back).m, own.m, sizeof(vxMatrix)), 0);

    // Resizing marks the view for rebuilding, so the next apply replaces the script's matrix.
    Call(F_CameraSetViewSize, {id, 300, 300});
    Call(F_CameraApply, {id});
    EXPECT_NE(std::memcmp(g_CM.GetCamera(id)->GetViewMat().m, own.m, sizeof(vxMatrix)), 0);
    dstest::FreeArrays({&array, &back});
}

TEST_F(CameraBuiltins, MatrixArgumentsMustBeArraysOfSixteen)
{
    const int id = static_cast<int>(Num(Call(F_CameraCreate, {})));
    Val shortArray;
    CreateArray(&shortArray.v, 3, 1.0, 2.0, 3.0);
    const std::pair<Native, std::string> setters[] = {{F_CameraSetViewMat, "camera_set_view_mat"},
                                                      {F_CameraSetProjMat, "camera_set_proj_mat"}};
    for (const auto& [f, name] : setters) {
        // A plain number is refused as an invalid array, and a 3-entry array as the wrong size.
        // Both the view and the projection setters give these messages.
        EXPECT_EQ(testsupport::ErrorOf([&] { Call(f, {id, 7}); }),
                  name + "() - array invalid (has it been created properly?)");
        EXPECT_EQ(testsupport::ErrorOf([&] { Call(f, {id, shortArray}); }),
                  name + "() - must be 16 entries in array");
    }
    // Still 2D: the refused projection did not change the camera.
    EXPECT_TRUE(g_CM.GetCamera(id)->Is2D());
    dstest::FreeArrays({&shortArray});
}

TEST_F(CameraBuiltins, CopyTransformsNeedsTwoDifferentCameras)
{
    // Camera a gets x 5, border x 9 and target 100003.
    const int a = static_cast<int>(Num(Call(F_CameraCreateView, {5, 6, 70, 80, 0, 100003, 2, 2, 9, 9})));
    const int b = static_cast<int>(Num(Call(F_CameraCreate, {})));
    // The first argument is the destination and the second the source. An unknown id in either
    // place, or the same camera in both, is refused.
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_CameraCopyTransforms, {77, a}); }),
              "camera_copy_transforms() - camera to copy to doesn't exist");
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_CameraCopyTransforms, {b, 77}); }),
              "camera_copy_transforms() - camera to copy from doesn't exist");
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_CameraCopyTransforms, {a, a}); }),
              "camera_copy_transforms() - source and destination cameras are the same");
    // Position, border and the combined view-projection matrix are copied from a to b.
    Call(F_CameraCopyTransforms, {b, a});
    EXPECT_EQ(Num(Call(F_CameraGetViewX, {b})), 5);
    EXPECT_EQ(Num(Call(F_CameraGetViewBorderX, {b})), 9);
    EXPECT_EQ(Num(Call(F_CameraGetViewTarget, {b})), -1);  // the target stays
    EXPECT_EQ(std::memcmp(g_CM.GetCamera(b)->GetViewProjMat().m, g_CM.GetCamera(a)->GetViewProjMat().m,
                          sizeof(vxMatrix)),
              0);
}

TEST_F(CameraBuiltins, DestroyingTheActiveCameraLeavesNoneActiveAndTheDefaultFollowsItsCamera)
{
    const int a = static_cast<int>(Num(Call(F_CameraCreate, {})));
    // The active camera is set directly on the manager, since only its reading is tested through a
    // script call.
    g_CM.SetActiveCamera(a);
    EXPECT_EQ(Num(Call(F_CameraGetActive, {})), a);
    Call(F_CameraSetDefault, {a});
    EXPECT_EQ(Num(Call(F_CameraGetDefault, {})), a);
    Call(F_CameraSetDefault, {555});  // no such camera: unchanged
    EXPECT_EQ(Num(Call(F_CameraGetDefault, {})), a);
    // Destroying the camera that is both active and default resets both to -1.
    Call(F_CameraDestroy, {a});
    EXPECT_EQ(Num(Call(F_CameraGetActive, {})), -1);
    EXPECT_EQ(Num(Call(F_CameraGetDefault, {})), -1);
}

TEST_F(CameraBuiltins, ScriptSettersTakeNumbersAndGettersGiveThemBack)
{
    const int id = static_cast<int>(Num(Call(F_CameraCreate, {})));
    Call(F_CameraSetEndScript, {id, 12});
    // Scripts are stored and read back as numbers. A script never set reads -1, and a string is
    // refused as an invalid script reference.
    EXPECT_EQ(Num(Call(F_CameraGetEndScript, {id})), 12);
    EXPECT_EQ(Num(Call(F_CameraGetBeginScript, {id})), -1);
    EXPECT_EQ(testsupport::ErrorOf([&] { Call(F_CameraSetBeginScript, {id, "nope"}); }),
              "camera_set_begin_script :: invalid script reference");
}

TEST_F(CameraBuiltins, ViewBuiltInsGoThroughTheRoomsViewVariables)
{
    // The view built-ins need the built-in variables set up, which happens only once, when
    // builtin_numb is still 0.
    if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
    CRoom room;
    // The view built-ins read and write the views of Run_Room.
    Run_Room = &room;
    room.m_pViews[0]->xport = 17;
    room.m_pViews[3]->camera = 4;
    EXPECT_EQ(Num(Call(F_ViewGetXport, {9})), 17);  // outside 0..7: view 0
    EXPECT_EQ(Num(Call(F_ViewGetCamera, {3})), 4);
    // 99.6 is stored as 100, and 0.7 counts as visible.
    Call(F_ViewSetWport, {2, 99.6});
    EXPECT_EQ(room.m_pViews[2]->wport, 100);
    Call(F_ViewSetVisible, {1, 0.7});
    EXPECT_TRUE(room.m_pViews[1]->visible);
    // View -4 falls back to view 0, and 6.4 is stored as 6.
    Call(F_ViewSetCamera, {-4, 6.4});
    EXPECT_EQ(room.m_pViews[0]->camera, 6);
    Call(F_ViewSetSurfaceId, {5, 3});
    EXPECT_EQ(Num(Call(F_ViewGetSurfaceId, {5})), 3);
    // Run_Room is cleared before the stack room goes out of scope.
    Run_Room = nullptr;
    // No room: view_camera reads 0 and writes nothing.
    EXPECT_EQ(Num(Call(F_ViewGetCamera, {3})), 0);
    // With no room, the write has no effect and, since script errors throw, raises nothing.
    Call(F_ViewSetCamera, {3, 8});
}

}  // namespace
