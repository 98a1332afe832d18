// Birth and the per-step update: the values a seeded game must see.
#include <cmath>
#include <stdexcept>
#include "draw/colour.h"
#include "particle/particle_fixture.h"
#include "support/random_state.h"

namespace {

// Gives the direction of the last step's movement in degrees, with y negated because screen y
// grows downward. 0 points right and positive angles turn counter-clockwise on screen. For
// example, a move of (1, +1) on screen gives -45.
float MoveDirection(const RParticle& p)
{
    return std::atan2(-(p.y - p.yold), p.x - p.xold) * 180.0f / 3.1415927f;
}

}  // namespace

using ParticleUpdate = ParticleTest;

// Gravity 0.5 pointing down is added to a velocity of 2 pointing right. That gives the vector (2,
// -0.5) with y up, whose angle atan2(-0.5, 2) is -14.04 degrees; wrapped, this is 345.96. Its
// length is sqrt(4.25), which is 2.06.
TEST_F(ParticleUpdate, GravityTurnsAndSpeedsTheMotion)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int t = StillType();
    ParticleType_Speed(t, 2, 2, 0, 0);
    ParticleType_Gravity(t, 0.5f, 270);
    ParticleSystem_Particles_Create(ps, 0, 0, t, 1);
    ParticleSystem_Update(ps);
    EXPECT_NEAR(P(ps, 0, 0).direction, 345.96f, 0.01f);
    EXPECT_NEAR(P(ps, 0, 0).speed, 2.06f, 0.01f);
}

// The stored direction stays 0, while each step's actual movement is turned by a wiggle of 10
// degrees. The offsets rise by 10/6 per update until they reach 0 at age 6.
TEST_F(ParticleUpdate, DirectionWiggleOffsetsOnlyTheMovement)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int t = StillType();
    ParticleType_Speed(t, 1, 1, 0, 0);
    ParticleType_Direction(t, 0, 0, 0, 10);
    ParticleSystem_Particles_Create(ps, 0, 0, t, 1);
    // Setting the particle's seed to 0 after birth pins the wiggle's phase, so the expected
    // offsets do not depend on the random draw made at birth.
    P(ps, 0, 0).seed = 0;
    const float expected[6] = {-8.33f, -6.67f, -5.0f, -3.33f, -1.67f, 0.0f};
    for (float e : expected) {
        ParticleSystem_Update(ps);
        EXPECT_NEAR(MoveDirection(P(ps, 0, 0)), e, 0.01f) << "age " << P(ps, 0, 0).age;
        EXPECT_EQ(P(ps, 0, 0).direction, 0.0f);
    }
}

TEST_F(ParticleUpdate, SpeedAndSizeStopAtZero)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int t = StillType();
    // A speed of 1 and a size of 1, each with an increment of -5, would go below zero on the first
    // update; both are clamped to 0 and stay there.
    ParticleType_Speed(t, 1, 1, -5, 0);
    ParticleType_Size(t, 1, 1, -5, 0);
    ParticleSystem_Particles_Create(ps, 0, 0, t, 1);
    ParticleSystem_Update(ps);
    ParticleSystem_Update(ps);
    EXPECT_EQ(P(ps, 0, 0).speed, 0.0f);
    EXPECT_EQ(P(ps, 0, 0).size, 0.0f);
}

