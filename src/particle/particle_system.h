// Particle systems and their emitters: the system table that scripts address by index, the
// emitter slots inside a system (they only grow; a destroyed emitter drains and then frees its
// slot), the region bursts and streams, and particles made at one point.
#pragma once

#include <cstdint>
#include <vector>
#include "particle/particle_type.h"

class CLayerParticleElement;

// One emitter's particles in birth order, oldest first. Slots from count to the end may hold the
// records of dead particles until the array grows into them again.
struct DynamicArrayOfRParticle {
    std::vector<RParticle> slots;
    int count = 0;
    int Capacity() const { return static_cast<int>(slots.size()); }
};

struct RParticleEmitter {
    DynamicArrayOfRParticle particles;
    bool created = false;
    bool draining = false;
    const char* name = nullptr;  // borrowed from a particle-system asset
    bool enabled = true;
    int32_t mode = -1;  // -1 made by script, 0 stream, 1 burst
    int32_t number = 0;
    float xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    int32_t distribution = 0;
    int32_t shape = 0;
    int32_t parttype = 0;
};

struct RParticleSystem {
    std::vector<RParticleEmitter*> emitters;
    bool oldtonew = true;
    float depth = 0;
    float xdraw = 0, ydraw = 0;
    bool automaticupdate = true;
    bool automaticdraw = true;
    int32_t m_elementID = -1;
    bool m_volatile = false;  // destroyed at room end
    int EmitterCount() const { return static_cast<int>(emitters.size()); }
};

// Region shapes and distributions of an emitter.
enum { PART_EREGION_RECTANGLE = 0, PART_EREGION_ELLIPSE = 1, PART_EREGION_DIAMOND = 2, PART_EREGION_LINE = 3 };
enum { PART_EDIST_LINEAR = 0, PART_EDIST_GAUSSIAN = 1, PART_EDIST_INVGAUSSIAN = 2 };

extern std::vector<RParticleSystem*> partsystems;
// Created emitters of all systems.
extern int activeParticleEmitters;

// ---- Systems ----
// A new system on a layer element (layerId -1: a run-time layer at depth 0 of the current room), or -1.
int ParticleSystem_Create(int layerId, bool persistent);
// The table part of creation for an element that already sits on a layer.
int ParticleSystem_CreateForElement(int layerId, bool persistent, CLayerParticleElement* element);
bool ParticleSystem_Exists(int ps);
RParticleSystem* ParticleSystem_Get(int ps);
// Every particle and emitter gone, the defaults back; resetLayer (the script's clear) moves the
// element to depth 0 unless its layer is there already.
void ParticleSystem_Clear(int ps, bool resetLayer);
void ParticleSystem_Destroy(int ps);
void ParticleSystem_DestroyAll();
void ParticleSystem_DrawOrder(int ps, bool oldToNew);
void ParticleSystem_Position(int ps, float x, float y);
void ParticleSystem_AutomaticUpdate(int ps, bool on);
void ParticleSystem_AutomaticDraw(int ps, bool on);

// ---- Emitters ----
int ParticleSystem_Emitter_Create(int ps);
void ParticleSystem_Emitter_Destroy(int ps, int e);
void ParticleSystem_Emitter_DestroyAll(int ps);
bool ParticleSystem_Emitter_Exists(int ps, int e);
void ParticleSystem_Emitter_Clear(int ps, int e);
void ParticleSystem_Emitter_Region(int ps, int e, float xmin, float xmax, float ymin, float ymax, int shape,
                                   int distribution);
void ParticleSystem_Emitter_Burst(int ps, int e, int type, int number);
void ParticleSystem_Emitter_Stream(int ps, int e, int type, int number);

// ---- Particles ----
void ParticleSystem_Particles_Create(int ps, float x, float y, int type, int number);
void ParticleSystem_Particles_Create_Color(int ps, float x, float y, int type, uint32_t colour, int number);
void ParticleSystem_Particles_Clear(int ps);
// Particles of every emitter, draining ones included; 0 for an invalid system.
int ParticleSystem_Particles_Count(int ps);
// Appends n particles born at (x, y) to an emitter its caller has validated.
void ParticleSystem_AddParticles(int ps, int e, int type, int n, bool useColour, uint32_t colour, float x, float y);
// A random value of [min, max] with a distribution.
float MyRandom(float min, float max, int distribution);

// Systems in use, the highest such index (-1 when none) and the table's length.
int CountParticleSystems(int* maxIndex, int* allocated);
