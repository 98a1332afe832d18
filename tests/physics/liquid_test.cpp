// Liquid particles: groups and their slots, region deletions, particle data in buffers, and the
// behaviour of water, walls and rigid groups over many steps.
#include <cmath>
#include <array>
#include <cstring>
#include "buffer/buffer.h"
#include "buffer/buffer_manager.h"
#include "instance/error_capture.h"
#include "physics/physics_game.h"
#include "physics/physics_liquid_builtins.h"

namespace phystest {
namespace {

using motiontest::ErrorCapture;

class Liquid : public PhysicsGame {
protected:
    void SetUp() override
    {
        PhysicsGame::SetUp();
        // The radius is in pixels; at the world scale of 0.1, 4 becomes 0.4 m, and positions read
        // from Liquid() are in metres.
        Call(F_PhysicsParticleSetRadius, nullptr, {4});  // 0.4 m
    }
    // A group of the flags filling a box of half extents (pixels) at (x, y); its slot.
    static int BoxGroup(double flags, double groupFlags, double x, double y, double hw, double hh, double angle = 0,
                        double category = 0)
    {
        // After flags, group flags, position and angle, the zeros, the colour and the two ones are
        // the same for every group; the last argument is the category.
        Call(F_PhysicsParticleGroupBegin, nullptr, {flags, groupFlags, x, y, angle, 0, 0, 0, 0xFF8040, 1, 1, category});
        Call(F_PhysicsParticleGroupBox, nullptr, {hw, hh});
        // The end call returns the group's slot.
        return static_cast<int>(Call(F_PhysicsParticleGroupEnd, nullptr));
    }
    static double GroupValue(Native f, int slot) { return Call(f, nullptr, {double(slot)}); }
};

TEST_F(Liquid, GroupSlotsGrowAndAreReusedAndJoiningEmptiesTheSecond)
{
    std::vector<int> sizes;
    for (int i = 0; i < 11; ++i) {
        // Groups take slots 0 to 10 in order. A size is recorded only when the slot count changes,
        // which traces how the slot array grows.
        EXPECT_EQ(BoxGroup(0, 0, 20 + 20 * i, 50, 5, 5), i);
        if (sizes.empty() || sizes.back() != m_world->ParticleGroupSlotCount()) sizes.push_back(m_world->ParticleGroupSlotCount());
    }
    EXPECT_EQ(sizes, (std::vector<int>{1, 3, 6, 10, 16}));
    const double c0 = GroupValue(F_PhysicsParticleGroupCount, 0), c3 = GroupValue(F_PhysicsParticleGroupCount, 3);
    EXPECT_GT(c0, 0);
    // Joining moves group 3's particles into group 0. Slot 3 stays, with count 0 and mass 0.
    Call(F_PhysicsParticleGroupJoin, nullptr, {0, 3});
    EXPECT_EQ(GroupValue(F_PhysicsParticleGroupCount, 0), c0 + c3);
    EXPECT_EQ(GroupValue(F_PhysicsParticleGroupCount, 3), 0);
    EXPECT_EQ(GroupValue(F_PhysicsParticleGroupGetMass, 3), 0);
    // The joined group is one range of the buffers: its data covers only its own particles.
    const CLiquidGroup* g = m_world->GetParticleGroup(0);
    const int64_t* user = m_world->Liquid().UserData();
    (void)user;
    const b2Vec2* p = m_world->Liquid().Positions();
    int inFirstOrFourth = 0;
    // The groups at x = 20 and 80 px, y = 50 px, lie at (2, 5) and (8, 5) m with half extent 0.5
    // m. Every particle in group 0's range must lie within 1 m of one of the two centres.
    for (int i = g->BufferIndex(); i < g->BufferIndex() + g->ParticleCount(); ++i)
        inFirstOrFourth += std::fabs(p[i].y - 5.0f) < 1.0f && (std::fabs(p[i].x - 2.0f) < 1.0f || std::fabs(p[i].x - 8.0f) < 1.0f);
    EXPECT_EQ(inFirstOrFourth, c0 + c3);
    // A deleted slot is the next one used.
    Call(F_PhysicsParticleGroupDelete, nullptr, {5});
    // The slot emptied by the join, 3, is taken before the deleted slot 5.
    EXPECT_EQ(BoxGroup(0, 0, 300, 300, 5, 5), 3);
    EXPECT_EQ(BoxGroup(0, 0, 300, 300, 5, 5), 5);
}

TEST_F(Liquid, AGroupBegunAtAnAngleReadsItNegatedAndACircleCoversItsRadius)
{
    Call(F_PhysicsParticleGroupBegin, nullptr, {0, 0, 100, 100, 30, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
    Call(F_PhysicsParticleGroupCircle, nullptr, {32});
    const int slot = static_cast<int>(Call(F_PhysicsParticleGroupEnd, nullptr));
    // Begun at 30 degrees, the getter reads -30.
    EXPECT_NEAR(GroupValue(F_PhysicsParticleGroupGetAngle, slot), -30, 1e-4);
    EXPECT_NEAR(GroupValue(F_PhysicsParticleGroupGetX, slot), 100, 1e-3);
    const CLiquidGroup* g = m_world->GetParticleGroup(slot);
    const b2Vec2* p = m_world->Liquid().Positions();
    float farthest = 0;
    for (int i = g->BufferIndex(); i < g->BufferIndex() + g->ParticleCount(); ++i)
        farthest = std::max(farthest, (p[i] - b2Vec2(10, 10)).Length());
    EXPECT_LE(farthest, 3.2f);
    EXPECT_GT(farthest, 2.6f);
    // Begin and end again without a shape call: the same shape again.
    Call(F_PhysicsParticleGroupBegin, nullptr, {0, 0, 300, 100, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
    // Begin then end with no shape call fills the previous circle again, so the particle count
    // matches.
    const int again = static_cast<int>(Call(F_PhysicsParticleGroupEnd, nullptr));
    EXPECT_EQ(GroupValue(F_PhysicsParticleGroupCount, again), g->ParticleCount());
}

TEST_F(Liquid, ANinthPolygonPointAddsNothing)
{
    Call(F_PhysicsParticleGroupBegin, nullptr, {0, 0, 0, 0, 0, 0, 0, 0, 0xFFFFFF, 1, 1, 0});
    Call(F_PhysicsParticleGroupPolygon, nullptr);
    for (int i = 0; i < 8; ++i) {
        const double a = i * M_PI / 4;
        // Eight points round a circle of 40 px, that is 4 m.
        Call(F_PhysicsParticleGroupAddPoint, nullptr, {40 * std::cos(a), 40 * std::sin(a)});
    }
    // This ninth point is dropped. Every particle's x stays under 4.1 m, just beyond the 4 m
    // radius, instead of reaching toward 400 px.
    Call(F_PhysicsParticleGroupAddPoint, nullptr, {400, 0});
    const int slot = static_cast<int>(Call(F_PhysicsParticleGroupEnd, nullptr));
    EXPECT_GT(GroupValue(F_PhysicsParticleGroupCount, slot), 0);
    EXPECT_LE(GroupValue(F_PhysicsParticleGroupGetCentreX, slot), 5);
    const b2Vec2* p = m_world->Liquid().Positions();
    for (int i = 0; i < m_world->Liquid().Count(); ++i) EXPECT_LT(p[i].x, 4.1f);
}

TEST_F(Liquid, RegionDeletionsCountWhatTheyTake)
{
    for (int x = 0; x < 10; ++x)
        for (int y = 0; y < 10; ++y) Call(F_PhysicsParticleCreate, nullptr, {0, 10.0 * x + 5, 10.0 * y + 5, 0, 0, 0, 1, 0});
    EXPECT_EQ(Call(F_PhysicsParticleCount, nullptr), 100);
    // The box centred at (20, 20) with half extents 20 covers 0 to 40 on each axis. That holds the
    // centres 5, 15, 25 and 35 on each, 4 x 4 = 16 particles.
    EXPECT_EQ(Call(F_PhysicsParticleDeleteRegionBox, nullptr, {20, 20, 20, 20}), 16);
    // Radius 6 around (75, 75) holds only that one centre.
    EXPECT_EQ(Call(F_PhysicsParticleDeleteRegionCircle, nullptr, {75, 75, 6}), 1);
    // Particles already taken are not counted again.
    EXPECT_EQ(Call(F_PhysicsParticleDeleteRegionBox, nullptr, {20, 20, 20, 20}), 0);
    const float tri[] = {60, 0, 100, 0, 100, 40};
    // The triangle holds centres with x ≥ 60 and y ≤ x - 60. Columns 65, 75, 85 and 95 give 1, 2,
    // 3 and 4 particles, 10 in all.
    EXPECT_EQ(m_world->DeleteParticlePolyRegion(tri, 3), 10);
    Frames(1);
    // The count falls only after a step: 100 - 16 - 1 - 10 = 73.
    EXPECT_EQ(Call(F_PhysicsParticleCount, nullptr), 73);
}

TEST_F(Liquid, ParticleDataIsLaidOutPerFlagAndTheBufferPositionStays)
{
    Call(F_PhysicsParticleCreate, nullptr, {kParticleViscous, 10, 20, 30, -40, 0x112233, 0.5, 7});
    Call(F_PhysicsParticleCreate, nullptr, {0, 50, 60, 0, 0, 0xFFFFFF, 1, -2});
    const int index = CreateBuffer(16, eBuffer_Format_Grow, 1);
    IBuffer* b = GetIBuffer(index);
    // Writing starts at the buffer's position, byte 4, and that position is left unchanged
    // afterwards.
    b->Seek(eBuffer_Start, 4);
    // Flag 2 writes the x, y pairs of both particles in creation order.
    Call(F_PhysicsParticleGetData, nullptr, {double(index), 2});
    EXPECT_EQ(b->m_BufferIndex, 4);
    float xy[4];
    std::memcpy(xy, b->m_Data + 4, sizeof xy);
    EXPECT_NEAR(xy[0], 10, 1e-4);
    EXPECT_NEAR(xy[1], 20, 1e-4);
    EXPECT_NEAR(xy[2], 50, 1e-4);
    EXPECT_NEAR(xy[3], 60, 1e-4);
    // Every field of one particle: flags, position, velocity, colour, category.
    b->Seek(eBuffer_Start, 0);
    // Flags 31 ask for every field of particle 0. Word 0 is flags, 1 to 2 the position, 3 to 4 the
    // velocity, 5 the colour and 6 the category.
    Call(F_PhysicsParticleGetDataParticle, nullptr, {0, double(index), 31});
    uint32_t words[7];
    std::memcpy(words, b->m_Data, sizeof words);
    float f[4];
    std::memcpy(f, &words[1], sizeof f);
    EXPECT_EQ(words[0], kParticleViscous);
    EXPECT_NEAR(f[2], 30, 1e-4);
    EXPECT_NEAR(f[3], -40, 1e-4);
    // Alpha 0.5 becomes 127 in the top byte. The colour 0x112233 comes back with its bytes
    // reversed: 0x33 in bits 16 to 23, 0x11 in the low byte.
    EXPECT_EQ(words[5], (127u << 24) | (0x33u << 16) | (0x22u << 8) | 0x11u);
    EXPECT_EQ(words[6], 7u);
    ErrorCapture errors;
    // A buffer index that does not exist returns -1 and raises exactly one error.
    EXPECT_EQ(Call(F_PhysicsParticleGetData, nullptr, {99999, 2}), -1);
    EXPECT_EQ(errors.Messages(), (std::vector<std::string>{"Illegal Buffer Index"}));
    FreeIBuffer(index);
}

TEST_F(Liquid, WithoutAWorldTheBuiltInsNameThemselves)
{
    ErrorCapture errors;
    // With the world detached, each built-in returns or reports with its own name. The world is
    // restored before TearDown deletes it.
    m_room.SetPhysicsWorld(nullptr);
    EXPECT_EQ(Call(F_PhysicsParticleCreate, nullptr, {0, 0, 0, 0, 0, 0, 1, 0}), -1);
    Call(F_PhysicsParticleGetRadius, nullptr);
    m_room.SetPhysicsWorld(m_world);
    EXPECT_EQ(errors.Messages(),
              (std::vector<std::string>{"physics_particle_create() The current room does not have a physics world representation",
                                        "physics_particle_radius() The current room does not have a physics world representation"}));
}

// ---- Behaviour over 600 steps ----

class LiquidFlow : public Liquid {
protected:
    void SetUp() override
    {
        Liquid::SetUp();
        LoadObjects({PhysObj("oFloor", -1, CollidesWith({1})), PhysObj("oBox")});
        // A floor with a wall at each end: a dam break runs at twice the speed of a wave.
        for (auto [x, y, hw, hh] : {std::array{320.0f, 420.0f, 300.0f, 20.0f}, {30.0f, 300.0f, 10.0f, 120.0f}, {610.0f, 300.0f, 10.0f, 120.0f}})
            Bind(BoxFixture(hw, hh, 0), Add(0, x, y));
    }
    // Width over height of the particles' extent.
    double Aspect() const
    {
        const b2Vec2* p = m_world->Liquid().Positions();
        b2Vec2 lo(1e9f, 1e9f), hi(-1e9f, -1e9f);
        for (int i = 0; i < m_world->Liquid().Count(); ++i) lo = b2Min(lo, p[i]), hi = b2Max(hi, p[i]);
        // The height is floored at 0.01 so a single flat row does not divide by zero.
        return (hi.x - lo.x) / std::max(hi.y - lo.y, 0.01f);
    }
};

TEST_F(LiquidFlow, WaterPouredOnAFloorKeepsItsCountAndSpreads)
{
    // A block 60 px wide and 120 px tall, so Aspect starts below 1.
    BoxGroup(kParticleWater, 0, 320, 200, 30, 60);
    const int count = m_world->Liquid().Count();
    ASSERT_GT(count, 100);
    EXPECT_LT(Aspect(), 1);
    Frames(600);
    // After 600 steps, 10 seconds at 60 steps a second, no particle is lost, and the water must
    // spread wider than 1.5 times its height.
    EXPECT_EQ(m_world->Liquid().Count(), count);
    EXPECT_GT(Aspect(), 1.5);
    // It rests on the floor, none below it.
    const b2Vec2* p = m_world->Liquid().Positions();
    // 40 m is the floor's top, 400 px.
    for (int i = 0; i < count; ++i) ASSERT_LT(p[i].y, 40.0f) << i;
}

TEST_F(LiquidFlow, WaterPushesALightBox)
{
    CInstance* box = Add(1, 380, 390);
    // The box collides with the floor only through its own events: give it the floor's.
    Bind(BoxFixture(8, 8, 0.05f), box);
    const float start = Body(box)->GetPosition().x;
    // The water block spans x 305 to 355 and y 280 to 380 px, left of and above the box at (380,
    // 390).
    BoxGroup(kParticleWater, 0, 330, 330, 25, 50);
    float furthest = start;
    for (int f = 0; f < 600; ++f) {
        Frames(1);
        furthest = std::max(furthest, Body(box)->GetPosition().x);
    }
    // 5 m is 50 px at the world scale.
    EXPECT_GT(furthest - start, 5.0f);
}

TEST_F(LiquidFlow, WallParticlesStayAndARigidGroupKeepsItsShape)
{
    const int wall = BoxGroup(kParticleWall, 0, 100, 300, 10, 10);
    // A rigid water group turned 20 degrees.
    const int rigid = BoxGroup(kParticleWater, kParticleGroupRigid, 300, 250, 20, 10, 20);
    const CLiquidGroup* w = m_world->GetParticleGroup(wall);
    const CLiquidGroup* r = m_world->GetParticleGroup(rigid);
    const std::vector<b2Vec2> wallStart(m_world->Liquid().Positions() + w->BufferIndex(),
                                        m_world->Liquid().Positions() + w->BufferIndex() + w->ParticleCount());
    // Every pairwise distance within the rigid group; its shape is kept if none changes by more
    // than 1%.
    auto distances = [&] {
        std::vector<float> d;
        const b2Vec2* p = m_world->Liquid().Positions() + r->BufferIndex();
        for (int i = 0; i < r->ParticleCount(); ++i)
            for (int j = i + 1; j < r->ParticleCount(); ++j) d.push_back((p[i] - p[j]).Length());
        return d;
    };
    const std::vector<float> before = distances();
    const float yBefore = r->Centre().y;
    Frames(600);
    const b2Vec2* p = m_world->Liquid().Positions() + w->BufferIndex();
    // Exact equality: wall particles never move.
    for (size_t i = 0; i < wallStart.size(); ++i) EXPECT_EQ(p[i], wallStart[i]);
    const std::vector<float> after = distances();
    ASSERT_EQ(before.size(), after.size());
    for (size_t i = 0; i < before.size(); ++i) ASSERT_NEAR(after[i], before[i], before[i] * 0.01f) << i;
    EXPECT_GT(r->Centre().y, yBefore + 1.0f);  // it fell onto the floor
    // The group stays above the floor's top at 40 m.
    EXPECT_LT(r->Centre().y, 40.0f);
}

}  // namespace
}  // namespace phystest
