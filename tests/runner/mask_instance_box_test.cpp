// An instance's box from its collision sprite's box, origin, scale and angle, in both collision
// modes, and the shape-test flag that precise sprites set.
#include <gtest/gtest.h>

#include "instance/instance.h"
#include "runner/stage_fixture.h"
#include "sprite/sprite.h"

using namespace stagetest;

namespace {

class InstanceBox : public StageGame {
protected:
    void SetUp() override
    {
        StageGame::SetUp();
        Load({Obj("C")});
    }
    void TearDown() override
    {
        g_Collision_Compatibility_Mode = false;
        StageGame::TearDown();
    }
};

TEST_F(InstanceBox, FollowsScaleAngleAndCompatibility)
{
    const int index = AddSprite(1);
    CSprite& s = *m_sprites.back();
    s.m_width = s.m_height = 10, s.m_xorigin = s.m_yorigin = 5, s.m_colcheck = SPRITE_COLLISION_BOX;
    s.m_bbox[2] = s.m_bbox[3] = 9;
    CInstance* inst = Add(0, 100, 50);
    inst->i_spriteindex = index;
    struct Case {
        bool compatibility;
        float x, xscale, angle;
        float box[4];
    } cases[] = {
        {false, 100, 1, 0, {95, 45, 105, 55}},
        {false, 100, -2, 0, {90, 45, 110, 55}},  // mirrored about the position
        {false, 100, 1, 90, {95, 45, 105, 55}},  // a square turned a quarter
        {false, 100, 2, 90, {95, 40, 105, 60}},  // the doubled width stands upright
        {true, 100.5f, 1, 0, {96, 45, 105, 54}},  // 95.5 and 105.5 round to even, right and bottom inclusive
    };
    for (const Case& c : cases) {
        g_Collision_Compatibility_Mode = c.compatibility;
        inst->i_x = c.x, inst->i_imagescalex = c.xscale, inst->i_imageangle = c.angle;
        inst->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
        inst->Maybe_Compute_BoundingBox(false);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(inst->i_bbox[i], c.box[i], 1e-4) << c.xscale << " " << c.angle << " " << i;
        EXPECT_EQ(inst->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
        EXPECT_EQ(inst->m_Instflags & INSTANCE_FLAG_SHAPE_TEST, 0u);
    }
    // A precise sprite asks for the mask test after the box.
    s.m_colcheck = SPRITE_COLLISION_PRECISE;
    inst->Compute_BoundingBox(false);
    EXPECT_NE(inst->m_Instflags & INSTANCE_FLAG_SHAPE_TEST, 0u);
    // The precise point test rounds to whole pixels: at x = 100.5 (rounded to 100) the box reaches
    // 105.5, but a point at 105.2 rounds onto column 10, past the image.
    g_Collision_Compatibility_Mode = false;
    inst->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
    EXPECT_TRUE(inst->Collision_Point(104.4f, 50, true));
    EXPECT_FALSE(inst->Collision_Point(105.2f, 50, true));
    EXPECT_TRUE(inst->Collision_Point(105.2f, 50, false));
}

}  // namespace
