#include "particle/particle_update.h"

#include <algorithm>
#include <cmath>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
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

// Sine and cosine of an angle in degrees. Reduced by whole quarter turns in degrees, which is
// exact, then short series on [-45, 45]: both within a few float ulps of the library's, at a
// fraction of their cost, since each particle takes up to two of these a step.
inline void SinCosDeg(float deg, float& s, float& c)
{
    if (!(std::fabs(deg) < 1.0e6f)) {
        const float rad = deg * kPi / 180.0f;
        s = std::sin(rad);
        c = std::cos(rad);
        return;
    }
    const int q = static_cast<int>(deg * (1.0f / 90.0f) + (deg >= 0 ? 0.5f : -0.5f));
    const float x = (deg - static_cast<float>(q) * 90.0f) * (kPi / 180.0f);
    const float x2 = x * x;
    const float sx = x + x * x2 * (-1.0f / 6 + x2 * (1.0f / 120 + x2 * (-1.0f / 5040)));
    const float cx = 1.0f + x2 * (-0.5f + x2 * (1.0f / 24 + x2 * (-1.0f / 720 + x2 * (1.0f / 40320))));
    switch (q & 3) {
    case 0: s = sx; c = cx; break;
    case 1: s = cx; c = -sx; break;
    case 2: s = -sx; c = -cx; break;
    default: s = -cx; c = sx; break;
    }
}

// atan2 in degrees, (-180, 180]; the arctangent series after folding into [0, tan(pi/8)].
inline float Atan2Deg(float y, float x)
{
    const float ax = std::fabs(x), ay = std::fabs(y);
    const bool steep = ay > ax;
    float a = steep ? ax / ay : ay / ax;
    if (!(a == a)) return std::atan2(y, x) * 180.0f / kPi;  // both zero or infinite
    float base = 0.0f;
    if (a > 0.41421356f) {
        a = (a - 1.0f) / (a + 1.0f);
        base = kPi / 4;
    }
    const float z = a * a;
    float r = base + (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * a + a;
    if (steep) r = kPi / 2 - r;
    if (x < 0) r = kPi - r;
    if (y < 0) r = -r;
    return r * (180.0f / kPi);
}

inline void ShapeOne(RParticle& p, const RParticleType& t)
{
    p.size = std::max(0.0f, p.size + t.size_incr);
    // Particles met here have lived at least one step and are younger than their life.
    LifeColour(p, t);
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
        float s, c;
        SinCosDeg(t.grav_dir, s, c);
        gx = t.grav_amount * c;
        gy = t.grav_amount * s;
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
        float s, c;
        SinCosDeg(p.direction, s, c);
        const float vx = p.speed * c + gravity.gx;
        const float vy = -gravity.gy - p.speed * s;
        float dir;
        if (vx != 0) {
            const float d = Atan2Deg(vy, vx);
            dir = d > 0 ? 360.0f - d : -d;
        } else {
            dir = vy > 0 ? 270.0f : 90.0f;
        }
        // dir is in [0, 360] already; only 360 itself folds.
        p.direction = dir >= 360.0f ? dir - 360.0f : dir;
        p.speed = std::sqrt(vx * vx + vy * vy);
    }
    float d = p.direction, sp = p.speed;
    if (t.dir_wiggle != 0) d += Tri(static_cast<float>((p.age + 3 * p.seed) % 24) / 6.0f) * t.dir_wiggle;
    if (t.speed_wiggle != 0) sp += Tri(static_cast<float>((p.age + 4 * p.seed) % 20) / 5.0f) * t.speed_wiggle;
    float s, c;
    SinCosDeg(d, s, c);
    p.x += c * sp;
    p.y -= s * sp;
}

// Four particles of one type at a time: the same steps as MoveOne and ShapeOne, lane by lane,
// so a run of like particles costs a quarter of the series. Answers false, touching nothing, when
// a lane needs the library's fallbacks (huge angles, infinite velocities).
using V4f = float __attribute__((vector_size(16)));
using V4i = int32_t __attribute__((vector_size(16)));

inline V4f Max0(V4f v)
{
    return v > 0.0f ? v : V4f{} ;
}

inline V4f Sqrt4(V4f v)
{
#if defined(__SSE2__)
    return reinterpret_cast<V4f>(_mm_sqrt_ps(reinterpret_cast<__m128>(v)));
#else
    for (int k = 0; k < 4; ++k) v[k] = std::sqrt(v[k]);
    return v;
#endif
}

