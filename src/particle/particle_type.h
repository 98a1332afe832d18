// Particle types: what a particle looks like and how it behaves over its life, kept in a table
// that scripts address by index, and the birth of one particle from its type. Every random draw
// goes through the shared generator in a fixed order, so a seeded game makes the same particles.
#pragma once

#include <cstdint>
#include <vector>

struct RParticleType {
    int32_t sprite = -1;
    int32_t subimage = 0;
    bool animate = true;
    bool stretch = false;
    bool random = false;
    int32_t shape = 0;
    float size_min = 1, size_max = 1, size_incr = 0, size_wiggle = 0;
    float xscale = 1, yscale = 1;
    int32_t life_min = 100, life_max = 100;
    int32_t death_type = 0, death_number = 0;
    int32_t step_type = 0, step_number = 0;
    float speed_min = 0, speed_max = 0, speed_incr = 0, speed_wiggle = 0;
    float dir_min = 0, dir_max = 0, dir_incr = 0, dir_wiggle = 0;
    float grav_amount = 0, grav_dir = 270;
    float ang_min = 0, ang_max = 0, ang_incr = 0, ang_wiggle = 0;
    bool ang_relative = false;
    // 0 one colour, 1 two over life, 2 three over life, 3 random RGB, 4 random HSV, 5 random mix.
    int32_t colmode = 0;
    // Modes 0-2 and 5: colours 1-3 in the first three; modes 3 and 4: channel minimum and maximum pairs.
    uint32_t colpar[6] = {0xFFFFFF, 0xFFFFFF, 0xFFFFFF, 0, 0, 0};
    float alpha1 = 1, alpha2 = 1, alpha3 = 1;
    bool additive = false;
};

// One live particle: 64 bytes, copied as a whole when the array compacts.
struct RParticle {
    bool alive;
    int32_t type;
    int32_t age;
    int32_t life;
    float x, y;
    float xold, yold;
    float speed;
    float direction;
    float angle;
    uint32_t color;
    float alpha;
    float size;
    int32_t image;
    int32_t seed;
};
static_assert(sizeof(RParticle) == 64);

// The type table: slots of destroyed types are null and are reused lowest first.
extern std::vector<RParticleType*> parttypes;
// Whether the built-in effects' types exist.
extern bool types_created;

int ParticleType_Create();
// Types in use, the highest such index (-1 when none) and the table's length.
int CountParticleTypes(int* maxIndex, int* allocated);
bool ParticleType_Exists(int ind);
// The type of a valid index, else null.
RParticleType* ParticleType_Get(int ind);
// Back to the defaults; the last three colour values are kept.
void ParticleType_Clear(int ind);
void ParticleType_Destroy(int ind);
void ParticleType_DestroyAll();

void ParticleType_Shape(int ind, int shape);
void ParticleType_Sprite(int ind, int sprite, bool animate, bool stretch, bool random);
void ParticleType_Size(int ind, float min, float max, float incr, float wiggle);
void ParticleType_Scale(int ind, float xscale, float yscale);
void ParticleType_Life(int ind, int min, int max);
void ParticleType_Step(int ind, int number, int type);
void ParticleType_Death(int ind, int number, int type);
void ParticleType_Speed(int ind, float min, float max, float incr, float wiggle);
void ParticleType_Direction(int ind, float min, float max, float incr, float wiggle);
void ParticleType_Orientation(int ind, float min, float max, float incr, float wiggle, bool relative);
void ParticleType_Gravity(int ind, float amount, float direction);
void ParticleType_Color1(int ind, uint32_t c1);
void ParticleType_Color2(int ind, uint32_t c1, uint32_t c2);
void ParticleType_Color3(int ind, uint32_t c1, uint32_t c2, uint32_t c3);
void ParticleType_Color_Mix(int ind, uint32_t c1, uint32_t c2);
void ParticleType_Color_RGB(int ind, int rmin, int rmax, int gmin, int gmax, int bmin, int bmax);
void ParticleType_Color_HSV(int ind, int hmin, int hmax, int smin, int smax, int vmin, int vmax);
void ParticleType_Alpha1(int ind, float a);
void ParticleType_Alpha2(int ind, float a1, float a2);
void ParticleType_Alpha3(int ind, float a1, float a2, float a3);
void ParticleType_Blend(int ind, bool additive);

// A value in [min, max]: one draw when max > min, else min and no draw.
float Particle_RandomRange(double min, double max);
// Fills p for a particle born at (x, y); nothing for an invalid type.
void CreateParticle(float x, float y, int type, RParticle& p);
// The particle's colour from its type: the birth colour at age 0, the colour over life after.
void Compute_Color(RParticle& p);
// The colour over life of modes 1 and 2 for a particle that has lived (age and life above 0);
// other modes leave the colour alone.
void LifeColour(RParticle& p, const RParticleType& t);
