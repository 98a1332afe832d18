/*
 * Holds the table of particle types that particles name by index, the setters that configure them,
 * and the code that turns a type into a new particle. Types reuse the lowest null slot before the
 * table grows. CreateParticle draws each starting value between the type's min and max with
 * Particle_RandomRange, then picks a colour through Compute_Color. Later calls with positive age
 * and life only blend the two- and three-colour modes over the particle's life.
 */
#include "particle/particle_type.h"

#include <algorithm>
#include "draw/colour.h"
#include "platform/random_generator.h"
#include "platform/slot_count.h"

std::vector<RParticleType*> parttypes;
bool types_created = false;

RParticleType* ParticleType_Get(int ind)
{
    if (ind < 0 || static_cast<size_t>(ind) >= parttypes.size()) return nullptr;
    return parttypes[static_cast<size_t>(ind)];
}

bool ParticleType_Exists(int ind)
{
    return ParticleType_Get(ind) != nullptr;
}

int ParticleType_Create()
{
    auto free = std::find(parttypes.begin(), parttypes.end(), nullptr);
    if (free == parttypes.end()) free = parttypes.insert(parttypes.end(), nullptr);
    *free = new RParticleType();
    return static_cast<int>(free - parttypes.begin());
}

void ParticleType_Clear(int ind)
{
    RParticleType* t = ParticleType_Get(ind);
    if (t == nullptr) return;
    // Everything except colpar[3..5] returns to its default; those three values are carried over
    // from the old type.
    RParticleType fresh;
    std::copy(t->colpar + 3, t->colpar + 6, fresh.colpar + 3);
    *t = fresh;
}

void ParticleType_Destroy(int ind)
{
    RParticleType* t = ParticleType_Get(ind);
    if (t == nullptr) return;
    // Only the slot is nulled, so other indices stay valid; particles still naming this index make
    // Compute_Color return early.
    delete t;
    parttypes[static_cast<size_t>(ind)] = nullptr;
}

void ParticleType_DestroyAll()
{
    for (RParticleType* t : parttypes) delete t;
    parttypes.clear();
    parttypes.shrink_to_fit();
    types_created = false;
}

// Every setter below stores its arguments into the fields of a valid type and does nothing else.
#define PT_SET(body)                                                                                      \
    RParticleType* t = ParticleType_Get(ind);                                                             \
    if (t == nullptr) return;                                                                             \
    body

// Choosing a shape also resets sprite to -1, undoing an earlier ParticleType_Sprite.
void ParticleType_Shape(int ind, int shape) { PT_SET(t->shape = shape; t->sprite = -1;) }
void ParticleType_Sprite(int ind, int sprite, bool animate, bool stretch, bool random)
{
    PT_SET(t->sprite = sprite; t->animate = animate; t->stretch = stretch; t->random = random;)
}
void ParticleType_Size(int ind, float min, float max, float incr, float wiggle)
{
    PT_SET(t->size_min = min; t->size_max = max; t->size_incr = incr; t->size_wiggle = wiggle;)
}
void ParticleType_Scale(int ind, float xscale, float yscale) { PT_SET(t->xscale = xscale; t->yscale = yscale;) }
void ParticleType_Life(int ind, int min, int max) { PT_SET(t->life_min = min; t->life_max = max;) }
void ParticleType_Step(int ind, int number, int type) { PT_SET(t->step_number = number; t->step_type = type;) }
void ParticleType_Death(int ind, int number, int type) { PT_SET(t->death_number = number; t->death_type = type;) }
void ParticleType_Speed(int ind, float min, float max, float incr, float wiggle)
{
    PT_SET(t->speed_min = min; t->speed_max = max; t->speed_incr = incr; t->speed_wiggle = wiggle;)
}
void ParticleType_Direction(int ind, float min, float max, float incr, float wiggle)
{
    PT_SET(t->dir_min = min; t->dir_max = max; t->dir_incr = incr; t->dir_wiggle = wiggle;)
}
void ParticleType_Orientation(int ind, float min, float max, float incr, float wiggle, bool relative)
{
    PT_SET(t->ang_min = min; t->ang_max = max; t->ang_incr = incr; t->ang_wiggle = wiggle; t->ang_relative = relative;)
}
void ParticleType_Gravity(int ind, float amount, float direction) { PT_SET(t->grav_amount = amount; t->grav_dir = direction;) }
// colmode picks Compute_Color's rule: 0 one colour, 1 and 2 blends over life, 3 RGB ranges, 4 HSV
// ranges, 5 a random mix of two.
void ParticleType_Color1(int ind, uint32_t c1) { PT_SET(t->colmode = 0; t->colpar[0] = c1;) }
void ParticleType_Color2(int ind, uint32_t c1, uint32_t c2) { PT_SET(t->colmode = 1; t->colpar[0] = c1; t->colpar[1] = c2;) }
void ParticleType_Color3(int ind, uint32_t c1, uint32_t c2, uint32_t c3)
{
    PT_SET(t->colmode = 2; t->colpar[0] = c1; t->colpar[1] = c2; t->colpar[2] = c3;)
}
void ParticleType_Color_Mix(int ind, uint32_t c1, uint32_t c2) { PT_SET(t->colmode = 5; t->colpar[0] = c1; t->colpar[1] = c2;) }

namespace {
void StoreSix(int ind, int mode, const int (&v)[6])
{
    // Values are stored as uint32_t in min/max pairs per channel, the order DrawChannels reads
    // them back in.
    PT_SET(t->colmode = mode; for (int k = 0; k < 6; ++k) t->colpar[k] = static_cast<uint32_t>(v[k]);)
}
}  // namespace