inline bool SinCosDeg4(V4f deg, V4f& s, V4f& c)
{
    const V4f ad = deg < 0.0f ? -deg : deg;
    const V4i ok = ad < 1.0e6f;
    if (!(ok[0] && ok[1] && ok[2] && ok[3])) return false;
    const V4f half = deg >= 0.0f ? V4f{} + 0.5f : V4f{} - 0.5f;
    const V4i q = __builtin_convertvector(deg * (1.0f / 90.0f) + half, V4i);
    const V4f x = (deg - __builtin_convertvector(q, V4f) * 90.0f) * (kPi / 180.0f);
    const V4f x2 = x * x;
    const V4f sx = x + x * x2 * (-1.0f / 6 + x2 * (1.0f / 120 + x2 * (-1.0f / 5040)));
    const V4f cx = 1.0f + x2 * (-0.5f + x2 * (1.0f / 24 + x2 * (-1.0f / 720 + x2 * (1.0f / 40320))));
    const V4i odd = (q & 1) != 0;
    const V4f s0 = odd ? cx : sx, c0 = odd ? sx : cx;
    s = (q & 2) != 0 ? -s0 : s0;
    c = ((q + 1) & 2) != 0 ? -c0 : c0;
    return true;
}

inline bool Atan2Deg4(V4f y, V4f x, V4f& out)
{
    const V4f ax = x < 0.0f ? -x : x, ay = y < 0.0f ? -y : y;
    const V4i steep = ay > ax;
    V4f a = (steep ? ax : ay) / (steep ? ay : ax);
    // Lanes with x == 0 are not used; any other lane that is not a number takes the library.
    const V4i bad = (a != a) & (x != 0.0f);
    if (bad[0] | bad[1] | bad[2] | bad[3]) return false;
    const V4i fold = a > 0.41421356f;
    const V4f base = fold ? V4f{} + kPi / 4 : V4f{};
    a = fold ? (a - 1.0f) / (a + 1.0f) : a;
    const V4f z = a * a;
    V4f r = base + (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * a + a;
    r = steep ? kPi / 2 - r : r;
    r = x < 0.0f ? kPi - r : r;
    r = y < 0.0f ? -r : r;
    out = r * (180.0f / kPi);
    return true;
}

// Color_Merge for four amounts in 0..1, rounding as it does.
inline V4i Merge4(uint32_t c1, uint32_t c2, V4f t)
{
    V4i out{};
    for (int shift = 0; shift <= 16; shift += 8) {
        const float a = static_cast<float>((c1 >> shift) & 0xFF);
        const float b = static_cast<float>((c2 >> shift) & 0xFF);
        const V4f mixed = b * t + a * (1.0f - t);
#if defined(__SSE2__)
        const V4i v = reinterpret_cast<V4i>(_mm_cvtps_epi32(reinterpret_cast<__m128>(mixed)));
#else
        V4i v;
        for (int k = 0; k < 4; ++k) v[k] = static_cast<int32_t>(std::lrintf(mixed[k]));
#endif
        out |= (v & 0xFF) << shift;
    }
    return out;
}

bool MoveAndShapeFour(RParticle* p, const RParticleType& t, const Gravity& gravity)
{
    V4f speed, dir, x, y, size;
    V4i age, life;
    for (int k = 0; k < 4; ++k) {
        speed[k] = p[k].speed;
        dir[k] = p[k].direction;
        x[k] = p[k].x;
        y[k] = p[k].y;
        size[k] = p[k].size;
        age[k] = p[k].age;
        life[k] = p[k].life;
    }
    speed = Max0(speed + t.speed_incr);
    dir = dir + t.dir_incr;
    if (t.grav_amount != 0) {
        V4f s, c, d;
        if (!SinCosDeg4(dir, s, c)) return false;
        const V4f vx = speed * c + gravity.gx;
        const V4f vy = -gravity.gy - speed * s;
        if (!Atan2Deg4(vy, vx, d)) return false;
        V4f nd = d > 0.0f ? 360.0f - d : -d;
        nd = vx != 0.0f ? nd : (vy > 0.0f ? V4f{} + 270.0f : V4f{} + 90.0f);
        dir = nd >= 360.0f ? nd - 360.0f : nd;
        speed = Sqrt4(vx * vx + vy * vy);
    }
    V4f d = dir, sp = speed;
    for (int k = 0; k < 4; ++k) {
        if (t.dir_wiggle != 0) d[k] += Tri(static_cast<float>((p[k].age + 3 * p[k].seed) % 24) / 6.0f) * t.dir_wiggle;
        if (t.speed_wiggle != 0) sp[k] += Tri(static_cast<float>((p[k].age + 4 * p[k].seed) % 20) / 5.0f) * t.speed_wiggle;
    }
    V4f s, c;
    if (!SinCosDeg4(d, s, c)) return false;
    const V4f nx = x + c * sp, ny = y - s * sp;
    size = Max0(size + t.size_incr);
    const V4f af = __builtin_convertvector(age, V4f), lf = __builtin_convertvector(life, V4f);
    const V4f r = life >= 1 ? 2.0f * af / lf : V4f{} + 1.0f;
    const V4f alpha = r < 1.0f ? (1.0f - r) * t.alpha1 + r * t.alpha2 : (2.0f - r) * t.alpha2 + (r - 1.0f) * t.alpha3;
    // Colour over life as LifeColour gives it; these particles have lived and are younger than
    // their life, so every amount lies in 0..1.
    V4i colour{};
    if (t.colmode == 1) {
        const V4f f = af / lf;
        colour = Merge4(t.colpar[0], t.colpar[1], f < 1.0f ? f : V4f{} + 1.0f);
    } else if (t.colmode == 2) {
        V4f f = 2.0f * af / lf;
        f = f < 2.0f ? f : V4f{} + 2.0f;
        const V4i lo = Merge4(t.colpar[0], t.colpar[1], f < 1.0f ? f : V4f{});
        const V4i hi = Merge4(t.colpar[1], t.colpar[2], f < 1.0f ? V4f{} : f - 1.0f);
        colour = f < 1.0f ? lo : hi;
    }
    for (int k = 0; k < 4; ++k) {
        RParticle& q = p[k];
        q.xold = q.x;
        q.yold = q.y;
        q.x = nx[k];
        q.y = ny[k];
        q.speed = speed[k];
        q.direction = dir[k];
        q.angle += t.ang_incr;
        q.size = size[k];
        q.alpha = alpha[k];
        if (t.colmode == 1 || t.colmode == 2) q.color = static_cast<uint32_t>(colour[k]);
    }
    return true;
}

}  // namespace