TEST_F(ParticleUpdate, TypeSettersAndDefaults)
{
    const int t = ParticleType_Create();
    // With two alpha values the middle one is their average, (0.2 + 1.0) / 2 = 0.6, and the third
    // equals the second value given.
    ParticleType_Alpha2(t, 0.2f, 1.0f);
    const RParticleType& p = *ParticleType_Get(t);
    EXPECT_FLOAT_EQ(p.alpha1, 0.2f);
    EXPECT_FLOAT_EQ(p.alpha2, 0.6f);
    EXPECT_FLOAT_EQ(p.alpha3, 1.0f);
    ParticleType_Color_RGB(t, 1, 2, 3, 4, 5, 6);
    ParticleType_Clear(t);
    EXPECT_EQ(ParticleType_Get(t)->colpar[3], 4u);  // the last three values survive a clear
    EXPECT_EQ(ParticleType_Get(t)->colmode, 0);
    // A cleared type is back to its default life, and its colour mode is 0.
    EXPECT_EQ(ParticleType_Get(t)->life_min, 100);
    // Slots are reused lowest first; the table grows by one.
    const int a = ParticleType_Create(), b = ParticleType_Create();
    ParticleType_Destroy(a);
    EXPECT_FALSE(ParticleType_Exists(a));
    // The destroyed slot a is the lowest free one, so it is handed out again. The next create then
    // appends at b + 1.
    EXPECT_EQ(ParticleType_Create(), a);
    EXPECT_EQ(ParticleType_Create(), b + 1);
}

TEST_F(ParticleUpdate, ReversedSizeRangeTakesNoDraw)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int t = StillType();
    // A minimum above the maximum takes the minimum, 2, without drawing a random number.
    ParticleType_Size(t, 2, 1, 0, 0);
    InitRandom(42);
    ParticleSystem_Particles_Create(ps, 0, 0, t, 1);
    EXPECT_EQ(P(ps, 0, 0).size, 2.0f);
    EXPECT_TRUE(testsupport::RandomStandsAfter(42, 1));  // the seed's draw only
}

// The generator is reseeded with the same value afterwards and the same draws are replayed. The
// expected values therefore state the birth order: five unit draws for speed, direction, angle,
// life and colour, then the size, then the image below 10000, then the seed below 100000.
TEST_F(ParticleUpdate, BirthDrawsInOrder)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int t = ParticleType_Create();
    ParticleType_Speed(t, 1, 2, 0, 0);
    ParticleType_Direction(t, 10, 20, 0, 0);
    ParticleType_Orientation(t, 30, 40, 0, 0, false);
    ParticleType_Life(t, 50, 60);
    ParticleType_Color_Mix(t, 0x000000, 0xFFFFFF);
    ParticleType_Size(t, 3, 4, 0, 0);
    ParticleType_Sprite(t, -1, true, false, true);
    InitRandom(7);
    ParticleSystem_Particles_Create(ps, 0, 0, t, 1);
    InitRandom(7);
    const double u[5] = {fVXRandom(1), fVXRandom(1), fVXRandom(1), fVXRandom(1), fVXRandom(1)};
    const double size = fVXRandom(1);
    const int image = VXRandom(10000), seed = VXRandom(100000);
    const RParticle& p = P(ps, 0, 0);
    EXPECT_FLOAT_EQ(p.speed, static_cast<float>(1 + u[0]));
    EXPECT_FLOAT_EQ(p.direction, static_cast<float>(10 + 10 * u[1]));
    EXPECT_FLOAT_EQ(p.angle, static_cast<float>(30 + 10 * u[2]));
    // Life is computed in float and then truncated to an int, so the expected value goes through
    // the same two casts.
    EXPECT_EQ(p.life, static_cast<int>(static_cast<float>(50 + 10 * u[3])));
    EXPECT_EQ(p.color, Color_Merge(0x000000, 0xFFFFFF, static_cast<float>(u[4])));
    EXPECT_FLOAT_EQ(p.size, static_cast<float>(3 + size));
    EXPECT_EQ(p.image, image);
    EXPECT_EQ(p.seed, seed);
}

TEST_F(ParticleUpdate, LifeZeroAndOneDieInTheFirstUpdate)
{
    const int ps = ParticleSystem_Create(-1, false);
    // The same system is reused for both lives, and the count drops back to 0 after each update.
    for (int life : {0, 1}) {
        ParticleSystem_Particles_Create(ps, 0, 0, StillType(life), 1);
        EXPECT_EQ(ParticleSystem_Particles_Count(ps), 1);
        ParticleSystem_Update(ps);
        EXPECT_EQ(ParticleSystem_Particles_Count(ps), 0) << "life " << life;
    }
}

