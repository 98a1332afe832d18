// The point test the mouse stage asks of an instance: its box with the edge allowance of each
// collision mode, and no hit for removed instances or instances without a frame to test.
#include <gtest/gtest.h>

#include "instance/event.h"
#include "instance/instance.h"
#include "instance/instance_commands.h"
#include "instance/object.h"
#include "runner/stage_fixture.h"

using namespace stagetest;

namespace {

class PointTest : public StageGame {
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

TEST_F(PointTest, BoxEdgesFollowTheCollisionMode)
{
    CInstance* inst = Add(0);
    struct Case {
        bool compatibility;
        float right;
        float x;
        bool hit;
    } cases[] = {
        {false, 32, 32, false}, {false, 32, 31.99998f, true}, {false, 32, 0, true}, {false, 32, -0.001f, false},
        {true, 31, 31.9f, true}, {true, 31, 32, false},
    };
    for (const Case& c : cases) {
        g_Collision_Compatibility_Mode = c.compatibility;
        SetBox(inst, 0, 0, c.right, c.right);
        EXPECT_EQ(inst->Collision_Point(c.x, 5, true), c.hit) << c.compatibility << " x " << c.x;
        EXPECT_EQ(inst->Collision_Point(5, c.x, false), c.hit) << c.compatibility << " y " << c.x;
    }
}

TEST_F(PointTest, RemovedOrFramelessInstancesAreNeverHit)
{
    CInstance* inst = Add(0);
    SetBox(inst, 0, 0, 10, 10);
    ASSERT_TRUE(inst->Collision_Point(5, 5, true));
    for (uint32_t flag : {INSTANCE_FLAG_MARKED, INSTANCE_FLAG_DESTROY_DEFERRED}) {
        inst->m_Instflags |= flag;
        EXPECT_FALSE(inst->Collision_Point(5, 5, true)) << flag;
        inst->m_Instflags &= ~flag;
    }
    m_sprites[static_cast<size_t>(inst->i_spriteindex)]->m_numb = 0;
    EXPECT_FALSE(inst->Collision_Point(5, 5, true));
    // Without any sprite the box is the point at its position, and there is no shape to hit.
    CInstance* bare = Add(0, 5, 5);
    EXPECT_FALSE(bare->Collision_Point(5, 5, true));
    // The mask sprite is the shape when there is one.
    bare->i_maskindex = AddSprite(1);
    bare->i_bbox[2] = bare->i_bbox[3] = 6;
    bare->m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    EXPECT_TRUE(bare->Collision_Point(5, 5, true));
}

}  // namespace

namespace {

class PointCommands : public StageGame {
protected:
    void SetUp() override
    {
        StageGame::SetUp();
        Load({Obj("A", -1, {{EVENT_DESTROY, {{0, kRecord}}}}), Obj("B", -1, {{EVENT_CREATE, {{0, kRecord}}}})});
    }
};

TEST_F(PointCommands, DestroyAndChangeAtAPointActOnlyOnInstancesWhoseShapeHoldsIt)
{
    CInstance* over = Add(0);
    CInstance* away = Add(0);
    SetBox(over, 0, 0, 10, 10);
    SetBox(away, 20, 20, 30, 30);
    Command_ChangeAt(5, 5, 1, true);
    EXPECT_EQ(over->i_objectindex, 1);
    EXPECT_EQ(away->i_objectindex, 0);
    EXPECT_EQ(Take(), (std::vector<Hit>{{EVENT_DESTROY, 0, over->i_id}, {EVENT_CREATE, 0, over->i_id}}));

    Command_DestroyAt(25, 25);
    Command_DestroyAt(25, 25);  // destruction already started: no second Destroy event
    EXPECT_EQ(Take(), (std::vector<Hit>{{EVENT_DESTROY, 0, away->i_id}}));
    EXPECT_NE(away->m_Instflags & INSTANCE_FLAG_MARKED, 0u);
    EXPECT_EQ(over->m_Instflags & INSTANCE_FLAG_MARKED, 0u);

    // Leaving the room before the change is filed takes it out of its former object's lists too.
    m_room.DeleteInstance(over, true);
    EXPECT_EQ(Object_Data(0)->m_Instances.m_Count, 1);
    EXPECT_EQ(Object_Data(1)->m_Instances.m_Count, 0);
    delete over;
}

}  // namespace