namespace {
// Living particles keep their order and move down over the dead ones.
void Compact(DynamicArrayOfRParticle& a, int from = 0)
{
    int kept = from;
    for (int i = from; i < a.count; ++i) {
        if (!a.slots[static_cast<size_t>(i)].alive) continue;
        if (kept != i) a.slots[static_cast<size_t>(kept)] = a.slots[static_cast<size_t>(i)];
        ++kept;
    }
    a.count = kept;
}

// firstDead: where the first particle died this pass, or -1 (only this pass kills particles).
void AgeAndSpawn(int ps, int emitter, int& firstDead)
{
    DynamicArrayOfRParticle& a = Particles(ps, emitter);
    firstDead = -1;
    int lastType = -1;
    const RParticleType* t = nullptr;
    for (int i = 0; i < a.count; ++i) {
        // Spawns may grow this very array: the particle is looked up afresh each time.
        RParticle* p = &a.slots[static_cast<size_t>(i)];
        if (p->type != lastType) {
            lastType = p->type;
            t = ParticleType_Get(p->type);
        }
        ++p->age;
        const float x = p->x, y = p->y;
        const int type = p->type;
        if (p->age >= p->life) {
            p->alive = false;
            if (firstDead < 0) firstDead = i;
            if (t != nullptr && t->death_number != 0) {
                const int n = SpawnCount(t->death_number);
                if (n != 0) {
                    Spawn(ps, t->death_type, n, x, y);
                    lastType = -1;
                }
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
        lastType = -1;
    }
}
}  // namespace

void HandleLife(int ps, int emitter)
{
    // The same-type error may leave by a script exception: the dead still go, or they would die
    // and spawn again in the next update.
    int firstDead = -1;
    try {
        AgeAndSpawn(ps, emitter, firstDead);
    } catch (...) {
        if (firstDead >= 0) Compact(Particles(ps, emitter), firstDead);
        throw;
    }
    if (firstDead >= 0) Compact(Particles(ps, emitter), firstDead);
}

void HandleMotionAndShape(int ps, int emitter)
{
    // Motion and shape read and write disjoint fields of one particle, so one pass does both and
    // the array is walked once.
    DynamicArrayOfRParticle& a = Particles(ps, emitter);
    const int n = a.count;
    Gravity gravity;
    int lastType = -1;
    const RParticleType* t = nullptr;
    for (int i = 0; i < n; ++i) {
        RParticle& p = a.slots[static_cast<size_t>(i)];
        if (p.type != lastType) {
            lastType = p.type;
            t = ParticleType_Get(p.type);
        }
        if (t == nullptr) continue;
        if (t->grav_amount != 0) gravity.For(p.type, *t);
        if (i + 4 <= n && a.slots[static_cast<size_t>(i) + 1].type == lastType && a.slots[static_cast<size_t>(i) + 2].type == lastType &&
            a.slots[static_cast<size_t>(i) + 3].type == lastType && MoveAndShapeFour(&p, *t, gravity)) {
            i += 3;
            continue;
        }
        MoveOne(p, *t, gravity);
        ShapeOne(p, *t);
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
        HandleMotionAndShape(ps, e);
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
