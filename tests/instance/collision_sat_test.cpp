// Separating-axis tests of four-corner shapes: the instance's rotated rectangle, and the shape
// against another shape, a point, an ellipse and a segment. Touching counts as apart; the ellipse
// and segment tests use only the axes they are given, so a few answers differ from exact geometry.
#include <gtest/gtest.h>

#include <cmath>
#include "instance/collision_world.h"
#include "instance/sat.h"

namespace {

s_points Box(float l, float t, float r, float b)
{
    return s_points{{{l, t}, {r, t}, {r, b}, {l, b}}};
}

// The square (20, 20) +- 10 turned 45 degrees: corners on the axes through its centre.
s_points Diamond()
{
    return s_points{{{20, 10}, {30, 20}, {20, 30}, {10, 20}}};
}

TEST(SeparatingAxis, ShapesMeetOnlyWhenNoAxisSeparatesThem)
{
    struct Case {
        const char* what;
        s_points a, b;
        bool hit;
    } cases[] = {
        {"overlapping boxes", Box(0, 0, 10, 10), Box(5, 5, 15, 15), true},
        {"edges touch on x", Box(0, 0, 10, 10), Box(10, 0, 20, 10), false},
        {"edges touch on y", Box(0, 0, 10, 10), Box(0, 10, 10, 20), false},
        {"one inside the other", Box(0, 0, 10, 10), Box(2, 2, 3, 3), true},
        // The boxes around them overlap, but the diamond's edge x + y = 30 passes beyond (12, 12).
        {"box short of a turned edge", Diamond(), Box(0, 0, 12, 12), false},
        {"box across a turned edge", Diamond(), Box(0, 0, 16, 16), true},
        {"order does not matter", Box(0, 0, 12, 12), Diamond(), false},
    };
    for (const Case& c : cases) EXPECT_EQ(sa_checkCollision(&c.a, &c.b), c.hit) << c.what;
}

TEST(SeparatingAxis, APointOnAnEdgeIsOutside)
{
    struct Case {
        s_points shape;
        s_point p;
        bool inside;
    } cases[] = {
        {Box(0, 0, 10, 10), {5, 5}, true},
        {Box(0, 0, 10, 10), {10, 5}, false},
        {Box(0, 0, 10, 10), {0, 0}, false},
        {Box(0, 0, 10, 10), {5, 10.5f}, false},
        {Diamond(), {20, 20}, true},
        {Diamond(), {12, 12}, false},  // inside its box, outside the diamond
        {Diamond(), {15, 15}, false},  // on the edge x + y = 30
        {Diamond(), {15.5f, 15.5f}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sa_checkCollisionPoint(&c.shape, &c.p), c.inside) << c.p.x << ", " << c.p.y;
}

TEST(SeparatingAxis, TheEllipseTestScalesTheShapeAndUsesOnlyItsAxes)
{
    struct Case {
        s_point centre;
        float rx, ry;
        bool hit;
    } cases[] = {
        {{13, 5}, 3, 3, false},     // x projection [10, 16] only touches the box's [0, 10]
        {{12.9f, 5}, 3, 3, true},
        // Beyond the corner (10, 10) by 3.5 > 3, but no corner axis is tried: the box's axes overlap.
        {{12.5f, 12.5f}, 3, 3, true},
        {{25, 5}, 10, 5, false},    // x scaled by 0.5: box [0, 5], centre 12.5, radius 5
        {{19, 5}, 10, 5, true},
    };
    for (const Case& c : cases) {
        s_points box = Box(0, 0, 10, 10);
        EXPECT_EQ(sa_checkCollisionEllipse(&box, &c.centre, c.rx, c.ry), c.hit) << c.centre.x << ", " << c.centre.y;
        // The shape handed in keeps the scaled x coordinates.
        EXPECT_FLOAT_EQ(box.p[1].x, 10 * std::fabs(c.ry / c.rx));
    }
}

TEST(SeparatingAxis, SegmentsAreSeparatedAlsoByTheirOwnNormal)
{
    struct Case {
        const char* what;
        s_points shape;
        s_pointsLine seg;
        bool hit;
    } cases[] = {
        {"crosses the box", Box(0, 0, 10, 10), {-5, 5, 15, 5}, true},
        {"ends on the edge", Box(0, 0, 10, 10), {10, 5, 15, 5}, false},
        {"inside", Box(0, 0, 10, 10), {2, 2, 3, 3}, true},
        // Inside the diamond's box, short of its edge x + y = 30.
        {"short of the turned edge", Diamond(), {10, 12, 12, 10}, false},
        // Across both of the box's projections, yet on one side of the segment's own line.
        {"beside the segment's line", Box(0, 0, 10, 10), {8, 14, 14, 8}, false},
        {"through the diamond", Diamond(), {15, 15, 25, 25}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(sa_checkCollisionLine(&c.shape, &c.seg), c.hit) << c.what;
}

class InstanceCorners : public colltest::CollisionWorld {};

TEST_F(InstanceCorners, CornersComeFromTheCollisionSpriteScaleAndAngle)
{
    const int sprite = AddSprite(32, 32, SPRITE_COLLISION_ROTATED_RECT);
    const int offset = AddSprite(32, 32, SPRITE_COLLISION_ROTATED_RECT, {}, 1, 16, 8);
    colltest::ObjectRecord plain = colltest::Obj("plain");
    plain.sprite = sprite;
    LoadObjects({plain});
    CInstance* inst = Make(0, 0, 0);
    struct Case {
        const char* what;
        float x, y, xscale, yscale, angle;
        int mask;
        s_point corners[4];
    } cases[] = {
        {"placed as drawn", 0, 0, 1, 1, 0, -1, {{-0.5f, -0.5f}, {31.5f, -0.5f}, {31.5f, 31.5f}, {-0.5f, 31.5f}}},
        {"moved and scaled", 10, 20, 2, 0.5f, 0, -1, {{9.5f, 19.5f}, {73.5f, 19.5f}, {73.5f, 35.5f}, {9.5f, 35.5f}}},
        // A quarter turn counter-clockwise on screen: x along -y.
        {"turned", 0, 0, 1, 1, 90, -1, {{-0.5f, -0.5f}, {-0.5f, -32.5f}, {31.5f, -32.5f}, {31.5f, -0.5f}}},
        // The mask sprite, with its origin, is the shape.
        {"mask", 0, 0, 1, 1, 0, offset, {{-16.5f, -8.5f}, {15.5f, -8.5f}, {15.5f, 23.5f}, {-16.5f, 23.5f}}},
    };
    for (const Case& c : cases) {
        inst->i_x = c.x, inst->i_y = c.y, inst->i_imagescalex = c.xscale, inst->i_imagescaley = c.yscale;
        inst->i_imageangle = c.angle, inst->i_maskindex = c.mask;
        s_points got;
        getPoints(inst, &got);
        for (int k = 0; k < 4; ++k) {
            EXPECT_NEAR(got.p[k].x, c.corners[k].x, 1e-4) << c.what << " corner " << k;
            EXPECT_NEAR(got.p[k].y, c.corners[k].y, 1e-4) << c.what << " corner " << k;
        }
    }
}

}  // namespace
