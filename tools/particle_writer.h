// "PSEM" (emitter definitions, each with its own particle type) and "PSYS" (particle systems
// listing emitter definitions by index). Both start with a word the reader skips, then a count and
// the records' offsets.
#pragma once

#include <optional>
#include <string>
#include <vector>
#include "datafile_writer.h"

namespace vxdf {

struct ParticleEmitterRecord {
    std::string name;
    bool enabled = true;
    int32_t mode = 0;  // 0 stream, 1 burst
    int32_t number = 1;
    int32_t distribution = 0;
    int32_t regionShape = 0;
    float x = 0, y = 0, width = 0, height = 0;
    int32_t sprite = -1;
    int32_t shape = 0;
    float frame = 0;
    bool animate = false, stretch = false, random = false;
    uint32_t colour[3] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};  // alpha x 255 in the top byte
    bool additive = false;
    float lifeMin = 100, lifeMax = 100;
    float xscale = 1, yscale = 1;
    float size[4] = {1, 1, 0, 0};
    float speed[4] = {0, 0, 0, 0};
    float gravAmount = 0, gravDir = 270;
    float dir[4] = {0, 0, 0, 0};
    float ang[4] = {0, 0, 0, 0};
    bool angRelative = false;
    int32_t deathType = 0, deathNumber = 0, stepType = 0, stepNumber = 0;
};

struct ParticleSystemRecord {
    std::string name;
    int32_t xorigin = 0, yorigin = 0;
    int32_t drawOrder = 0;  // 0 old to new
    std::vector<int32_t> emitters;
    // Written as the emitter count when set, whatever the list holds (damaged files for tests).
    std::optional<int32_t> countOverride;
};

Chunk& WriteParticleEmitters(Writer& w, const std::vector<ParticleEmitterRecord>& emitters);
Chunk& WriteParticleSystems(Writer& w, const std::vector<ParticleSystemRecord>& systems);

}  // namespace vxdf
