// The sprite and image setters of an instance (frames kept or started over, the untransformed
// flag, the box marked out of date only by a change) and the motion variables that scripts set.
#include <gtest/gtest.h>

#include "instance/motion_world.h"
#include "script/builtin_variables.h"
#include "value/array.h"
#include "script/variable_access.h"
#include "support/script_error.h"

using namespace motiontest;

namespace {

class ImageState : public MotionWorld {};

TEST_F(ImageState, ChangingTheSpriteKeepsOrRestartsTheImageIndex)
{
    CInstance* i = Add(kMover);
    i->SetSpriteIndex(kStrip4);
    i->i_imageindex = 2.5f;
    i->SetSpriteIndex(kStrip4);  // the same sprite: nothing
    EXPECT_EQ(i->i_imageindex, 2.5f);
    i->SetSpriteIndex(kSquare4);  // one frame: 2 is past it
    EXPECT_EQ(i->i_imageindex, 0.0f);
    i->i_imageindex = 0.75f;
    i->SetSpriteIndex(kStrip4);
    EXPECT_EQ(i->i_imageindex, 0.75f);
    EXPECT_EQ(i->i_lastImageNumber, -1.0f);
}

TEST_F(ImageState, TransformSettersFollowTheUntransformedFlag)
{
    CInstance* i = Add(kMover);
    i->m_Instflags &= ~(INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_UNTRANSFORMED);
    i->SetImageScaleX(1);  // unchanged: neither flag moves
    EXPECT_EQ(i->m_Instflags & (INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_UNTRANSFORMED), 0u);
    i->SetImageAngle(30);
    EXPECT_EQ(i->m_Instflags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
    EXPECT_NE(i->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    i->SetImageAngle(0);
    EXPECT_NE(i->m_Instflags & INSTANCE_FLAG_UNTRANSFORMED, 0u);
    i->i_imagealpha = 0.5f;
    i->SetImageScaleY(2);
    i->SetImageScaleY(1);
    EXPECT_EQ(i->m_Instflags & INSTANCE_FLAG_UNTRANSFORMED, 0u);  // alpha still differs
    i->m_Instflags &= ~INSTANCE_FLAG_BBOX_DIRTY;
    i->Set_MaskIndex(-1);
    EXPECT_EQ(i->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    i->Set_MaskIndex(kSquare4);
    EXPECT_NE(i->m_Instflags & INSTANCE_FLAG_BBOX_DIRTY, 0u);
    i->Compute_BoundingBox(false);
    EXPECT_EQ(i->i_bbox[2] - i->i_bbox[0], 4.0f);
}

TEST_F(ImageState, ScriptsSetTheMotionVariables)
{
    testsupport::ScriptErrorsThrow();
    if (builtin_numb == 0) INITIALIZE_Variable_BuiltIn();
    CInstance* i = Add(kMover);
    auto set = [&](const char* name, double v) {
        RValue value = testsupport::RawReal(v);
        return Variable_SetBuiltIn_Direct(i, Variable_BuiltIn_Find(name), ARRAY_INDEX_NO_INDEX, &value);
    };
    EXPECT_TRUE(set("hspeed", 3));
    EXPECT_TRUE(set("vspeed", -4));
    EXPECT_EQ(i->i_speed, 5.0f);
    EXPECT_NEAR(i->i_direction, 53.1301f, 1e-3);
    EXPECT_TRUE(set("direction", -90));
    EXPECT_EQ(i->i_direction, 270.0f);
    EXPECT_EQ(i->i_vspeed, 5.0f);
    EXPECT_TRUE(set("speed", 2));
    EXPECT_EQ(i->i_vspeed, 2.0f);
    EXPECT_EQ(i->i_hspeed, 0.0f);
}

}  // namespace
