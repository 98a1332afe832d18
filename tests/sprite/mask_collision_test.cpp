// Precise collision of placed sprites: two masks against each other (moved, scaled, mirrored,
// rotated), the compatibility test's whole-pixel rounding, and a sprite against a point, a
// rectangle, an ellipse and a line. Every expected answer is worked out in the comments.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "platform/memory_manager.h"
#include "sprite/sprite.h"
#include "sprite/sprite_mask.h"

namespace {

// A 4 x 4 one-frame sprite whose runtime mask is the rows ('#' solid); no rows: no mask.
void Shape(CSprite& s, const std::vector<std::string>& rows)
{
    s.m_width = s.m_height = 4, s.m_numb = 1, s.m_colcheck = SPRITE_COLLISION_PRECISE;
    s.m_bbox[0] = s.m_bbox[1] = 0, s.m_bbox[2] = s.m_bbox[3] = 3;
    if (rows.empty()) return;
    s.m_pMasks = static_cast<CMask*>(MemoryManager::Alloc(sizeof(CMask), __FILE__, __LINE__, true));
    s.m_pMasks[0].m_size = 4;
    s.m_pMasks[0].m_pMaskData = static_cast<uint8_t*>(MemoryManager::Alloc(4, __FILE__, __LINE__, true));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            if (rows[static_cast<size_t>(y)][static_cast<size_t>(x)] == '#')
                CSprite::SetColMaskBit(x, y, 1, s.m_pMasks[0].m_pMaskData, 4);
    s.m_numMasks = 1;
    s.m_runtimeMasksBuilt = true;
}

class PreciseCollision : public ::testing::Test {
protected:
    void SetUp() override
    {
        Shape(right, {"...#", "...#", "...#", "...#"});
        Shape(left, {"#...", "#...", "#...", "#..."});
        Shape(solid, {});
    }
    CSprite right, left, solid;
};

struct Placement {
    float x, y, xscale, yscale, angle;
    float box[4];  // the instance box in the room
};

TEST_F(PreciseCollision, TwoMasksMeetOnlyWhereBothAreSolid)
{
    // `right` is solid in its last column, `left` in its first.
    struct Case {
        const char* what;
        Placement a;  // of `right`
        Placement b;  // of `left`
        bool hit;
    } cases[] = {
        // Boxes overlap in room column 3 only: right's column 3 meets left's column 0.
        {"one shared column, both solid", {0, 0, 1, 1, 0, {0, 0, 4, 4}}, {3, 0, 1, 1, 0, {3, 0, 7, 4}}, true},
        // Shared columns 3 and 4: right's columns 2 (clear) and 3 against left's 0 and 1 (clear).
        {"solid columns miss", {1, 0, 1, 1, 0, {1, 0, 5, 4}}, {3, 0, 1, 1, 0, {3, 0, 7, 4}}, false},
        // Doubled, right's column 3 covers room 6..8; left at 7 is solid in 7..8.
        {"doubled reaches", {0, 0, 2, 1, 0, {0, 0, 8, 4}}, {7, 0, 1, 1, 0, {7, 0, 11, 4}}, true},
        {"boxes only touch", {0, 0, 2, 1, 0, {0, 0, 8, 4}}, {8, 0, 1, 1, 0, {8, 0, 12, 4}}, false},
        // Mirrored about x = 4, right's column 3 lies on room 0..1; left at 0 is solid there.
        {"mirrored meets", {4, 0, -1, 1, 0, {0, 0, 4, 4}}, {0, 0, 1, 1, 0, {0, 0, 4, 4}}, true},
        {"mirrored misses", {4, 0, -1, 1, 0, {0, 0, 4, 4}}, {-3, 0, 1, 1, 0, {-3, 0, 1, 4}}, false},
        // Turned 90 degrees (counter-clockwise on screen), right's column 3 becomes room row -4..-3
        // across x 0..4; left at (0, -4) is solid on x 0..1, rows -4..0.
        {"turned meets", {0, 0, 1, 1, 90, {0, -4, 4, 0}}, {0, -4, 1, 1, 0, {0, -4, 4, 0}}, true},
        {"turned misses", {0, 0, 1, 1, 90, {0, -4, 4, 0}}, {0, -3, 1, 1, 0, {0, -3, 4, 1}}, false},
        // Turned and stretched along its own x: column 3 becomes rows -8..-6.
        {"turned and scaled meets", {0, 0, 2, 1, 90, {0, -8, 4, 0}}, {0, -7, 1, 1, 0, {0, -7, 4, -3}}, true},
        {"turned and scaled misses", {0, 0, 2, 1, 90, {0, -8, 4, 0}}, {0, -6, 1, 1, 0, {0, -6, 4, -2}}, false},
        // Both turned by 180 about their positions: right's column 3 is room -4..-3, left's column 0
        // at x = -3 is room -4..-3 as well.
        {"both turned", {0, 0, 1, 1, 180, {-4, -4, 0, 0}}, {-3, 0, 1, 1, 180, {-7, -4, -3, 0}}, true},
        {"zero scale", {0, 0, 0, 1, 0, {0, 0, 4, 4}}, {3, 0, 1, 1, 0, {3, 0, 7, 4}}, false},
    };
    for (const Case& c : cases) {
        const Placement& a = c.a;
        const Placement& b = c.b;
        EXPECT_EQ(right.PreciseCollision(0, a.box, a.x, a.y, a.xscale, a.yscale, a.angle, &left, 0, b.box, b.x, b.y,
                                         b.xscale, b.yscale, b.angle),
                  c.hit)
            << c.what;
        // The test is symmetric.
        EXPECT_EQ(left.PreciseCollision(0, b.box, b.x, b.y, b.xscale, b.yscale, b.angle, &right, 0, a.box, a.x, a.y,
                                        a.xscale, a.yscale, a.angle),
                  c.hit)
            << c.what << " (swapped)";
    }
    const float box[4] = {0, 0, 4, 4};
    EXPECT_FALSE(right.PreciseCollision(0, box, 0, 0, 1, 1, 0, nullptr, 0, box, 0, 0, 1, 1, 0));
    // Without masks the overlapping columns are solid; with one mask only its bits decide.
    CSprite plain;
    Shape(plain, {});
    EXPECT_TRUE(solid.PreciseCollision(0, box, 0, 0, 1, 1, 0, &plain, 0, box, 0, 0, 1, 1, 0));
    const float leftHalf[4] = {0, 0, 2, 4};
    EXPECT_FALSE(right.PreciseCollision(0, box, 0, 0, 1, 1, 0, &solid, 0, leftHalf, 0, 0, 1, 1, 0));
    EXPECT_TRUE(left.PreciseCollision(0, box, 0, 0, 1, 1, 0, &solid, 0, leftHalf, 0, 0, 1, 1, 0));
}

TEST_F(PreciseCollision, FarFromTheOriginMasksStillDecide)
{
    // Past 2^24 a float pixel step no longer advances and a float sample loses its pixel centre;
    // the same layouts must answer alike at the origin and twenty million pixels either side.
    // Offsets stay even: float positions out there are.
    struct Case {
        const char* what;
        Placement a;  // of `right`, x and box relative to the base
        Placement b;  // of `left`
        bool hit;
    } cases[] = {
        // Doubled, left's solid column 0 covers 2..4, right's column 3 lies on 3..4.
        {"doubled left meets", {0, 0, 1, 1, 0, {0, 0, 4, 4}}, {2, 0, 2, 1, 0, {2, 0, 10, 4}}, true},
        {"doubled reaches", {0, 0, 2, 1, 0, {0, 0, 8, 4}}, {6, 0, 1, 1, 0, {6, 0, 10, 4}}, true},
        {"solid columns miss", {0, 0, 1, 1, 0, {0, 0, 4, 4}}, {2, 0, 1, 1, 0, {2, 0, 6, 4}}, false},
        {"mirrored meets", {4, 0, -1, 1, 0, {0, 0, 4, 4}}, {0, 0, 1, 1, 0, {0, 0, 4, 4}}, true},
        {"turned meets", {0, 0, 1, 1, 90, {0, -4, 4, 0}}, {0, -4, 1, 1, 0, {0, -4, 4, 0}}, true},
        {"turned misses", {0, 0, 1, 1, 90, {0, -4, 4, 0}}, {0, -2, 1, 1, 0, {0, -2, 4, 2}}, false},
    };
    for (float base : {0.0f, 20000000.0f, -20000000.0f})
        for (const Case& c : cases) {
            Placement a = c.a, b = c.b;
            for (Placement* p : {&a, &b}) {
                p->x += base;
                p->box[0] += base, p->box[2] += base;
            }
            EXPECT_EQ(right.PreciseCollision(0, a.box, a.x, a.y, a.xscale, a.yscale, a.angle, &left, 0, b.box, b.x,
                                             b.y, b.xscale, b.yscale, b.angle),
                      c.hit)
                << c.what << " at " << base;
        }
}

TEST_F(PreciseCollision, DamagedBoundingBoxesStillAnswer)
{
    // Boxes of absurd size (a damaged sprite, or an instance box from one) are narrowed to where a
    // mask can be solid, so the test answers after a few samples instead of stalling.
    const float huge = 1e30f;
    const float everywhere[4] = {-huge, -huge, huge, huge};
    for (CSprite* s : {&right, &left}) s->m_bbox[2] = s->m_bbox[3] = huge;
    EXPECT_TRUE(right.PreciseCollision(0, everywhere, 0, 0, 1, 1, 0, &left, 0, everywhere, 3, 0, 1, 1, 0));
    EXPECT_FALSE(right.PreciseCollision(0, everywhere, 0, 0, 1, 1, 0, &left, 0, everywhere, 2, 0, 1, 1, 0));
    EXPECT_FALSE(right.PreciseCollision(0, everywhere, 0, 0, 1, 1, 30, &left, 0, everywhere, 20, 0, 1, 1, 0));
    // The compatibility test (plain, and scaled) and the shape tests are bounded by the image too.
    EXPECT_TRUE(right.OrigPreciseCollision(0, everywhere, 0, 0, 1, 1, 0, &left, 0, everywhere, 3, 0, 1, 1, 0));
    EXPECT_FALSE(right.OrigPreciseCollision(0, everywhere, 0, 0, 1, 1, 0, &left, 0, everywhere, 2, 0, 1, 1, 0));
    EXPECT_TRUE(right.OrigPreciseCollision(0, everywhere, 0, 0, 2, 1, 0, &left, 0, everywhere, 7, 0, 1, 1, 0));
    EXPECT_FALSE(right.OrigPreciseCollision(0, everywhere, 0, 0, 2, 1, 0, &left, 0, everywhere, 8, 0, 1, 1, 0));
    const float column3[4] = {3, -huge, 3, huge}, column2[4] = {2, -huge, 2, huge};
    EXPECT_TRUE(right.PreciseCollisionRectangle(0, everywhere, 0, 0, 1, 1, 0, column3));
    EXPECT_FALSE(right.PreciseCollisionRectangle(0, everywhere, 0, 0, 1, 1, 0, column2));
    // Stretched by 1.5, column 3 lies on room 4.5..6; room column 2 reads the clear column 1.
    EXPECT_TRUE(right.PreciseCollisionRectangle(0, everywhere, 0, 0, 1.5f, 1, 0, everywhere));
    EXPECT_FALSE(right.PreciseCollisionRectangle(0, everywhere, 0, 0, 1.5f, 1, 0, column2));
    EXPECT_TRUE(right.PreciseCollisionEllipse(0, everywhere, 0, 0, 1, 1, 0, everywhere));
    // A masked sprite checked by its box is still bounded by its mask; a solid one by the other.
    right.m_colcheck = SPRITE_COLLISION_BOX;
    EXPECT_TRUE(right.PreciseCollision(0, everywhere, 0, 0, 1, 1, 0, &left, 0, everywhere, 3, 0, 1, 1, 0));
    EXPECT_FALSE(right.PreciseCollision(0, everywhere, 0, 0, 1, 1, 0, &left, 0, everywhere, 2, 0, 1, 1, 0));
    solid.m_bbox[2] = solid.m_bbox[3] = huge;
    solid.m_colcheck = SPRITE_COLLISION_BOX;
    EXPECT_TRUE(solid.PreciseCollision(0, everywhere, -5e8f, -5e8f, 1, 1, 0, &left, 0, everywhere, 0, 0, 1, 1, 0));
    EXPECT_FALSE(solid.PreciseCollision(0, everywhere, 5e8f, 0, 1, 1, 0, &left, 0, everywhere, 0, 0, 1, 1, 0));
}

TEST_F(PreciseCollision, CompatibilityTestRoundsPositionsToEven)
{
    // right's solid column lands on round(x) + 3, left's on round(x).
    struct Case {
        float xRight, xLeft;
        bool hit;
    } cases[] = {
        {10.5f, 13.4f, true},   // 10 + 3 = 13 meets 13
        {10.5f, 13.5f, false},  // 13.5 rounds to 14
        {11.5f, 14.6f, true},   // 11.5 rounds to 12: 15 meets 15
        {9.5f, 13.5f, false},   // 10 + 3 = 13 against 14
    };
    const float box[4] = {0, 0, 30, 3};
    for (const Case& c : cases)
        EXPECT_EQ(right.OrigPreciseCollision(0, box, c.xRight, 0, 1, 1, 0, &left, 0, box, c.xLeft, 0, 1, 1, 0), c.hit)
            << c.xRight << " against " << c.xLeft;
    // Scaled by 2: right covers room 6..7 with its column 3.
    EXPECT_TRUE(right.OrigPreciseCollision(0, box, 0, 0, 2, 1, 0, &left, 0, box, 7, 0, 1, 1, 0));
    EXPECT_FALSE(right.OrigPreciseCollision(0, box, 0, 0, 2, 1, 0, &left, 0, box, 8, 0, 1, 1, 0));
    EXPECT_FALSE(right.OrigPreciseCollision(0, box, 0, 0, 0, 1, 0, &left, 0, box, 3, 0, 1, 1, 0));
}

TEST_F(PreciseCollision, ShapesAgainstOneSprite)
{
    const float box[4] = {5, 0, 9, 4};
    // A point at the position with origin (0, 0) reads pixel (0, 0).
    EXPECT_TRUE(left.PreciseCollisionPoint(0, box, 5, 0, 1, 1, 0, 5, 0));
    EXPECT_FALSE(right.PreciseCollisionPoint(0, box, 5, 0, 1, 1, 0, 5, 0));
    EXPECT_TRUE(right.PreciseCollisionPoint(0, box, 5, 0, 1, 1, 0, 8, 3));
    EXPECT_FALSE(right.PreciseCollisionPoint(0, box, 5, 0, 1, 1, 0, 9, 3));  // past the image
    // Turned 90 degrees, right's column 3 lies on room row -4 (pixel centre -3.5).
    EXPECT_TRUE(right.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 90, 2, -4));
    EXPECT_FALSE(right.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 90, 2, -3));

    // Rectangles: columns -2 and -1 of `left` at x = 5 are outside it, column 0 is solid; scaled
    // by 1.5 the samples 3 and 4 map to column floor(-1) and floor(-1/3), both outside.
    const float wide[4] = {0, 0, 9, 4};
    const float outside[4] = {3, 0, 4, 3}, touching[4] = {3, 0, 5, 0};
    EXPECT_FALSE(left.PreciseCollisionRectangle(0, wide, 5, 0, 1, 1, 0, outside));
    EXPECT_TRUE(left.PreciseCollisionRectangle(0, wide, 5, 0, 1, 1, 0, touching));
    EXPECT_FALSE(left.PreciseCollisionRectangle(0, wide, 5, 0, 1.5f, 1, 0, outside));
    EXPECT_TRUE(solid.PreciseCollisionRectangle(0, wide, 5, 0, 1, 1, 0, outside));  // no mask: solid

    // Ellipses test integer samples: of the ellipse in (0, 0)-(3, 3), column 3 only reaches
    // (3, 1.5), no integer row; in (0, -1)-(6, 5) centred at (3, 2) column 3 is inside.
    const float at0[4] = {0, 0, 3, 3};
    const float e1[4] = {0, 0, 3, 3}, e2[4] = {0, -1, 6, 5};
    EXPECT_FALSE(right.PreciseCollisionEllipse(0, at0, 0, 0, 1, 1, 0, e1));
    EXPECT_TRUE(right.PreciseCollisionEllipse(0, at0, 0, 0, 1, 1, 0, e2));
    // A sample exactly on the ellipse counts: (0, 2) of the ellipse in (0, 0)-(4, 4).
    const float onEdge[4] = {0, 0, 4, 4};
    const float column0[4] = {0, 0, 0, 3};
    EXPECT_TRUE(left.PreciseCollisionEllipse(0, column0, 0, 0, 1, 1, 0, onEdge));

    // Lines: a horizontal one either way is its rectangle; a 45-degree one is sampled along x.
    EXPECT_TRUE(left.PreciseCollisionLine(0, box, 5, 0, 1, 1, 0, 20, 1, 0, 1));
    EXPECT_TRUE(left.PreciseCollisionLine(0, box, 5, 0, 1, 1, 0, 0, 1, 20, 1));
    EXPECT_TRUE(right.PreciseCollisionLine(0, at0, 0, 0, 1, 1, 0, 0, 0, 3, 3));   // reaches (3, 3)
    EXPECT_FALSE(right.PreciseCollisionLine(0, at0, 0, 0, 1, 1, 0, 0, 0, 2, 3));  // steep: ends at column 2
    EXPECT_TRUE(right.PreciseCollisionLine(0, at0, 0, 0, 1, 1, 0, 2, 3, 3, 0));   // steep, reversed: starts at 3

    CSprite empty;
    empty.m_numb = 0;
    EXPECT_FALSE(empty.PreciseCollisionPoint(0, box, 0, 0, 1, 1, 0, 0, 0));
}

TEST(PointInTriangle, CornersAndEdges)
{
    EXPECT_TRUE(Point_In_Triangle(0, 0, 0, 0, 4, 0, 0, 4));   // first corner
    EXPECT_FALSE(Point_In_Triangle(2, 2, 0, 0, 4, 0, 0, 4));  // middle of the second-to-third edge
    EXPECT_TRUE(Point_In_Triangle(1, 1, 0, 0, 4, 0, 0, 4));
    EXPECT_FALSE(Point_In_Triangle(-0.1f, 1, 0, 0, 4, 0, 0, 4));
}

}  // namespace
