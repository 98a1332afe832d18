// The point and rectangle tests against rectangles, triangles and circles: 1 or 0 for points;
// 0 apart, 1 wholly inside, 2 meeting otherwise for rectangles. Edges are where the answers part.
#include <gtest/gtest.h>

#include <vector>
#include "builtin/builtin_call.h"
#include "builtin/collision_builtins.h"

namespace {

using builtintest::CallArgs;
using dstest::Native;
using dstest::Val;

// Results depend on the order of arguments. Point-in-rectangle takes the corners as given, so with
// (10,10,0,0) the point 5,5 is outside. Rectangle-in-rectangle accepts source corners in any
// order. The tested triangle keeps points on edges V1-V2 and V1-V3 but not on V2-V3, and a
// triangle with no area holds nothing.
TEST(GeometryBuiltins, PointsAndRectanglesAgainstShapes)
{
    // Expected values separate the edge cases. A destination inside the source gives 2, not 1, and
    // rectangles sharing an edge or corner give 2. A triangle meeting the rectangle at a single
    // point gives 0.
    struct Case {
        const char* what;
        Native f;
        std::vector<Val> args;
        double expected;
    } cases[] = {
        {"point in rectangle", F_Point_In_Rectangle, {5, 5, 0, 0, 10, 10}, 1},
        {"point on the rectangle's edge", F_Point_In_Rectangle, {10, 0, 0, 0, 10, 10}, 1},
        {"corners are not reordered", F_Point_In_Rectangle, {5, 5, 10, 10, 0, 0}, 0},
        {"point beside the rectangle", F_Point_In_Rectangle, {10.001, 5, 0, 0, 10, 10}, 0},
        {"point in triangle", F_Point_In_Triangle, {2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"point on edge V1-V2", F_Point_In_Triangle, {5, 0, 0, 0, 10, 0, 0, 10}, 1},
        {"point on edge V1-V3", F_Point_In_Triangle, {0, 5, 0, 0, 10, 0, 0, 10}, 1},
        {"point on edge V2-V3", F_Point_In_Triangle, {5, 5, 0, 0, 10, 0, 0, 10}, 0},
        {"point outside the triangle", F_Point_In_Triangle, {6, 6, 0, 0, 10, 0, 0, 10}, 0},
        {"triangle without area", F_Point_In_Triangle, {1, 1, 0, 0, 2, 2, 4, 4}, 0},
        {"point on the circle", F_Point_In_Circle, {3, 4, 0, 0, 5}, 1},
        {"point outside the circle", F_Point_In_Circle, {3, 4.01, 0, 0, 5}, 0},
        {"rectangle inside rectangle", F_Rectangle_In_Rectangle, {2, 2, 8, 8, 0, 0, 10, 10}, 1},
        {"source corners in any order", F_Rectangle_In_Rectangle, {8, 8, 2, 2, 10, 10, 0, 0}, 1},
        {"rectangles share an edge", F_Rectangle_In_Rectangle, {10, 0, 20, 10, 0, 0, 10, 10}, 2},
        {"rectangles share a corner", F_Rectangle_In_Rectangle, {10, 10, 20, 20, 0, 0, 10, 10}, 2},
        {"destination inside source", F_Rectangle_In_Rectangle, {0, 0, 10, 10, 2, 2, 8, 8}, 2},
        {"a cross, no corner inside", F_Rectangle_In_Rectangle, {4, -5, 6, 15, 0, 0, 10, 10}, 2},
        {"rectangles apart", F_Rectangle_In_Rectangle, {11, 0, 20, 10, 0, 0, 10, 10}, 0},
        {"rectangle inside triangle", F_Rectangle_In_Triangle, {1, 1, 2, 2, 0, 0, 10, 0, 0, 10}, 1},
        {"rectangle across a triangle edge", F_Rectangle_In_Triangle, {4, 4, 8, 8, 0, 0, 10, 0, 0, 10}, 2},
        {"triangle inside rectangle", F_Rectangle_In_Triangle, {-10, -10, 20, 20, 0, 0, 10, 0, 0, 10}, 2},
        {"triangle meets the rectangle in one point", F_Rectangle_In_Triangle, {0, 0, 10, 10, 5, 10, 0, 20, 10, 20}, 0},
        {"triangle apart", F_Rectangle_In_Triangle, {20, 20, 30, 30, 0, 0, 10, 0, 0, 10}, 0},
        {"rectangle inside circle", F_Rectangle_In_Circle, {-1, -1, 1, 1, 0, 0, 5}, 1},
        {"rectangle holds the circle", F_Rectangle_In_Circle, {-10, -10, 10, 10, 0, 0, 5}, 2},
        {"rectangle touches the circle", F_Rectangle_In_Circle, {5, -1, 8, 1, 0, 0, 5}, 2},
        {"rectangle beyond the circle", F_Rectangle_In_Circle, {4, 4, 8, 8, 0, 0, 5}, 0},
    };
    // Each case runs the built-in with its arguments and compares the number exactly, so edges
    // must answer the same way every time.
    for (const Case& c : cases) {
        const Val r = CallArgs(c.f, c.args);
        // Even the 0/1 point tests must answer with a real, not a bool.
        EXPECT_EQ(r.Kind(), static_cast<uint32_t>(VALUE_REAL)) << c.what;
        EXPECT_EQ(r.v.val, c.expected) << c.what;
    }
}

}  // namespace