void ParticleType_Color_RGB(int ind, int rmin, int rmax, int gmin, int gmax, int bmin, int bmax)
{
    StoreSix(ind, 3, {rmin, rmax, gmin, gmax, bmin, bmax});
}
void ParticleType_Color_HSV(int ind, int hmin, int hmax, int smin, int smax, int vmin, int vmax)
{
    StoreSix(ind, 4, {hmin, hmax, smin, smax, vmin, vmax});
}
void ParticleType_Alpha1(int ind, float a) { PT_SET(t->alpha1 = a; t->alpha2 = a; t->alpha3 = a;) }
// The middle alpha is the average: Alpha2(ind, 1, 0) stores 1, 0.5 and 0.
void ParticleType_Alpha2(int ind, float a1, float a2) { PT_SET(t->alpha1 = a1; t->alpha2 = (a1 + a2) * 0.5f; t->alpha3 = a2;) }
void ParticleType_Alpha3(int ind, float a1, float a2, float a3) { PT_SET(t->alpha1 = a1; t->alpha2 = a2; t->alpha3 = a3;) }
void ParticleType_Blend(int ind, bool additive) { PT_SET(t->additive = additive;) }

#undef PT_SET

float Particle_RandomRange(double min, double max)
{
    // A zero or reversed range returns min, so (5, 2) gives 5; otherwise the result is min plus
    // the span times a draw of fVXRandom(1.0).
    if (max - min > 0) return static_cast<float>(min + (max - min) * fVXRandom(1.0));
    return static_cast<float>(min);
}

namespace {
// Three channels drawn from the six stored values (read as unsigned), each truncated.
void DrawChannels(const RParticleType& t, int (&c)[3])
{
    // Because the values were stored as uint32_t, a -1 passed to ParticleType_Color_RGB reads back
    // as 4294967295.
    for (int k = 0; k < 3; ++k)
        c[k] = static_cast<int>(Particle_RandomRange(static_cast<double>(t.colpar[2 * k]), static_cast<double>(t.colpar[2 * k + 1])));
}
}  // namespace

void LifeColour(RParticle& p, const RParticleType& t)
{
    // Divides by life, so the particle's life must be positive, as Compute_Color ensures.
    if (t.colmode == 1) {
        // The blend fraction is age/life capped at 1: age 30 of life 60 gives the midpoint of the
        // two colours.
        p.color = Color_Merge(t.colpar[0], t.colpar[1], std::min(1.0f, static_cast<float>(p.age) / static_cast<float>(p.life)));
    } else if (t.colmode == 2) {
        // r runs from 0 to 2 over the life: age 45 of life 60 gives r = 1.5, halfway from the
        // second colour to the third.
        const float r = std::min(2.0f, 2.0f * static_cast<float>(p.age) / static_cast<float>(p.life));
        p.color = r < 1.0f ? Color_Merge(t.colpar[0], t.colpar[1], r) : Color_Merge(t.colpar[1], t.colpar[2], r - 1.0f);
    }
}

void Compute_Color(RParticle& p)
{
    const RParticleType* t = ParticleType_Get(p.type);
    if (t == nullptr) return;
    // After birth only modes 1 and 2 change colour; the other modes keep the colour picked at age
    // 0.
    if (p.age > 0 && p.life > 0) {
        LifeColour(p, *t);
        return;
    }
    int c[3];
    switch (t->colmode) {
    case 3:
        DrawChannels(*t, c);
        p.color = static_cast<uint32_t>(VXQSL_make_color_rgb(c[0], c[1], c[2]));
        break;
    case 4:
        DrawChannels(*t, c);
        // The same three draws are read as hue, saturation and value.
        p.color = Color_HSVToColor(Color_HSV(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])));
        break;
    case 5:
        // Mix mode picks one random point between the two colours for each particle.
        p.color = Color_Merge(t->colpar[0], t->colpar[1], static_cast<float>(fVXRandom(1.0)));
        break;
    default:
        // Modes 0, 1 and 2 start at colpar[0], so the over-life blends begin from the first
        // colour.
        p.color = t->colpar[0];
        break;
    }
}

void CreateParticle(float x, float y, int type, RParticle& p)
{
    const RParticleType* t = ParticleType_Get(type);
    // A missing type leaves the record untouched; ParticleSystem_AddParticles checks the type
    // first.
    if (t == nullptr) return;
    p.alive = true;
    p.type = type;
    p.x = p.xold = x;
    p.y = p.yold = y;
    p.speed = Particle_RandomRange(t->speed_min, t->speed_max);
    p.direction = Particle_RandomRange(t->dir_min, t->dir_max);
    p.angle = Particle_RandomRange(t->ang_min, t->ang_max);
    // Life is drawn as a float and truncated toward zero, so 10.9 frames becomes 10.
    p.life = static_cast<int32_t>(Particle_RandomRange(static_cast<float>(t->life_min), static_cast<float>(t->life_max)));
    p.age = 0;
    // Computed after type and age are set because Compute_Color reads both; age 0 takes the birth
    // branch.
    Compute_Color(p);
    p.alpha = t->alpha1;
    p.size = Particle_RandomRange(t->size_min, t->size_max);
    p.image = t->random ? VXRandom(10000) : t->subimage;
    p.seed = VXRandom(100000);
}

int CountParticleTypes(int* maxIndex, int* allocated)
{
    return CountLiveSlots(static_cast<int>(parttypes.size()), [](int i) { return parttypes[static_cast<size_t>(i)] != nullptr; },
                          maxIndex, allocated);
}