// For a life of 10 the colour at age a is a merge at a/10; age 5, for example, gives 0.5 of the
// way to 0xC8C8C8. At age 10 the particle is removed, so the end colour is never shown.
TEST_F(ParticleUpdate, TwoColoursFollowLifeAndNeverShowTheLast)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int t = StillType(10);
    ParticleType_Color2(t, 0x000000, 0xC8C8C8);
    ParticleSystem_Particles_Create(ps, 0, 0, t, 1);
    EXPECT_EQ(P(ps, 0, 0).color, 0x000000u);
    for (int age = 1; age <= 9; ++age) {
        ParticleSystem_Update(ps);
        ASSERT_EQ(Count(ps, 0), 1);
        EXPECT_EQ(P(ps, 0, 0).color, Color_Merge(0, 0xC8C8C8, age / 10.0f)) << age;
        EXPECT_NE(P(ps, 0, 0).color, 0xC8C8C8u);
    }
    ParticleSystem_Update(ps);
    EXPECT_EQ(Count(ps, 0), 0);
}

TEST_F(ParticleUpdate, AlphaRunsThroughTheThreeValues)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int t = StillType(4);
    // For a life of 4, age 1 is a quarter of the life, halfway from alpha1 to alpha2, giving 0.5.
    // Age 2 lands on alpha2, 1.0. Age 3 is halfway from alpha2 to alpha3, giving 0.75.
    ParticleType_Alpha3(t, 0.0f, 1.0f, 0.5f);
    ParticleSystem_Particles_Create(ps, 0, 0, t, 1);
    const float expected[3] = {0.5f, 1.0f, 0.75f};
    for (float a : expected) {
        ParticleSystem_Update(ps);
        EXPECT_FLOAT_EQ(P(ps, 0, 0).alpha, a);
    }
}

TEST_F(ParticleUpdate, SpawningItsOwnTypeIsAnErrorOncePerParticle)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int t = StillType();
    // A type set to spawn itself raises the error once for each of the three particles in one
    // update and spawns nothing.
    ParticleType_Step(t, 1, t);
    ParticleSystem_Particles_Create(ps, 0, 0, t, 3);
    ParticleSystem_Update(ps);
    ASSERT_EQ(Errors().size(), 3u);
    EXPECT_EQ(Errors()[0], "Error: a particle cannot spawn another of the same type");
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 3);
}

TEST_F(ParticleUpdate, SpawnsIntoEmitterZeroAgeInTheSamePass)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int child = StillType();
    const int parent = StillType();
    ParticleType_Step(parent, 1, child);
    ParticleSystem_Particles_Create(ps, 5, 6, parent, 1);
    // The child is appended to emitter 0 at the parent's position and is updated in the same pass,
    // so it already has age 1.
    ParticleSystem_Update(ps);
    ASSERT_EQ(Count(ps, 0), 2);
    EXPECT_EQ(P(ps, 0, 1).type, child);
    EXPECT_EQ(P(ps, 0, 1).age, 1);
    EXPECT_EQ(P(ps, 0, 1).x, 5.0f);
}

TEST_F(ParticleUpdate, DeathSpawnsAtTheLastPositionAndCompactsInBirthOrder)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int child = StillType();
    const int shortLived = StillType(1);
    // The short-lived particle sits between two long-lived ones. When it dies, the survivors keep
    // their birth order in slots 0 and 1, and its two children follow at its last position.
    ParticleType_Death(shortLived, 2, child);
    const int other = StillType();
    ParticleSystem_Particles_Create(ps, 1, 1, other, 1);
    ParticleSystem_Particles_Create(ps, 3, 3, shortLived, 1);
    ParticleSystem_Particles_Create(ps, 2, 2, other, 1);
    ParticleSystem_Update(ps);
    ASSERT_EQ(Count(ps, 0), 4);
    EXPECT_EQ(P(ps, 0, 0).xold, 1.0f);
    EXPECT_EQ(P(ps, 0, 1).xold, 2.0f);
    EXPECT_EQ(P(ps, 0, 2).type, child);
    EXPECT_EQ(P(ps, 0, 3).x, 3.0f);
}

