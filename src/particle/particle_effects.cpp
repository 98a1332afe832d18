/*
 * Built-in visual effects such as explosions, rings, smoke, stars, rain and snow. All particles go
 * into one of two shared systems, one drawn below and one above, which Eff_Check_Systems creates
 * on demand. Each effect reconfigures its own particle types on every call before emitting, so the
 * types hold whatever the last call set. Speed_Factor compares the step rate with the measured
 * frame rate and scales speeds up and lives down, so effects keep their timing when the game runs
 * faster than 30 steps per second.
 */
#include "particle/particle_effects.h"

#include <cmath>
#include "datafile/header.h"
#include "particle/particle_layers.h"
#include "particle/particle_system.h"
#include "platform/random_generator.h"
#include "platform/timing.h"
#include "room/room.h"

// The two shared effect systems, -1 until Eff_Check_Systems creates them.
int ps_below = -1, ps_above = -1;
// Returns the measured frame rate; when nothing installs it, Speed_Factor treats the rate as 0 and
// returns 1.
int (*g_pfnMeasuredFps)() = nullptr;

namespace {

// One particle type per size slot, except explosion with two per slot (a burst and a core), and
// rain and snow with a single type for every size.
int pt_explosion[6], pt_ring[3], pt_ellipse[3], pt_firework[3], pt_smoke[3], pt_smokeup[3], pt_star[3], pt_spark[3],
    pt_flare[3], pt_cloud[3], pt_rain[1], pt_snow[1];

// Small, medium (every value but 0 and 2) and large.
int SizeSlot(int size)
{
    return size == 0 ? 0 : size == 2 ? 2 : 1;
}

// Chooses one of three values by SizeSlot, so a size of 5 or -1 gets the medium value.
template <typename T> T Pick(int size, T small, T medium, T large)
{
    const int s = SizeSlot(size);
    return s == 0 ? small : s == 1 ? medium : large;
}

// A life of L steps at the speed factor: L / f to the nearest integer, ties to even.
int Life(float steps, float f)
{
    // Life(15, 0.5) = 30 steps; Life(25, 2) = 12.5, which rounds to 12.
    return static_cast<int>(std::nearbyint(steps / f));
}

void LifeRange(int t, float min, float max, float f)
{
    ParticleType_Life(t, Life(min, f), Life(max, f));
}

// Emits 20 particles of the burst type a in the given colour, plus one particle of the core type b
// with colour 0, which lives for the longest burst life and shrinks without moving.
void Explosion(int ps, float x, float y, int size, uint32_t colour, float f)
{
    const int s = SizeSlot(size);
    // Types 2s and 2s+1 are the burst and the core for size slot s.
    const int a = pt_explosion[2 * s], b = pt_explosion[2 * s + 1];
    const float sz = Pick(size, 0.1f, 0.3f, 0.4f);
    ParticleType_Shape(a, 10);
    ParticleType_Size(a, sz, sz, Pick(size, 0.05f, 0.1f, 0.2f) * f, 0);
    ParticleType_Orientation(a, 0, 360, 0, 0, false);
    ParticleType_Direction(a, 0, 360, 0, 0);
    const float speed = Pick(size, 2.0f, 4.0f, 7.0f) * f;
    ParticleType_Speed(a, speed, speed, Pick(size, -0.1f, -0.18f, -0.2f) * f, 0);
    ParticleType_Alpha2(a, 0.6f, 0);
    const float lmin = Pick(size, 10.0f, 12.0f, 15.0f), lmax = Pick(size, 15.0f, 17.0f, 20.0f);
    LifeRange(a, lmin, lmax, f);
    ParticleType_Shape(b, 10);
    ParticleType_Size(b, sz, sz, Pick(size, 0.1f, 0.2f, 0.4f) * f, 0);
    ParticleType_Orientation(b, 0, 360, 0, 0, false);
    ParticleType_Alpha2(b, 0.8f, 0);
    ParticleType_Life(b, Life(lmax, f), Life(lmax, f));
    ParticleSystem_Particles_Create_Color(ps, x, y, a, colour, 20);
    ParticleSystem_Particles_Create_Color(ps, x, y, b, 0, 1);
}

// The ellipse is the ring squashed to half its height.
void Ring(const int (&types)[3], bool ellipse, const float (&incr)[3], int ps, float x, float y, int size,
          uint32_t colour, float f)
{
    // Starts at size 0 and grows by the size-slot increment each step; the increment is scaled by
    // f, and the life is divided by f.
    const int t = types[SizeSlot(size)];
    ParticleType_Shape(t, 6);
    ParticleType_Alpha2(t, 1, 0);
    ParticleType_Size(t, 0, 0, Pick(size, incr[0], incr[1], incr[2]) * f, 0);
    if (ellipse) ParticleType_Scale(t, 1, 0.5f);
    LifeRange(t, Pick(size, 10.0f, 13.0f, 18.0f), Pick(size, 12.0f, 15.0f, 20.0f), f);
    ParticleSystem_Particles_Create_Color(ps, x, y, t, colour, 1);
}

void Firework(int ps, float x, float y, int size, uint32_t colour, float f)
{
    // The firework uses the medium slot's type for every size; only speed, life, gravity and count
    // depend on size.
    const int t = pt_firework[1];
    ParticleType_Shape(t, 8);
    ParticleType_Size(t, 0.1f, 0.2f, 0, 0);
    ParticleType_Speed(t, 0.5f * f, Pick(size, 3.0f, 6.0f, 8.0f) * f, 0, 0);
    ParticleType_Direction(t, 0, 360, 0, 0);
    ParticleType_Alpha2(t, 1, 0.4f);
    LifeRange(t, Pick(size, 15.0f, 20.0f, 30.0f), Pick(size, 25.0f, 30.0f, 40.0f), f);
    ParticleType_Gravity(t, Pick(size, 0.1f, 0.15f, 0.17f) * f, 270);
    // The count depends on size: 75, 150 or 250 particles.
    ParticleSystem_Particles_Create_Color(ps, x, y, t, colour, Pick(size, 75, 150, 250));
}

void Smoke(const int (&types)[3], bool up, int ps, float x, float y, int size, uint32_t colour, float f)
{
    const int t = types[SizeSlot(size)];
    ParticleType_Shape(t, 10);
    ParticleType_Size(t, Pick(size, 0.2f, 0.4f, 0.4f), Pick(size, 0.4f, 0.7f, 1.0f), -0.01f * f, 0);
    ParticleType_Alpha2(t, 0.4f, 0);
    const float life = Pick(size, 25.0f, 30.0f, 50.0f);
    LifeRange(t, life, life, f);
    if (up) {
        ParticleType_Speed(t, Pick(size, 3.0f, 5.0f, 6.0f) * f, Pick(size, 4.0f, 6.0f, 7.0f) * f, 0, 0);
        ParticleType_Direction(t, 90, 90, 0, 0);
    }
    // Scatters the particles in a square around (x, y), offsetting each coordinate by
    // VXRandom(2*h) - h, where h is 5, 15 or 30 by size.
    const int h = Pick(size, 5, 15, 30);
    for (int n = Pick(size, 6, 11, 16); n > 0; --n) {
        const float px = x - static_cast<float>(h) + static_cast<float>(VXRandom(2 * h));
        const float py = y - static_cast<float>(h) + static_cast<float>(VXRandom(2 * h));
        ParticleSystem_Particles_Create_Color(ps, px, py, t, colour, 1);
    }
}

void Star(const int (&types)[3], int shape, int ps, float x, float y, int size, uint32_t colour, float f)
{
    const int t = types[SizeSlot(size)];
    ParticleType_Shape(t, shape);
    const float sz = Pick(size, 0.4f, 0.75f, 1.2f);
    ParticleType_Size(t, sz, sz, Pick(size, -0.02f, -0.03f, -0.04f) * f, 0);
    ParticleType_Orientation(t, 0, 360, 0, 0, false);
    const float life = Pick(size, 20.0f, 25.0f, 30.0f);
    LifeRange(t, life, life, f);
    ParticleSystem_Particles_Create_Color(ps, x, y, t, colour, 1);
}

void Cloud(int ps, float x, float y, int size, uint32_t colour, float f)
{
    const int t = pt_cloud[SizeSlot(size)];
    ParticleType_Shape(t, 10);
    const float sz = Pick(size, 2.0f, 4.0f, 8.0f);
    ParticleType_Size(t, sz, sz, 0, 0);
    ParticleType_Scale(t, 1, 0.5f);
    ParticleType_Alpha3(t, 0, 0.3f, 0);
    LifeRange(t, 100, 100, f);
    ParticleSystem_Particles_Create_Color(ps, x, y, t, colour, 1);
}

void Rain(int ps, int size, uint32_t colour, float f)
{
    // Rain and snow cover the running room, so without one they emit nothing.
    if (Run_Room == nullptr) return;
    const int t = pt_rain[0];
    ParticleType_Shape(t, 3);
    ParticleType_Size(t, 0.2f, 0.3f, 0, 0);
    ParticleType_Orientation(t, 0, 0, 0, 0, true);
    ParticleType_Speed(t, 7 * f, 7 * f, 0, 0);
    ParticleType_Direction(t, 260, 260, 0, 0);
    ParticleType_Alpha1(t, 0.4f);
    // The life scales with room height: a 480-high room gives 96 steps at f = 1.
    const float life = static_cast<float>(Run_Room->m_height) * 0.2f;
    LifeRange(t, life, life, f);
    const float width = static_cast<float>(Run_Room->m_width);
    for (int n = Pick(size, 2, 5, 9); n > 0; --n) {
        // Starting x spans 1.2 room widths, so the slanted rain also reaches the right edge; start
        // y lies above the top of the room.
        const float px = width * static_cast<float>(fVXRandom(1.0) * 1.2);
        const float py = static_cast<float>(fVXRandom(20.0)) - 30.0f;
        ParticleSystem_Particles_Create_Color(ps, px, py, t, colour, 1);
    }
}

void Snow(int ps, int size, uint32_t colour, float f)
{
    if (Run_Room == nullptr) return;
    const int t = pt_snow[0];
    ParticleType_Shape(t, 13);
    ParticleType_Size(t, 0.1f, 0.25f, 0, 0);
    ParticleType_Alpha1(t, 0.6f);
    ParticleType_Orientation(t, 0, 360, 0, 0, false);
    ParticleType_Speed(t, 2.5f * f, 3 * f, 0, 0);
    ParticleType_Direction(t, 240, 300, 0, 20);
    // Half the room height: 240 steps for a 480-high room at f = 1.
    const float life = static_cast<float>(Run_Room->m_height) * 0.5f;
    LifeRange(t, life, life, f);
    const float width = static_cast<float>(Run_Room->m_width);
    for (int n = Pick(size, 1, 3, 7); n > 0; --n) {
        const float px = width * static_cast<float>(fVXRandom(1.0) * 1.2) - 60.0f;
        const float py = static_cast<float>(fVXRandom(20.0)) - 30.0f;
        ParticleSystem_Particles_Create_Color(ps, px, py, t, colour, 1);
    }
}

template <size_t N> void MakeTypes(int (&types)[N])
{
    for (int& t : types) t = ParticleType_Create();
}

}  // namespace

