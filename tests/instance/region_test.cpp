// Instance bounding boxes without a sprite, region activation and deactivation (inside and
// outside, touching an edge counts as inside), and the debug dump of an instance record.
#include <gtest/gtest.h>

#include <cstdarg>
#include <string>
#include "instance/instance.h"
#include "instance/instance_entry.h"
#include "instance/test_units.h"
#include "platform/console.h"
#include "value/object_base.h"
#include "value/rvalue.h"

using namespace insttest;

namespace {

// Object 0 is plain. Object 1 names sprite 4 and mask 9, neither of which is loaded.
class Regions : public InstanceGame {
protected:
    void SetUp() override
    {
        InstanceGame::SetUp();
        ObjectRecord sprited = Obj("sprited");
        sprited.sprite = 4;  // no sprite 4 is loaded
        sprited.mask = 9;
        ASSERT_TRUE(Load(ObjtImage({Obj("plain"), sprited})));
    }
};

TEST_F(Regions, WithoutASpriteTheBoxIsThePositionAndComputedOnlyWhenOutOfDate)
{
    // Object 1 has no loaded sprite, so it has no collision shape and its box collapses to its
    // position.
    CInstance* i = Add(1, 12.5f, -3.0f);
    // Both flags are set so that the box is computed, and both must be cleared by that
    // computation.
    i->m_Instflags |= INSTANCE_FLAG_SHAPE_TEST | INSTANCE_FLAG_BBOX_DIRTY;
    EXPECT_FALSE(i->HasCollisionShape());
    i->Maybe_Compute_BoundingBox(false);
    EXPECT_EQ(i->i_bbox[0], 12.5f);
    EXPECT_EQ(i->i_bbox[1], -3.0f);
    EXPECT_EQ(i->i_bbox[2], 12.5f);
    EXPECT_EQ(i->i_bbox[3], -3.0f);
    EXPECT_EQ(i->m_Instflags & (INSTANCE_FLAG_BBOX_DIRTY | INSTANCE_FLAG_SHAPE_TEST), 0u);
    // Up to date: a move without the dirty mark keeps the old box.
    i->i_x = 40.0f;
    i->Maybe_Compute_BoundingBox(false);
    EXPECT_EQ(i->i_bbox[0], 12.5f);
    // Marked dirty again, the next call picks up x 40 as the right edge.
    i->m_Instflags |= INSTANCE_FLAG_BBOX_DIRTY;
    i->Maybe_Compute_BoundingBox(false);
    EXPECT_EQ(i->i_bbox[2], 40.0f);
}

// Region (10, 20) to (110, 70).
struct RegionCase {
    float x, y;
    bool inRegion;
};
// The region is (10,20) with size (100,50), so right 110 and bottom 70. Points exactly on an edge
// are inside, and 0.1 beyond any edge is outside.
const RegionCase kRegionCases[] = {
    {50, 40, true},      {10, 20, true},        {110, 70, true},  // corners touch: inside
    {110, 40, true},     {50, 70, true},        {9.9f, 40, false}, {110.1f, 40, false},
    {50, 19.9f, false},  {50, 70.1f, false},    {-500, -500, false},
};

TEST_F(Regions, ActivateInsideActivatesTheDeactivatedInstancesInTheRegionAndOutsideTheOthers)
{
    // With inside true, instances in the region are activated; with false, those outside it are.
    // So the expected result is inRegion == inside.
    for (bool inside : {true, false}) {
        SetInstanceRegion(10, 20, 100, 50, inside);
        for (const RegionCase& c : kRegionCases) {
            CInstance* i = Add(0, c.x, c.y);
            i->SetDeactivated(true);
            InstanceRegionActivate(i);
            const bool activated = (i->m_Instflags & INSTANCE_FLAG_DEACTIVATED) == 0;
            EXPECT_EQ(activated, c.inRegion == inside) << c.x << "," << c.y << " inside " << inside;
        }
    }
}

TEST_F(Regions, DeactivateUsesTheBoxAndQueuesTheInstance)
{
    for (bool inside : {true, false}) {
        SetInstanceRegion(10, 20, 100, 50, inside);
        for (const RegionCase& c : kRegionCases) {
            // The queue is cleared for each case so that Contains sees only this instance.
            g_InstanceActivateDeactive.Clear();
            // Object 0 has no sprite, so the box is the point and the box test matches the point
            // test.
            CInstance* i = Add(0, c.x, c.y);
            InstanceRegionDeactivate(i);
            const bool deactivated = (i->m_Instflags & INSTANCE_FLAG_DEACTIVATED) != 0;
            EXPECT_EQ(deactivated, c.inRegion == inside) << c.x << "," << c.y << " inside " << inside;
            EXPECT_EQ(g_InstanceActivateDeactive.Contains(i), deactivated);
            // The box was brought up to date first.
            EXPECT_EQ(i->i_bbox[2], c.x);
        }
    }
}

TEST_F(Regions, MarkedDeferredOrAlreadyDeactivatedInstancesAreLeftAlone)
{
    SetInstanceRegion(0, 0, 100, 100, true);
    // Either flag makes both activation and deactivation skip the instance, so nothing may be
    // queued.
    for (uint32_t flag : {INSTANCE_FLAG_MARKED, INSTANCE_FLAG_DESTROY_DEFERRED}) {
        CInstance* i = Add(0, 5, 5);
        i->m_Instflags |= flag | INSTANCE_FLAG_DEACTIVATED;
        InstanceRegionActivate(i);
        EXPECT_NE(i->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u) << flag;
        i->m_Instflags &= ~INSTANCE_FLAG_DEACTIVATED;
        InstanceRegionDeactivate(i);
        EXPECT_EQ(i->m_Instflags & INSTANCE_FLAG_DEACTIVATED, 0u) << flag;
    }
    EXPECT_EQ(g_InstanceActivateDeactive.m_Count, 0);
}

class TextConsole : public tagIConsole {
public:
    bool Create(const wchar_t*, bool) override { return true; }
    // Appends each formatted call to text. vsnprintf cuts any line of more than 511 characters.
    void Output(const char* format, ...) override
    {
        char line[512];
        va_list args;
        va_start(args, format);
        vsnprintf(line, sizeof line, format, args);
        va_end(args);
        text += line;
    }
    std::string text;
};

TEST_F(Regions, DumpPrintsEveryFieldAndTheSetVariables)
{
    CInstance* i = Add(1, 3.5f, -2.0f);
    // The real id is saved and put back at the end.
    const int id = i->i_id;
    i->i_id = 100042;
    i->i_imageblend = 0xFF00FF;
    i->i_speed = 1.25f;
    // Box values print as integers cut toward zero: 1.9 to 1, -2.7 to -2, 40.5 to 40.
    i->i_bbox[0] = 1.9f;   // left
    i->i_bbox[1] = -2.7f;  // top
    i->i_bbox[2] = 30.0f;  // right
    i->i_bbox[3] = 40.5f;  // bottom
    // Only timer 3 is set; the other eleven print as -1.
    i->SetTimer(3, 17);
    RValue seven;
    seven.kind = VALUE_REAL;
    seven.val = 7.0;
    // An id far past every name a test of this process may have bound: it prints as unknown.
    *ObjectVarCell(i, 190001) = seven;
    TextConsole console;
    i->Dump(&console);
    EXPECT_EQ(console.text,
              "i_id                   = 100042\n"
              "i_spriteindex          = 4(<undefined>)\n"
              "i_imageindex           = 0.000000\n"
              "i_imagespeed           = 1.000000\n"
              "i_imagescalex          = 1.000000\n"
              "i_imagescaley          = 1.000000\n"
              "i_imageangle           = 0.000000\n"
              "i_imagealpha           = 1.000000\n"
              "i_imageblend           = 16711935\n"
              "i_maskindex            = 9\n"
              "i_depth                = 0.000000\n"
              "i_x                    = 3.500000\n"
              "i_y                    = -2.000000\n"
              "i_xstart               = 3.500000\n"
              "i_ystart               = -2.000000\n"
              "i_xprevious            = 3.500000\n"
              "i_yprevious            = -2.000000\n"
              "i_direction            = 0.000000\n"
              "i_speed                = 1.250000\n"
              "i_friction             = 0.000000\n"
              "i_gravitydir           = 270.000000\n"
              "i_gravity              = 0.000000\n"
              "i_hspeed               = 0.000000\n"
              "i_vspeed               = 0.000000\n"
              "i_bbox.left            = 1\n"
              "i_bbox.right           = 30\n"
              "i_bbox.top             = -2\n"
              "i_bbox.bottom          = 40\n"
              "i_objindex             = 1\n"
              "i_timer[0]           = -1\n"
              "i_timer[1]           = -1\n"
              "i_timer[2]           = -1\n"
              "i_timer[3]           = 17\n"
              "i_timer[4]           = -1\n"
              "i_timer[5]           = -1\n"
              "i_timer[6]           = -1\n"
              "i_timer[7]           = -1\n"
              "i_timer[8]           = -1\n"
              "i_timer[9]           = -1\n"
              "i_timer[10]           = -1\n"
              "i_timer[11]           = -1\n"
              "<unknown variable> = 7\n");
    i->i_id = id;  // the room lets go of it by the id it was added under
}

}  // namespace
