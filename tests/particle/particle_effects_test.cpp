// The built-in effects: the speed factor, the two effect systems and what each call makes.
#include "particle/particle_effects.h"
#include "particle/particle_fixture.h"
#include "platform/timing.h"
#include "room/room.h"
#include "room/room_table.h"

namespace {

int g_measured = 60;

class ParticleEffects : public ParticleTest {
protected:
    void SetUp() override
    {
        ParticleTest::SetUp();
        m_room = Room_Data(Room_Add());
        m_room->m_width = 640;
        m_room->m_height = 480;
        m_wasRunning = Run_Room;
        Run_Room = m_room;
        m_wasRate = g_GameTimer.m_frameRate;
        m_wasFps = g_pfnMeasuredFps;
        g_pfnMeasuredFps = [] { return g_measured; };
        Rates(30, 30);
    }
    void TearDown() override
    {
        ParticleTest::TearDown();
        g_GameTimer.SetFrameRate(m_wasRate);
        g_pfnMeasuredFps = m_wasFps;
        Run_Room = m_wasRunning;
        Room_Free();
    }
    static void Rates(int speed, int measured)
    {
        g_GameTimer.SetFrameRate(speed);
        g_measured = measured;
    }
    static const RParticleSystem& Above() { return *partsystems[static_cast<size_t>(ps_above)]; }

    CRoom* m_room = nullptr;
    CRoom* m_wasRunning = nullptr;
    double m_wasRate = 0;
    int (*m_wasFps)() = nullptr;
};

}  // namespace

TEST_F(ParticleEffects, SpeedFactorFollowsTheMeasuredRate)
{
    struct Case {
        int speed, measured;
        float f;
    };
    const Case cases[] = {{30, 30, 1.0f}, {60, 60, 0.5f}, {60, 45, 30.0f / 45.0f}, {60, 55, 0.5f}, {60, 20, 1.0f}, {20, 60, 1.0f}};
    for (const Case& c : cases) {
        Rates(c.speed, c.measured);
        EXPECT_FLOAT_EQ(Speed_Factor(), c.f) << c.speed << " " << c.measured;
    }
}

TEST_F(ParticleEffects, MediumExplosionAtHalfSpeed)
{
    Rates(60, 60);
    Effect_Create(false, 0, 100, 100, 1, 0xFFFFFF);
    ASSERT_EQ(Above().EmitterCount(), 1);
    const DynamicArrayOfRParticle& a = Above().emitters[0]->particles;
    ASSERT_EQ(a.count, 21);
    for (int i = 0; i < 20; ++i) {
        EXPECT_FLOAT_EQ(a.slots[i].speed, 2.0f);
        EXPECT_GE(a.slots[i].life, 24);
        EXPECT_LE(a.slots[i].life, 34);
        EXPECT_EQ(a.slots[i].color, 0xFFFFFFu);
    }
    EXPECT_EQ(a.slots[20].life, 34);
    EXPECT_EQ(a.slots[20].color, 0u);
    EXPECT_EQ(Above().depth, -15000.0f);
    EXPECT_EQ(partsystems[static_cast<size_t>(ps_below)]->depth, 50.0f);
}

TEST_F(ParticleEffects, LargeFireworkAndUnknownKinds)
{
    Effect_Create(true, 12, 0, 0, 2, 0);
    EXPECT_TRUE(types_created);
    EXPECT_EQ(parttypes.size(), 35u);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps_below) + ParticleSystem_Particles_Count(ps_above), 0);
    Effect_Create(true, 3, 0, 0, 2, 0);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps_below), 250);
    EXPECT_EQ(parttypes.size(), 35u);
    Effect_Clear();
    EXPECT_EQ(ParticleSystem_Particles_Count(ps_below), 0);
    EXPECT_TRUE(ParticleSystem_Exists(ps_below));
}

TEST_F(ParticleEffects, RainFallsFromAboveTheRoom)
{
    Effect_Create(false, 10, 0, 0, 1, 0xFFFFFF);
    const DynamicArrayOfRParticle& a = Above().emitters[0]->particles;
    ASSERT_EQ(a.count, 5);
    for (int i = 0; i < a.count; ++i) {
        EXPECT_EQ(a.slots[i].life, 96);
        EXPECT_GE(a.slots[i].y, -30.0f);
        EXPECT_LT(a.slots[i].y, -10.0f);
        EXPECT_GE(a.slots[i].x, 0.0f);
        EXPECT_LT(a.slots[i].x, 640 * 1.2f);
    }
}

TEST_F(ParticleEffects, SmokeScattersAroundThePoint)
{
    Effect_Create(false, 4, 100, 200, 0, 0xFFFFFF);
    const DynamicArrayOfRParticle& a = Above().emitters[0]->particles;
    ASSERT_EQ(a.count, 6);
    for (int i = 0; i < a.count; ++i) {
        EXPECT_GE(a.slots[i].x, 95.0f);
        EXPECT_LT(a.slots[i].x, 105.0f);
        EXPECT_GE(a.slots[i].y, 195.0f);
        EXPECT_LT(a.slots[i].y, 205.0f);
    }
}