// Returns 1 unless both the target rate and the measured rate exceed 30. With rate 60 and measured
// 58, the ratio 1.03 is under 1.2, so the target gives 30/60 = 0.5; with measured 40 the ratio is
// 1.5, so 30/40 = 0.75 is used. Speeds are multiplied and lives divided by this value, so at 60
// steps per second an effect covers the same distance in the same time.
float Speed_Factor()
{
    // The target rate comes from the game timer when g_isOstrel is set, else from the running
    // room's speed; with neither, the factor is 1.
    int rate = 0;
    if (g_isOstrel) {
        rate = static_cast<int>(g_GameTimer.GetFPS());
    } else if (Run_Room != nullptr) {
        rate = Run_Room->m_speed;
    } else {
        return 1.0f;
    }
    const int fps = g_pfnMeasuredFps != nullptr ? g_pfnMeasuredFps() : 0;
    if (rate <= 30 || fps <= 30) return 1.0f;
    if (static_cast<float>(rate) / static_cast<float>(fps) < 1.2f) return 30.0f / static_cast<float>(rate);
    return 30.0f / static_cast<float>(fps);
}

void Eff_Create_Types()
{
    MakeTypes(pt_explosion);
    MakeTypes(pt_ring);
    MakeTypes(pt_ellipse);
    MakeTypes(pt_firework);
    MakeTypes(pt_smoke);
    MakeTypes(pt_smokeup);
    MakeTypes(pt_star);
    MakeTypes(pt_spark);
    MakeTypes(pt_flare);
    MakeTypes(pt_cloud);
    MakeTypes(pt_rain);
    MakeTypes(pt_snow);
}