TEST_F(ParticleUpdate, NegativeStepNumbersSpawnAboutOneInN)
{
    const int ps = ParticleSystem_Create(-1, false);
    // A child lives through the pass it was born in and the next: after each update the children
    // present are those of that step.
    const int child = StillType(2);
    const int parent = StillType(100000);
    // A negative step count of -4 spawns with about a one-in-four chance per parent per step. With
    // 100 parents over 40 steps there are 4000 tries, so the rate is expected near 0.25.
    ParticleType_Step(parent, -4, child);
    ParticleSystem_Particles_Create(ps, 0, 0, parent, 100);
    int spawned = 0;
    for (int step = 0; step < 40; ++step) {
        ParticleSystem_Update(ps);
        // The parents live 100000 steps and never die, so anything above 100 counts only the
        // children present after that update.
        spawned += Count(ps, 0) - 100;
    }
    EXPECT_NEAR(spawned / 4000.0, 0.25, 0.03);
}

TEST_F(ParticleUpdate, DestroyedTypeAgesButDoesNotMove)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int t = StillType(3);
    ParticleType_Speed(t, 1, 1, 0, 0);
    ParticleSystem_Particles_Create(ps, 0, 0, t, 1);
    // Destroying the type after birth leaves the particle in place. It keeps ageing toward its
    // life of 3 but no longer moves.
    ParticleType_Destroy(t);
    ParticleSystem_Update(ps);
    EXPECT_EQ(P(ps, 0, 0).x, 0.0f);
    ParticleSystem_Update(ps);
    ParticleSystem_Update(ps);
    EXPECT_EQ(ParticleSystem_Particles_Count(ps), 0);
}

TEST_F(ParticleUpdate, UpdateAllSkipsSystemsWithoutAutomaticUpdate)
{
    const int a = ParticleSystem_Create(-1, false), b = ParticleSystem_Create(-1, false);
    const int t = StillType();
    ParticleSystem_Particles_Create(a, 0, 0, t, 1);
    ParticleSystem_Particles_Create(b, 0, 0, t, 1);
    // Turning off automatic update on b makes UpdateAll skip it, while a still ages.
    ParticleSystem_AutomaticUpdate(b, false);
    ParticleSystem_UpdateAll();
    EXPECT_EQ(P(a, 0, 0).age, 1);
    EXPECT_EQ(P(b, 0, 0).age, 0);
}

TEST_F(ParticleUpdate, WithoutTheLayerSystemNoSystemIsMade)
{
    // With the layer system off, creating a particle system fails with -1, while particle types
    // can still be made.
    g_isOstrel = false;
    EXPECT_EQ(ParticleSystem_Create(-1, true), -1);
    EXPECT_GE(ParticleType_Create(), 0);
}

TEST_F(ParticleUpdate, AThrownSameTypeErrorStillRemovesTheDead)
{
    const int ps = ParticleSystem_Create(-1, false);
    const int dying = StillType(1);
    const int looping = StillType();
    ParticleType_Step(looping, 1, looping);
    ParticleSystem_Particles_Create(ps, 0, 0, dying, 1);
    ParticleSystem_Particles_Create(ps, 0, 0, looping, 1);
    // This handler throws on the first same-type error. The previous counting handler it returns
    // is put back after the update.
    const ErrorActionHandler counting = ErrorRaise_SetHandler([](const char* message, bool, bool) { throw std::runtime_error(message); });
    EXPECT_THROW(ParticleSystem_Update(ps), std::runtime_error);
    ErrorRaise_SetHandler(counting);
    // The dying particle was born first, yet it is still gone after the exception, leaving only
    // the looping one in slot 0.
    ASSERT_EQ(Count(ps, 0), 1);
    EXPECT_EQ(P(ps, 0, 0).type, looping);
}

