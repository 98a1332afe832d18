// Emitter slots, bursts, regions and streams.
#include <cmath>
#include "particle/particle_fixture.h"

using ParticleEmitters = ParticleTest;

TEST_F(ParticleEmitters, DrainedSlotsAreReused)
{
    const int ps = ParticleSystem_Create(-1, false);
    for (int k = 0; k < 3; ++k) EXPECT_EQ(ParticleSystem_Emitter_Create(ps), k);
    EXPECT_EQ(activeParticleEmitters, 3);
    ParticleSystem_Emitter_Destroy(ps, 1);
    EXPECT_FALSE(ParticleSystem_Emitter_Exists(ps, 1));
    EXPECT_EQ(activeParticleEmitters, 2);
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps), 3);  // still draining until an update
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps), 1);
}

TEST_F(ParticleEmitters, DestroyedEmitterStopsStreamingWhileItsParticlesLive)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int t = StillType(3);
    const int e = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Stream(ps, e, t, 5);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 5);
    ParticleSystem_Emitter_Destroy(ps, e);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 5);  // draining particles count
    ParticleSystem_Update(ps);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 5);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 0);
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps), e);
}

TEST_F(ParticleEmitters, NegativeBurstEmitsOneAboutOneTimeInN)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int t = StillType();
    const int e = ParticleSystem_Emitter_Create(ps);
    for (uint32_t seed = 0; seed < 3000; ++seed) {
        InitRandom(seed);
        ParticleSystem_Emitter_Burst(ps, e, t, -3);
    }
    EXPECT_NEAR(ParticleSystem_Particles_Count(ps) / 3000.0, 1.0 / 3.0, 0.03);
    const int before = ParticleSystem_Particles_Count(ps);
    ParticleSystem_Emitter_Burst(ps, e, t, 0);
    ParticleSystem_Emitter_Burst(ps, e, t + 1, 10);  // no such type: nothing
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), before);
}

TEST_F(ParticleEmitters, RegionShapesKeepTheirPoints)
{
    struct Case {
        int shape, distribution;
    };
    const Case cases[] = {{PART_EREGION_LINE, PART_EDIST_LINEAR}, {PART_EREGION_LINE, PART_EDIST_GAUSSIAN},
                          {PART_EREGION_LINE, PART_EDIST_INVGAUSSIAN}, {PART_EREGION_ELLIPSE, PART_EDIST_GAUSSIAN},
                          {PART_EREGION_ELLIPSE, PART_EDIST_INVGAUSSIAN}, {PART_EREGION_DIAMOND, PART_EDIST_LINEAR}};
    const int t = StillType();
    for (const Case& c : cases) {
        const int ps = ParticleSystem_Create(-1, false);
        const int e = ParticleSystem_Emitter_Create(ps);
        ParticleSystem_Emitter_Region(ps, e, 0, 100, 0, 50, c.shape, c.distribution);
        ParticleSystem_Emitter_Burst(ps, e, t, 500);
        ASSERT_EQ(Count(ps, e), 500);
        for (int i = 0; i < 500; ++i) {
            const float u = P(ps, e, i).x / 100.0f - 0.5f, v = P(ps, e, i).y / 50.0f - 0.5f;
            if (c.shape == PART_EREGION_LINE) {
                ASSERT_NEAR(P(ps, e, i).y, P(ps, e, i).x / 2, 1e-3) << c.distribution;
            } else if (c.shape == PART_EREGION_ELLIPSE) {
                ASSERT_LE(u * u + v * v, 0.25f + 1e-5f) << c.distribution;
            } else {
                ASSERT_LE(std::fabs(u) + std::fabs(v), 0.5f + 1e-5f);
            }
        }
        ParticleSystem_Destroy(ps);
    }
}

TEST_F(ParticleEmitters, GaussianGathersAtTheMiddleAndInverseAtTheEdges)
{
    const int t = StillType();
    double middle[3] = {};
    for (int d = 0; d < 3; ++d) {
        const int ps = ParticleSystem_Create(-1, false);
        const int e = ParticleSystem_Emitter_Create(ps);
        ParticleSystem_Emitter_Region(ps, e, 0, 1, 0, 0, PART_EREGION_RECTANGLE, d);
        ParticleSystem_Emitter_Burst(ps, e, t, 2000);
        for (int i = 0; i < 2000; ++i) middle[d] += std::fabs(P(ps, e, i).x - 0.5f) < 0.25f ? 1 : 0;
    }
    EXPECT_NEAR(middle[0] / 2000, 0.5, 0.05);
    EXPECT_GT(middle[1] / 2000, 0.75);
    EXPECT_LT(middle[2] / 2000, 0.4);
}

TEST_F(ParticleEmitters, ParticlesAtAPointMakeEmitterZero)
{
    const int ps = ParticleSystem_Create(-1, false);
    ParticleSystem_Particles_Create(ps, 3, 4, StillType(), 2);
    EXPECT_TRUE(ParticleSystem_Emitter_Exists(ps, 0));
    EXPECT_EQ(Count(ps, 0), 2);
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps), 1);
}

TEST_F(ParticleEmitters, ColouredParticlesKeepTheGivenColour)
{
    const int ps = ParticleSystem_Create(-1, false);
    ParticleSystem_Particles_Create_Color(ps, 0, 0, StillType(), 0x123456, 1);
    EXPECT_EQ(P(ps, 0, 0).color, 0x123456u);
}

TEST_F(ParticleEmitters, ParticlesAtAPointInADrainedEmitterZeroAreUpdated)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int e = ParticleSystem_Emitter_Create(ps);
    ParticleSystem_Emitter_Destroy(ps, e);
    ParticleSystem_Update(ps);
    ParticleSystem_Particles_Create(ps, 0, 0, StillType(2), 1);
    ParticleSystem_Update(ps);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 0);
}

TEST_F(ParticleEmitters, InvalidIndicesDoNothing)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int t = StillType();
    EXPECT_EQ(ParticleSystem_Emitter_Create(ps + 1), -1);
    ParticleSystem_Emitter_Burst(ps, 0, t, 5);
    ParticleSystem_Emitter_Burst(ps, -1, t, 5);
    ParticleSystem_Emitter_Region(ps, 3, 0, 1, 0, 1, 0, 0);
    ParticleSystem_Emitter_Stream(ps, 9, t, 1);
    ParticleSystem_Emitter_Stream(-1, 0, t, 1);
    ParticleSystem_Particles_Create(ps + 5, 0, 0, t, 1);
    ParticleSystem_Particles_Create(ps, 0, 0, t + 7, 1);
    ParticleSystem_Update(-3);
    ParticleSystem_Clear(99, true);
    ParticleSystem_Destroy(99);
    ParticleType_Size(99, 1, 1, 1, 1);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 0);
    EXPECT_EQ(ParticleSystem_Particles_Count(99), 0);
    EXPECT_FALSE(ParticleSystem_Emitter_Exists(ps, 0));
}

TEST_F(ParticleEmitters, SystemSlotsAreReusedLowestFirst)
{
    const int a = ParticleSystem_Create(-1, false);
    ParticleSystem_Create(-1, false);
    ParticleSystem_Create(-1, false);
    ParticleSystem_Destroy(a);
    EXPECT_EQ(ParticleSystem_Create(-1, false), a);
}