// Recreates either shared system if it no longer exists; the below system gets depth 50 and the
// above system -15000. The effect types are created only once.
void Eff_Check_Systems()
{
    if (!ParticleSystem_Exists(ps_below)) {
        ps_below = ParticleSystem_Create(-1, true);
        ParticleSystem_Depth(ps_below, 50);
    }
    if (!ParticleSystem_Exists(ps_above)) {
        ps_above = ParticleSystem_Create(-1, true);
        ParticleSystem_Depth(ps_above, -15000);
    }
    if (!types_created) {
        Eff_Create_Types();
        types_created = true;
    }
}

// The shared systems are ensured before kind is examined, so even an unknown kind, which emits
// nothing, leaves them in place.
void Effect_Create(bool below, int kind, float x, float y, int size, uint32_t colour)
{
    Eff_Check_Systems();
    const int ps = below ? ps_below : ps_above;
    const float f = Speed_Factor();
    // Per size slot, how fast a ring or ellipse grows each step; the ellipse grows faster.
    static constexpr float kRingIncr[3] = {0.15f, 0.25f, 0.4f}, kEllipseIncr[3] = {0.2f, 0.35f, 0.6f};
    switch (kind) {
    case 0: Explosion(ps, x, y, size, colour, f); break;
    case 1: Ring(pt_ring, false, kRingIncr, ps, x, y, size, colour, f); break;
    case 2: Ring(pt_ellipse, true, kEllipseIncr, ps, x, y, size, colour, f); break;
    case 3: Firework(ps, x, y, size, colour, f); break;
    case 4: Smoke(pt_smoke, false, ps, x, y, size, colour, f); break;
    case 5: Smoke(pt_smokeup, true, ps, x, y, size, colour, f); break;
    case 6: Star(pt_star, 4, ps, x, y, size, colour, f); break;
    case 7: Star(pt_spark, 9, ps, x, y, size, colour, f); break;
    case 8: Star(pt_flare, 8, ps, x, y, size, colour, f); break;
    case 9: Cloud(ps, x, y, size, colour, f); break;
    case 10: Rain(ps, size, colour, f); break;
    case 11: Snow(ps, size, colour, f); break;
    default: break;
    }
}

// Removes the particles of both shared systems but keeps the systems and their types.
void Effect_Clear()
{
    ParticleSystem_Particles_Clear(ps_below);
    ParticleSystem_Particles_Clear(ps_above);
}

// Drops the indexes without destroying anything, so the next Eff_Check_Systems creates fresh
// systems.
void Effect_Forget()
{
    ps_below = ps_above = -1;
}
