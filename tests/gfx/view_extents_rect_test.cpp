// The visible room rectangle from view rectangles and from camera matrices, the extents carried
// into the world matrix's space, and the GUI area.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gfx/matrix.h"
#include "gfx/view_extents.h"
#include "gfx/viewport.h"
#include "platform/display.h"
#include "support/gl_context.h"

namespace {

// Saves what these tests change and puts it back.
class ViewExtents : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedExtents_ = g_roomExtents;
        savedHooks_ = g_ViewExtentsHooks;
        savedWorld_ = m_CurrentMatrix[eMatrix_World];
        savedView_ = m_CurrentMatrix[eMatrix_View];
        g_ViewExtentsHooks = {};
    }
    void TearDown() override
    {
        g_roomExtents = savedExtents_;
        g_ViewExtentsHooks = savedHooks_;
        m_CurrentMatrix[eMatrix_World] = savedWorld_;
        m_CurrentMatrix[eMatrix_View] = savedView_;
        g_transRoomExtentsDirty = true;
    }

private:
    RoomExtents savedExtents_{};
    ViewExtentsHooks savedHooks_{};
    vxMatrix savedWorld_{}, savedView_{};
};

void ExpectExtents(const RoomExtents& got, const RoomExtents& want, float tolerance, const char* what)
{
    EXPECT_NEAR(got.left, want.left, tolerance) << what;
    EXPECT_NEAR(got.top, want.top, tolerance) << what;
    EXPECT_NEAR(got.right, want.right, tolerance) << what;
    EXPECT_NEAR(got.bottom, want.bottom, tolerance) << what;
}

void ExpectViewArea(float x, float y, float w, float h, float angle, float tolerance)
{
    EXPECT_NEAR(g_ViewAreaX, x, tolerance);
    EXPECT_NEAR(g_ViewAreaY, y, tolerance);
    EXPECT_NEAR(g_ViewAreaW, w, tolerance);
    EXPECT_NEAR(g_ViewAreaH, h, tolerance);
    EXPECT_NEAR(g_ViewAreaA, angle, tolerance);
}

// A 2D camera over (x, y, w, h) turned by angle degrees: look-at from far in front of the centre
// with the up vector turned by -angle, and an orthographic projection of the rectangle's size.
void Camera2D(float x, float y, float w, float h, float angle, vxMatrix& view, vxMatrix& projection)
{
    const float cx = x + w / 2, cy = y + h / 2, up = -angle * 0.017453292f;
    vxMatrix::LookAtLH(view, {cx, cy, -16000}, {cx, cy, 0}, {std::sin(up), std::cos(up), 0});
    vxMatrix::OrthoLH(projection, w, h, 0, 32000);
}

