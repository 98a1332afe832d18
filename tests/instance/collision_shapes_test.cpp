// Whether a rectangle, an ellipse, a segment or another instance touches an instance: the box with
// the edge allowances of each collision mode, then by the collision sprite's kind the rotated
// rectangle or the mask.
#include <gtest/gtest.h>

#include "instance/collision_world.h"

namespace {

using colltest::Obj;
using colltest::ObjectRecord;

// Objects 0..3 show a 10 x 10 sprite of each kind: box, precise (solid left column only), rotated
// rectangle, and precise without a mask drawn (every pixel clear).
class Shapes : public colltest::CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        std::vector<std::string> leftColumn(10, "#.........");
        const int sprites[] = {AddSprite(10, 10), AddSprite(10, 10, SPRITE_COLLISION_PRECISE, leftColumn),
                               AddSprite(10, 10, SPRITE_COLLISION_ROTATED_RECT),
                               AddSprite(10, 10, SPRITE_COLLISION_PRECISE, std::vector<std::string>(10, ".........."))};
        std::vector<ObjectRecord> objects;
        for (int s : sprites) {
            ObjectRecord o = Obj("o" + std::to_string(s));
            o.sprite = s;
            objects.push_back(o);
        }
        LoadObjects(objects);
    }
    void TearDown() override
    {
        g_Collision_Compatibility_Mode = false;
        CollisionWorld::TearDown();
    }
};

TEST_F(Shapes, RectanglesMustOverlapTheBoxByMoreThanRoundingKeeps)
{
    CInstance* box = Make(0, 0, 0);  // box 0..10 (whole pixels 0..9 in compatibility mode)
    struct Case {
        bool compatibility;
        float x1, y1, x2, y2;
        bool hit;
    } cases[] = {
        {false, 10, 2, 20, 8, false},      // touches the right edge only
        {false, 9.6f, 2, 10.2f, 8, false},  // both ends round to 10
        {false, 9.4f, 2, 10.2f, 8, true},
        {false, 10.2f, 8, 9.4f, 2, true},   // corners in either order
        {false, -5, -5, 0.4f, 20, false},
        {false, 2, 2, 3, 3, true},
        {true, 9.6f, 2, 10.2f, 8, true},    // whole-pixel box reaches 9 + 1
        {true, 10, 2, 20, 8, false},
        {true, 9, 9, 9, 9, true},
    };
    for (const Case& c : cases) {
        g_Collision_Compatibility_Mode = c.compatibility;
        box->Compute_BoundingBox(false);
        EXPECT_EQ(box->Collision_Rectangle(c.x1, c.y1, c.x2, c.y2, false), c.hit)
            << c.compatibility << " " << c.x1 << ", " << c.y1 << " - " << c.x2 << ", " << c.y2;
    }
}

TEST_F(Shapes, EllipsesTestTheBoxCornersUnlessTheCentreLiesAcrossTheBox)
{
    CInstance* box = Make(0, 0, 0);
    struct Case {
        const char* what;
        float x1, y1, x2, y2;
        bool hit;
    } cases[] = {
        {"corner (10, 10) outside the ellipse", 9, 9, 19, 19, false},
        {"corner (10, 10) inside the ellipse", 8, 8, 18, 18, true},
        {"centre across the box", 2, 9, 8, 30, true},
        {"beside the box", 11, 0, 20, 10, false},
        // Rounded to one column: the rectangle test, whose overlap rounding undoes.
        {"one column wide", 5.1f, 2, 5.3f, 8, false},
        {"two columns wide", 4.6f, 2, 5.6f, 8, true},
    };
    for (const Case& c : cases) EXPECT_EQ(box->Collision_Ellipse(c.x1, c.y1, c.x2, c.y2, false), c.hit) << c.what;
}

TEST_F(Shapes, SegmentsAreClippedToTheBoxColumnsBeforeTheVerticalTest)
{
    CInstance* box = Make(0, 0, 0);
    struct Case {
        const char* what;
        float x1, y1, x2, y2;
        bool hit;
    } cases[] = {
        {"across from left to right", -5, 5, 15, 5, true},
        {"across, right to left", 15, 5, -5, 5, true},
        {"above", -5, -5, 15, -1, false},
        // Both ends are beside the box, but the line crosses it within its columns.
        {"steep through the corner", -10, 12, 12, -10, true},
        // Clipped to x 5..10 it runs from y 20 to 15: below the box all along.
        {"below within the columns", 5, 20, 25, 0, false},
        {"vertical inside", 5, -5, 5, 15, true},
        {"vertical on the right edge", 10, -5, 10, 15, false},
    };
    for (const Case& c : cases) EXPECT_EQ(box->Collision_Line(c.x1, c.y1, c.x2, c.y2, false), c.hit) << c.what;
}

