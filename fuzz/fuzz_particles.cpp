// The particle-system asset chunks of a data file (PSYS, then PSEM, as the full load reads them),
// from any bytes: each chunk loads whole or is refused with a load error, without a crash, leak or
// over-read, and a refused system chunk leaves no system behind.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "datafile/data_file.h"
#include "fuzz_check.h"
#include "datafile/load_error.h"
#include "particle/particle_asset.h"
#include "particle/particle_layers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzcheck::FileImage file(data, size);
    std::vector<uint8_t>& image = file.bytes;
    ParticleAssets_Init();
    fuzzcheck::ForEachChunk(image, [&](const uint8_t* tag, uint8_t* chunk, uint32_t length) {
        LoadError_Clear();
        if (std::memcmp(tag, "PSYS", 4) == 0) {
            const int before = CParticleSystem::Count();
            if (!ParticleSystems_Load(chunk, length, image.data())) CHECK(CParticleSystem::Count() == before);
        } else if (std::memcmp(tag, "PSEM", 4) == 0) {
            ParticleSystem_Emitters_Load(chunk, length, image.data());
        }
    });
    ParticleAssets_Free();
    // The types the emitters made live in the particle tables until the game ends.
    INITIALIZE_Particle_Main();
    LoadError_Clear();
    return 0;
}