// Runs of four like particles take the batched motion; a fifth takes the single one. Both must
// follow the plain trigonometry of the motion, lane for lane, in every quadrant and beyond a turn.
TEST_F(ParticleUpdate, BatchedAndSingleMotionAgreeWithPlainTrigonometry)
{
    struct Case {
        float direction, speed, gravity, gravityDir;
    };
    const Case cases[] = {
        {0, 2, 0, 0},      {45, 1.5f, 0, 0},  {90, 3, 0, 0},        {135, 1, 0.25f, 45}, {180, 2, 0.5f, 270},
        {270, 2, 0.5f, 270}, {359.9f, 4, 0.1f, 180}, {-30, 2, 0, 0}, {725, 1, 0, 0},     {-1000, 2, 0.3f, 10},
    };
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    for (const Case& c : cases) {
        // Each case starts from empty tables, so the new system and its emitter are the first ones
        // again.
        INITIALIZE_Particle_Main();
        const int ps = ParticleSystem_Create(-1, false);
        const int t = StillType();
        ParticleType_Speed(t, c.speed, c.speed, 0, 0);
        ParticleType_Direction(t, c.direction, c.direction, 0, 0);
        ParticleType_Gravity(t, c.gravity, c.gravityDir);
        // Three colours make the colour and alpha change with age, so the per-lane comparison
        // below also covers the batched colour path.
        ParticleType_Color3(t, 0x102030, 0x80A0C0, 0xFFFFFF);
        ParticleSystem_Particles_Create(ps, 10, 20, t, 5);
        // A double-precision model of the motion, stepped alongside the system below.
        double x = 10, y = 20, dir = c.direction, speed = c.speed;
        for (int step = 0; step < 3; ++step) {
            ParticleSystem_Update(ps);
            // Gravity is added to the velocity as a vector, with y measured downward on screen.
            // The screen angle d is then turned into a counter-clockwise direction in [0, 360);
            // for example, a d of 14 becomes 346, and a d of -14 becomes 14.
            if (c.gravity != 0) {
                const double vx = speed * std::cos(dir * kRad) + c.gravity * std::cos(c.gravityDir * kRad);
                const double vy = -c.gravity * std::sin(c.gravityDir * kRad) - speed * std::sin(dir * kRad);
                const double d = std::atan2(vy, vx) / kRad;
                dir = d > 0 ? 360 - d : -d;
                speed = std::hypot(vx, vy);
            }
            // Position moves after the direction and speed have been updated, so each step uses
            // the new velocity.
            x += std::cos(dir * kRad) * speed;
            y -= std::sin(dir * kRad) * speed;
        }
        for (int i = 0; i < 5; ++i) {
            const RParticle& p = P(ps, 0, i);
            SCOPED_TRACE(testing::Message() << "direction " << c.direction << " gravity " << c.gravity << " particle " << i);
            EXPECT_NEAR(p.x, x, 1e-3);
            EXPECT_NEAR(p.y, y, 1e-3);
            EXPECT_NEAR(p.speed, speed, 1e-4);
            // Direction is compared only when gravity rewrites it, since without gravity the
            // stored value such as 725 or -30 is left as given. remainder() folds whole turns
            // away.
            if (c.gravity != 0) EXPECT_NEAR(std::remainder(p.direction - dir, 360.0), 0.0, 1e-3);
            // Lane 4 takes the single-particle path, so every batched lane must match it exactly.
            EXPECT_EQ(p.color, P(ps, 0, 4).color);
            EXPECT_EQ(p.alpha, P(ps, 0, 4).alpha);
        }
    }
}
