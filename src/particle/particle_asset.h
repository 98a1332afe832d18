// Particle-system assets of the game data: emitter definitions ("PSEM", each with its own
// particle type) and systems listing them ("PSYS"). A live system made from an asset is
// independent of it afterwards, but shares its particle types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "particle/particle_system.h"

class CLayerParticleElement;

// One emitter definition of "PSEM" as stored, 192 bytes.
struct VXParticleEmitterRecord {
    uint32_t name;
    uint32_t enabled;
    int32_t mode, number, distribution, shape;
    float x, y, width, height;
    uint32_t unused;
    int32_t sprite, partshape;
    float frame;
    uint32_t animate, stretch, random;
    uint32_t colour[3];
    uint32_t additive;
    float life_min, life_max;
    float xscale, yscale;
    float size[4], speed[4];
    float grav_amount, grav_dir;
    float dir[4], ang[4];
    uint32_t ang_relative;
    int32_t death_type, death_number, step_type, step_number;
};
static_assert(sizeof(VXParticleEmitterRecord) == 192);

// The emitter templates, one per "PSEM" record; their names are owned by g_PSEmitterNames.
extern std::vector<RParticleEmitter> g_PSEmitters;

class CParticleSystem {
public:
    // The asset of an index, or null.
    static CParticleSystem* Get(int index);
    static int Count() { return static_cast<int>(instances.size()); }
    static void FreeAll();
    // Appends an asset read from one "PSYS" record.
    static void CreateFromWAD(const char* name, int32_t xorigin, int32_t yorigin, int32_t drawOrder,
                              std::vector<int32_t> emitters);

    // A live system made from this asset (with an element: for that element, on its layer), or -1.
    int MakeInstance(int layerId, bool persistent, CLayerParticleElement* element);

    std::string m_name;
    bool m_hasName = false;
    int32_t m_originX = 0, m_originY = 0;
    int32_t m_drawOrder = 0;
    int32_t m_index = 0;
    std::vector<int32_t> m_emitters;

    static std::vector<CParticleSystem*> instances;
};

// A data file's load starts with no assets and no templates; freeing the data file lets them go.
void ParticleAssets_Init();
void ParticleAssets_Free();
// The chunk readers; a damaged chunk is a load error (false) and changes nothing.
bool ParticleSystem_Emitters_Load(uint8_t* data, uint32_t size, uint8_t* base);
bool ParticleSystems_Load(uint8_t* data, uint32_t size, uint8_t* base);
