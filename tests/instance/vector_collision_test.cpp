// place_meeting against an instance whose sprite is a vector sprite: its collision masks, decoded
// from the block's run-length streams, decide, not its box.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "builtin/motion_builtins.h"
#include "instance/motion_world.h"
#include "sprite/sprite.h"
#include "sprite/sprite_table.h"
#include "vector_writer.h"

using namespace motiontest;

namespace {

using VectorPlace = MotionWorld;

TEST_F(VectorPlace, MeetingUsesTheVectorSpritesMasks)
{
    // The small wall's sprite becomes a 16 x 16 vector sprite whose mask is solid only in its
    // left half, as a sprite added from a file is.
    CSprite* s = Sprite_Data(kSquare4);
    ASSERT_NE(s, nullptr);
    s->Clear();
    s->m_fromDataFile = false;
    vxdf::VectorBlock b;
    b.items = {vxdf::RectShape(1, vxdf::VecFill{}, {{0, 0, 320, 320}})};
    b.frames.resize(1);
    b.bounds[1] = b.bounds[3] = 320;
    b.maskWidth = b.maskHeight = 16;
    b.masks = {vxdf::RunLengthMask(std::vector<std::string>(16, "########........"))};
    const auto bytes = vxdf::WriteVectorBlock(b);
    ASSERT_TRUE(s->BuildSWFData(bytes.data(), bytes.size(), 0, 0));
    s->m_kind = SPRITE_KIND_VECTOR;
    ASSERT_EQ(s->m_colcheck, SPRITE_COLLISION_PRECISE);

    Add(kSmallWall, 100, 100);
    CInstance* mover = Add(kMover, 0, 0);
    struct Case {
        float x, y;
        bool meets;
    } cases[] = {{86, 100, true}, {107, 100, true}, {108, 100, false}, {112, 90, false}, {93, 90, true}, {60, 100, false}};
    for (const Case& c : cases) {
        RValue result, args[3];
        args[0].kind = args[1].kind = args[2].kind = VALUE_REAL;
        args[0].val = c.x, args[1].val = c.y, args[2].val = kSmallWall;
        F_PlaceMeeting(result, mover, nullptr, 3, args);
        EXPECT_EQ(result.val, c.meets ? 1.0 : 0.0) << c.x << "," << c.y;
    }
}

}  // namespace