TEST_F(ViewExtents, ViewRectangleWithAndWithoutTurning)
{
    struct Case {
        float x, y, w, h, angle;
        RoomExtents want;
    };
    const float half = 100 * std::sqrt(2.0f) / 2;
    const Case cases[] = {
        {100, 50, 320, 240, 0, {99.001f, 49.001f, 420.999f, 290.999f}},
        {0, 0, 100, 50, 90, {25, -25, 75, 75}},
        {0, 0, 100, 50, -90, {25, -25, 75, 75}},
        {0, 0, 100, 100, 45, {50 - half, 50 - half, 50 + half, 50 + half}},
        // Below the turning threshold the margin applies and the box is not turned.
        {0, 0, 100, 50, 0.0009f, {-0.999f, -0.999f, 100.999f, 50.999f}},
        // Just above it: the turned box without the margin.
        {0, 0, 100, 50, 0.002f, {0, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        SetViewExtents(c.x, c.y, c.w, c.h, c.angle);
        ExpectExtents(g_roomExtents, c.want, 2e-3f, "view rectangle");
    }
}

TEST_F(ViewExtents, TwoDimensionalCameraGivesBackItsRectangle)
{
    vxMatrix view, projection;
    Camera2D(100, 50, 320, 240, 0, view, projection);
    UpdateViewExtents(view, projection, nullptr, nullptr);
    ExpectViewArea(100, 50, 320, 240, 0, 1e-2f);
    ExpectExtents(g_roomExtents, {99.001f, 49.001f, 420.999f, 290.999f}, 1e-2f, "unturned camera");

    // Turned by 30 degrees the angle comes back measured the other way round; the size stays.
    Camera2D(100, 50, 320, 240, 30, view, projection);
    UpdateViewExtents(view, projection, nullptr, nullptr);
    ExpectViewArea(100, 50, 320, 240, 330, 1e-2f);
    const float s = 0.5f, c = std::sqrt(3.0f) / 2;
    const float bw = s * 240 + c * 320, bh = c * 240 + s * 320;
    ExpectExtents(g_roomExtents, {260 - bw / 2, 170 - bh / 2, 260 + bw / 2, 170 + bh / 2}, 1e-2f, "turned camera");

    // Every quarter turn, through the inverses the caller already has.
    for (float angle : {90.0f, 180.0f, 270.0f}) {
        Camera2D(-40, 10, 64, 32, angle, view, projection);
        vxMatrix inverseView = view, inverseViewProj;
        ASSERT_TRUE(inverseView.Invert());
        vxMatrix::Multiply(inverseViewProj, view, projection);
        ASSERT_TRUE(inverseViewProj.Invert());
        UpdateViewExtents(view, projection, &inverseView, &inverseViewProj);
        ExpectViewArea(-40, 10, 64, 32, 360 - angle, 1e-2f);
    }
}

TEST_F(ViewExtents, PassedInversesAreUsedAsGiven)
{
    vxMatrix view, projection;
    Camera2D(0, 0, 100, 100, 0, view, projection);
    // An inverse view whose eye is elsewhere moves the area; the projection's inverse sizes it.
    vxMatrix inverseView;
    inverseView.SetIdentity();
    inverseView.m[12] = 500;
    inverseView.m[13] = -300;
    UpdateViewExtents(view, projection, &inverseView, nullptr);
    ExpectViewArea(450, -350, 100, 100, 0, 1e-2f);

    // A collapsed picture has no direction: angle 0 and no NaN.
    vxMatrix zero;
    for (float& e : zero.m) e = 0;
    UpdateViewExtents(view, projection, nullptr, &zero);
    ExpectViewArea(50, 50, 0, 0, 0, 1e-3f);
    EXPECT_FALSE(std::isnan(g_roomExtents.left));
}

TEST_F(ViewExtents, PerspectiveCoversTheWholeRoom)
{
    vxMatrix view, projection;
    vxMatrix::LookAtLH(view, {160, 120, -320}, {160, 120, 0}, {0, 1, 0});
    vxMatrix::PerspectiveLH(projection, 1, -0.75f, 1, 32000);

    // No room yet: a 1 x 1 room.
    UpdateViewExtents(view, projection, nullptr, nullptr);
    ExpectViewArea(0, 0, 1, 1, 0, 0);
    ExpectExtents(g_roomExtents, {-0.999f, -0.999f, 1.999f, 1.999f}, 1e-5f, "no room");

    g_ViewExtentsHooks.currentRoomSize = [](int& w, int& h) {
        w = 640;
        h = 480;
        return true;
    };
    UpdateViewExtents(view, projection, nullptr, nullptr);
    ExpectViewArea(0, 0, 640, 480, 0, 0);
    ExpectExtents(g_roomExtents, {-0.999f, -0.999f, 640.999f, 480.999f}, 1e-4f, "room");

    // A NaN where the perspective divide goes counts as perspective too.
    vxMatrix odd = projection;
    odd.m[11] = std::numeric_limits<float>::quiet_NaN();
    SetViewExtents(5, 5, 5, 5, 0);
    UpdateViewExtents(view, odd, nullptr, nullptr);
    ExpectExtents(g_roomExtents, {-0.999f, -0.999f, 640.999f, 480.999f}, 1e-4f, "NaN");

    g_ViewExtentsHooks.currentRoomSize = [](int&, int&) { return false; };
    UpdateViewExtents(view, projection, nullptr, nullptr);
    ExpectViewArea(0, 0, 1, 1, 0, 0);
}

vxMatrix World(float scale, float degrees, float tx, float ty)
{
    vxMatrix s, r, sr;
    s.SetIdentity();
    s.m[0] = s.m[5] = scale;
    vxMatrix::SetZRotation(r, degrees);
    vxMatrix::Multiply(sr, s, r);
    sr.m[12] = tx;
    sr.m[13] = ty;
    return sr;
}

TEST_F(ViewExtents, ExtentsCarriedIntoTheWorldMatrixSpace)
{
    struct Case {
        vxMatrix world;
        RoomExtents want;
        const char* what;
    };
    const Case cases[] = {
        // x' = (x - 10) / 2, y' = (y - 21) / 2, truncated toward zero: -5.5 -> -5, 44.5 -> 44.
        {World(2, 0, 10, 21), {-5, -10, 45, 14}, "scaled and moved"},
        // The inverse of this quarter turn maps (x, y) to (-y, x).
        {World(1, 90, 0, 0), {-50, 0, 0, 100}, "turned"},
        // A singular world is used as it stands.
        {World(0, 0, 3, 4), {3, 4, 3, 4}, "singular"},
    };
    for (const Case& c : cases) {
        g_roomExtents = {0, 0, 100, 50};
        m_CurrentMatrix[eMatrix_World] = c.world;
        DirtyRoomExtents();
        UpdateTransRoomExtents();
        EXPECT_FALSE(g_transRoomExtentsDirty);
        ExpectExtents(g_transRoomExtents, c.want, 0, c.what);
    }
    // Not dirty: nothing is recomputed.
    m_CurrentMatrix[eMatrix_World].SetIdentity();
    UpdateTransRoomExtents();
    ExpectExtents(g_transRoomExtents, {3, 4, 3, 4}, 0, "clean");
}

TEST_F(ViewExtents, GuiAreaCoversTheDrawable)
{
    VX_REQUIRE_GL();
    ASSERT_EQ(g_DeviceWidth, 64);
    ASSERT_EQ(g_DeviceHeight, 64);
    // Without the runner's GUI transform nothing changes.
    g_roomExtents = {1, 2, 3, 4};
    Calc_GUI_Scale();
    ExpectExtents(g_roomExtents, {1, 2, 3, 4}, 0, "no transform");

    struct Transform {
        float sx, sy, ox, oy;
    };
    static Transform t;
    g_ViewExtentsHooks.calcGUITransformMat = [](vxMatrix& view, vxMatrix& toGui, float& sx, float& sy, float& ox,
                                               float& oy) {
        view.SetIdentity();
        view.m[12] = 7;
        toGui.SetIdentity();
        sx = t.sx, sy = t.sy, ox = t.ox, oy = t.oy;
    };
    struct Case {
        Transform t;
        RoomExtents want;
    };
    const Case cases[] = {
        // left floor(-37 / 3), top floor(-30.5 / 0.5), right ceil(27 / 3), bottom ceil(33.5 / 0.5).
        {{3, 0.5f, 5, -1.5f}, {-13, -61, 9, 67}},
        {{1, 1, 0, 0}, {-32, -32, 32, 32}},
        // A zero scale gives the widest whole-number rectangle rather than an undefined conversion.
        {{0, 1, 0, 0}, {static_cast<float>(INT32_MIN), -32, static_cast<float>(INT32_MAX), 32}},
    };
    for (const Case& c : cases) {
        t = c.t;
        g_transRoomExtentsDirty = false;
        Calc_GUI_Scale();
        ExpectExtents(g_roomExtents, c.want, 0, "GUI");
        EXPECT_TRUE(g_transRoomExtentsDirty);
    }
    float view[16];
    Graphics::GetMatrix(eMatrix_View, view);
    EXPECT_EQ(view[12], 7.0f);
    vxMatrix identity;
    identity.SetIdentity();
    Graphics::SetMatrix(eMatrix_View, identity.m);
}

}  // namespace