TEST_F(Shapes, RemovedInstancesTouchNothing)
{
    CInstance* box = Make(0, 0, 0);
    CInstance* other = Make(0, 5, 5);
    for (uint32_t flag : {INSTANCE_FLAG_MARKED, INSTANCE_FLAG_DESTROY_DEFERRED}) {
        box->m_Instflags |= flag;
        EXPECT_FALSE(box->Collision_Point(5, 5, true)) << flag;
        EXPECT_FALSE(box->Collision_Rectangle(2, 2, 8, 8, true)) << flag;
        EXPECT_FALSE(box->Collision_Ellipse(2, 2, 8, 8, true)) << flag;
        EXPECT_FALSE(box->Collision_Line(-5, 5, 15, 5, true)) << flag;
        EXPECT_FALSE(box->Collision_Instance(other, true)) << flag;
        EXPECT_FALSE(other->Collision_Instance(box, true)) << flag;
        box->m_Instflags &= ~flag;
    }
    EXPECT_TRUE(box->Collision_Instance(other, true));
    EXPECT_FALSE(box->Collision_Instance(box, true));
}

TEST_F(Shapes, InstancesMeetByTheirSpritesKinds)
{
    struct Case {
        const char* what;
        int objectA;
        float ax, ay, angleA;
        int objectB;
        float bx, by;
        bool hit;
    } cases[] = {
        {"boxes overlap", 0, 0, 0, 0, 0, 5, 5, true},
        {"boxes touch", 0, 0, 0, 0, 0, 10, 0, false},
        {"boxes overlap by less than rounding keeps", 0, 0, 0, 0, 0, 9.6f, 0, false},
        // Precise: only the left column of the precise sprite is solid.
        {"mask column inside the box", 1, 5, 0, 0, 0, 0, 0, true},
        {"mask column beside the box", 0, 0, 0, 0, 1, 2, 0, true},
        {"boxes overlap, mask clear there", 1, 0, 0, 0, 0, 5, 0, false},
        {"every mask pixel clear", 3, 0, 0, 0, 0, 2, 2, false},
        // Twenty million pixels out, where a float pixel step no longer advances.
        {"far: mask column inside the box", 1, 20000004, 0, 0, 0, 20000000, 0, true},
        {"far: boxes overlap, mask clear there", 1, 20000000, 0, 0, 0, 20000004, 0, false},
        {"far: mask columns meet", 1, 20000000, 8, 0, 1, 20000000, 0, true},
        {"far: mask columns apart", 1, 20000000, 0, 0, 1, 20000002, 0, false},
        // Turned 45 degrees about its top-left corner, the rotated rectangle leaves the part of
        // its box to the lower right empty.
        {"rotated rectangle, box overlaps only", 2, 0, 0, 45, 0, 10, 5, false},
        {"rotated rectangle meets", 2, 0, 0, 45, 0, 2, 0, true},
    };
    for (const Case& c : cases) {
        CInstance* a = Make(c.objectA, c.ax, c.ay);
        a->i_imageangle = c.angleA;
        a->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
        CInstance* b = Make(c.objectB, c.bx, c.by);
        EXPECT_EQ(a->Collision_Instance(b, true), c.hit) << c.what;
        EXPECT_EQ(b->Collision_Instance(a, true), c.hit) << c.what << " (other way round)";
        m_room.DeleteInstance(a, true);
        m_room.DeleteInstance(b, true);
        delete a;
        delete b;
    }
}

TEST_F(Shapes, CompatibilityBoxesMeetAcrossTheirLastWholePixel)
{
    g_Collision_Compatibility_Mode = true;
    CInstance* a = Make(0, 0, 0);  // pixels 0..9
    CInstance* apart = Make(0, 10, 0);
    CInstance* sharing = Make(0, 9, 0);
    EXPECT_FALSE(a->Collision_Instance(apart, true));
    EXPECT_TRUE(a->Collision_Instance(sharing, true));
    EXPECT_TRUE(a->Collision_Point(9.9f, 5, false));
    EXPECT_FALSE(a->Collision_Point(10, 5, false));
}

TEST_F(Shapes, APreciseTestIsSkippedWhenNotAskedFor)
{
    CInstance* precise = Make(1, 0, 0);
    // (5, 5) is in the box but on a clear pixel.
    EXPECT_TRUE(precise->Collision_Point(5, 5, false));
    EXPECT_FALSE(precise->Collision_Point(5, 5, true));
    EXPECT_TRUE(precise->Collision_Point(0.4f, 5, true));
    EXPECT_TRUE(precise->Collision_Rectangle(4, 4, 6, 6, false));
    EXPECT_FALSE(precise->Collision_Rectangle(4, 4, 6, 6, true));
    EXPECT_TRUE(precise->Collision_Line(5, -5, 5, 15, false));
    EXPECT_FALSE(precise->Collision_Line(5, -5, 5, 15, true));
    EXPECT_TRUE(precise->Collision_Line(-5, 5, 15, 5, true));
}

}  // namespace
