#include "particle/particle_update.h"

#include <algorithm>
#include <cmath>
#include "particle/particle_system.h"
#include "platform/error_raise.h"
#include "platform/random_generator.h"
#include "script/profiler.h"

namespace {

constexpr float kPi = 3.1415927f;

DynamicArrayOfRParticle& Particles(int ps, int e)
{
    return partsystems[static_cast<size_t>(ps)]->emitters[static_cast<size_t>(e)]->particles;
}

// A negative spawn number n spawns one particle with chance 1 in |n|.
int SpawnCount(int n)
{
    if (n >= 0) return n;
    const double u = fVXRandom(1.0);
    return static_cast<long long>(std::fabs(static_cast<double>(n)) * u) == 0 ? 1 : 0;
}

// Spawned particles go where particles created at a point go, with the same checks.
void Spawn(int ps, int type, int n, float x, float y)
{
    ParticleSystem_Particles_Create(ps, x, y, type, n);
}

// Triangle wave between -1 and 1 for v in [0, 4).
inline float Tri(float v)
{
    return (v > 2.0f ? 4.0f - v : v) - 1.0f;
}

inline void ShapeOne(RParticle& p, const RParticleType& t)
{
    p.size = std::max(0.0f, p.size + t.size_incr);
    if (t.colmode == 1 || t.colmode == 2) Compute_Color(p);
    const float r = p.life >= 1 ? 2.0f * static_cast<float>(p.age) / static_cast<float>(p.life) : 1.0f;
    p.alpha = r < 1.0f ? (1.0f - r) * t.alpha1 + r * t.alpha2 : (2.0f - r) * t.alpha2 + (r - 1.0f) * t.alpha3;
}

// The gravity of a type as a step vector, worked out once per run of particles of that type.
struct Gravity {
    int type = -1;
    float gx = 0, gy = 0;
    void For(int ind, const RParticleType& t)
    {
        if (ind == type) return;
        type = ind;
        const float g = t.grav_dir * kPi / 180.0f;
        gx = t.grav_amount * std::cos(g);
        gy = t.grav_amount * std::sin(g);
    }
};

inline void MoveOne(RParticle& p, const RParticleType& t, const Gravity& gravity)
{
    p.xold = p.x;
    p.yold = p.y;
    p.speed = std::max(0.0f, p.speed + t.speed_incr);
    p.direction += t.dir_incr;
    p.angle += t.ang_incr;
    if (t.grav_amount != 0) {
        const float a = p.direction * kPi / 180.0f;
        const float vx = p.speed * std::cos(a) + gravity.gx;
        const float vy = -gravity.gy - p.speed * std::sin(a);
        float dir;
        if (vx != 0) {
            const float d = std::atan2(vy, vx) * 180.0f / kPi;
            dir = d > 0 ? 360.0f - d : -d;
        } else {
            dir = vy > 0 ? 270.0f : 90.0f;
        }
        p.direction = dir - std::floor(dir / 360.0f) * 360.0f;
        p.speed = std::sqrt(vx * vx + vy * vy);
    }
    float d = p.direction, s = p.speed;
    if (t.dir_wiggle != 0) d += Tri(static_cast<float>((p.age + 3 * p.seed) % 24) / 6.0f) * t.dir_wiggle;
    if (t.speed_wiggle != 0) s += Tri(static_cast<float>((p.age + 4 * p.seed) % 20) / 5.0f) * t.speed_wiggle;
    const float rad = d * kPi / 180.0f;
    p.x += std::cos(rad) * s;
    p.y -= std::sin(rad) * s;
}

}  // namespace

namespace {
// Living particles keep their order and move down over the dead ones.
void Compact(DynamicArrayOfRParticle& a)
{
    int kept = 0;
    for (int i = 0; i < a.count; ++i) {
        if (!a.slots[static_cast<size_t>(i)].alive) continue;
        if (kept != i) a.slots[static_cast<size_t>(kept)] = a.slots[static_cast<size_t>(i)];
        ++kept;
    }
    a.count = kept;
}

void AgeAndSpawn(int ps, int emitter)
{
    for (int i = 0; i < Particles(ps, emitter).count; ++i) {
        // Spawns may grow this very array: the particle is looked up afresh after each.
        RParticle* p = &Particles(ps, emitter).slots[static_cast<size_t>(i)];
        const RParticleType* t = ParticleType_Get(p->type);
        ++p->age;
        const float x = p->x, y = p->y;
        const int type = p->type;
        if (p->age >= p->life) {
            p->alive = false;
            if (t != nullptr) {
                const int n = SpawnCount(t->death_number);
                if (n != 0) Spawn(ps, t->death_type, n, x, y);
            }
            continue;
        }
        if (t == nullptr || t->step_number == 0) continue;
        const int n = SpawnCount(t->step_number);
        if (n == 0) continue;
        if (t->step_type == type) {
            VXError("Error: a particle cannot spawn another of the same type");
            continue;
        }
        Spawn(ps, t->step_type, n, x, y);
    }
}
}  // namespace

void HandleLife(int ps, int emitter)
{
    // The same-type error may leave by a script exception: the dead still go, or they would die
    // and spawn again in the next update.
    try {
        AgeAndSpawn(ps, emitter);
    } catch (...) {
        Compact(Particles(ps, emitter));
        throw;
    }
    Compact(Particles(ps, emitter));
}

void HandleMotion(int ps, int emitter)
{
    DynamicArrayOfRParticle& a = Particles(ps, emitter);
    const int n = a.count;
    Gravity gravity;
    for (int i = 0; i < n; ++i) {
        RParticle& p = a.slots[static_cast<size_t>(i)];
        const RParticleType* t = ParticleType_Get(p.type);
        if (t == nullptr) continue;
        if (t->grav_amount != 0) gravity.For(p.type, *t);
        MoveOne(p, *t, gravity);
    }
}

void HandleShape(int ps, int emitter)
{
    DynamicArrayOfRParticle& a = Particles(ps, emitter);
    for (int i = 0; i < a.count; ++i) {
        RParticle& p = a.slots[static_cast<size_t>(i)];
        if (const RParticleType* t = ParticleType_Get(p.type)) ShapeOne(p, *t);
    }
}

void ParticleSystem_Update(int ps)
{
    if (!ParticleSystem_Exists(ps)) return;
    for (int e = 0; ParticleSystem_Exists(ps) && e < partsystems[static_cast<size_t>(ps)]->EmitterCount(); ++e) {
        RParticleEmitter* em = partsystems[static_cast<size_t>(ps)]->emitters[static_cast<size_t>(e)];
        // A free slot still holding particles (made at a point after it drained) is updated too,
        // so they do not stay on screen for ever.
        if (!em->enabled || (!em->created && !em->draining && em->particles.count == 0)) continue;
        HandleLife(ps, e);
        HandleMotion(ps, e);
        HandleShape(ps, e);
        if (em->mode != 1 && em->number != 0) ParticleSystem_Emitter_Burst(ps, e, em->parttype, em->number);
        if (em->particles.count == 0) em->draining = false;
    }
}

void ParticleSystem_UpdateAll()
{
    ProfileScope profile(PROFILE_KIND_ENGINE, PROFILE_ParticleSystem_UpdateAll);
    for (size_t ps = 0; ps < partsystems.size(); ++ps) {
        const RParticleSystem* s = partsystems[ps];
        if (s != nullptr && s->automaticupdate) ParticleSystem_Update(static_cast<int>(ps));
    }
}
