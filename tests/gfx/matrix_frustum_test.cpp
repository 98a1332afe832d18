// Frustum planes from view-projection matrices and the sphere test that culls sprites.
#include <gtest/gtest.h>

#include <cmath>

#include "gfx/matrix.h"

namespace {

// The 2D view of a w x h room rectangle at (x, y) as the graphics layer builds it: eye far in front
// of the rectangle's centre, an orthographic projection with y down.
vxMatrix View2D(float x, float y, float w, float h, float angle = 0)
{
    const float cx = x + w / 2, cy = y + h / 2;
    const float up = -angle * 0.017453292f;
    vxMatrix view, projection, both;
    vxMatrix::LookAtLH(view, {cx, cy, -16000}, {cx, cy, 0}, {std::sin(up), std::cos(up), 0});
    vxMatrix::OrthoLH(projection, w, -h, 1, 32000);
    vxMatrix::Multiply(both, view, projection);
    return both;
}

float Distance(const float plane[4], float x, float y, float z)
{
    return plane[0] * x + plane[1] * y + plane[2] * z + plane[3];
}

TEST(Frustum, OrthographicPlanesAreTheViewEdgesAsSignedDistances)
{
    vxFrustum f;
    f.FromViewProjMat(View2D(0, 0, 100, 100));
    // Left, right, top and bottom in their order; the view's y points down the room.
    struct Edge {
        int plane;
        float a, b, d;
    };
    const Edge edges[] = {{0, 1, 0, 0}, {1, -1, 0, 100}, {2, 0, 1, 0}, {3, 0, -1, 100}};
    for (const Edge& e : edges) {
        EXPECT_NEAR(f.m_Planes[e.plane][0], e.a, 1e-5f) << e.plane;
        EXPECT_NEAR(f.m_Planes[e.plane][1], e.b, 1e-5f) << e.plane;
        EXPECT_NEAR(f.m_Planes[e.plane][2], 0.0f, 1e-5f) << e.plane;
        EXPECT_NEAR(f.m_Planes[e.plane][3], e.d, 1e-2f) << e.plane;
    }
    // Near and far: 1 and 32000 in front of the eye at z = -16000.
    EXPECT_NEAR(Distance(f.m_Planes[4], 50, 50, -15999), 0.0f, 0.05f);
    EXPECT_NEAR(Distance(f.m_Planes[5], 50, 50, 16000), 0.0f, 0.05f);
    EXPECT_GT(Distance(f.m_Planes[4], 50, 50, 0), 0.0f);
    EXPECT_GT(Distance(f.m_Planes[5], 50, 50, 0), 0.0f);
    // Unit normals: a point 7 units left of the view is 7 outside the left plane.
    EXPECT_NEAR(Distance(f.m_Planes[0], -7, 30, 0), -7.0f, 1e-3f);
}

TEST(Frustum, SpheresInsideOutsideAndStraddling)
{
    vxFrustum f;
    f.FromViewProjMat(View2D(0, 0, 100, 100));
    struct Case {
        float x, y, r;
        bool visible;
        const char* what;
    };
    const Case cases[] = {
        {50, 50, 1, true, "centre"},
        {-2, 50, 1, false, "2 left of the left edge"},
        {-0.5f, 50, 1, true, "0.5 left of the left edge"},
        {-1, 50, 1, true, "touching the left edge from outside"},
        {102, 50, 1, false, "beyond the right edge"},
        {50, -3, 2, false, "above the top"},
        {50, 103, 2, false, "below the bottom"},
        {150, 50, 60, true, "large sphere straddling the right edge"},
        {-30, -30, 40, true, "corner sphere overlapping both edges"},
        // 14.1 from the corner, yet within 12 of both planes: no single plane rejects it.
        {-10, -10, 12, true, "past the corner but near both planes"},
        {-30, -30, 10, false, "wholly outside the left plane"},
    };
    for (const Case& c : cases) EXPECT_EQ(f.IntersectsSphere({c.x, c.y, 0}, c.r), c.visible) << c.what;
    // Depth: behind the eye or past the far plane.
    EXPECT_FALSE(f.IntersectsSphere({50, 50, -16010}, 5));
    EXPECT_FALSE(f.IntersectsSphere({50, 50, 16010}, 5));
}

TEST(Frustum, TurnedViewCullsAlongItsOwnEdges)
{
    // A 100 x 40 view turned 90 degrees about its centre (50, 20) covers x 30..70, y -30..70.
    vxFrustum f;
    f.FromViewProjMat(View2D(0, 0, 100, 40, 90));
    EXPECT_TRUE(f.IntersectsSphere({50, -25, 0}, 1));
    EXPECT_TRUE(f.IntersectsSphere({50, 65, 0}, 1));
    EXPECT_FALSE(f.IntersectsSphere({5, 20, 0}, 1));
    EXPECT_FALSE(f.IntersectsSphere({95, 20, 0}, 1));
    EXPECT_FALSE(f.IntersectsSphere({50, -35, 0}, 1));
    EXPECT_TRUE(f.IntersectsSphere({28, 20, 0}, 3));
}

TEST(Frustum, PerspectiveViewWidensWithDistance)
{
    // Eye at z = -100 looking along +z, 90 degree field of view, square picture.
    vxMatrix view, projection, both;
    vxMatrix::LookAtLH(view, {0, 0, -100}, {0, 0, 0}, {0, 1, 0});
    vxMatrix::PerspectiveFovLH(projection, 1.5707964f, 1, 1, 1000);
    vxMatrix::Multiply(both, view, projection);
    vxFrustum f;
    f.FromViewProjMat(both);
    // At z = 0 the picture spans x -100..100; at z = 100 it spans -200..200.
    EXPECT_TRUE(f.IntersectsSphere({95, 0, 0}, 1));
    EXPECT_FALSE(f.IntersectsSphere({110, 0, 0}, 1));
    EXPECT_TRUE(f.IntersectsSphere({190, 0, 100}, 1));
    EXPECT_FALSE(f.IntersectsSphere({0, 0, -102}, 1));
    EXPECT_FALSE(f.IntersectsSphere({0, 0, 1000}, 1));
    // A sphere of radius r at distance d from a 45-degree plane overlaps it when d < r.
    const float d = 110.0f / std::sqrt(2.0f) - 100.0f / std::sqrt(2.0f);
    EXPECT_TRUE(f.IntersectsSphere({110, 0, 0}, d + 0.01f));
    EXPECT_FALSE(f.IntersectsSphere({110, 0, 0}, d - 0.01f));
}

TEST(Frustum, DegenerateMatrixNeverRejects)
{
    vxMatrix zero;
    for (float& e : zero.m) e = 0;
    vxFrustum f;
    f.FromViewProjMat(zero);
    for (const float* plane : f.m_Planes)
        for (int k = 0; k < 4; ++k) EXPECT_FALSE(std::isnan(plane[k]) || std::isinf(plane[k]));
    EXPECT_TRUE(f.IntersectsSphere({1e6f, -1e6f, 3}, 0));
}

}  // namespace
