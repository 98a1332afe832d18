// Drawing particle systems: emitter by emitter, each particle as a sprite frame, an embedded
// shape image of the game data, or a quad of one of the built-in shape textures.
#pragma once

#include <cstdint>
#include "particle/particle_system.h"

struct Texture;
struct VXTPageEntry;

constexpr int g_ParticleImages_Count = 14;
// The game data's embedded shape images, by shape; null where the game has none.
extern VXTPageEntry* g_ParticleImages[g_ParticleImages_Count];
// Slots 0-13 the shape textures, 14 the flat white texture, 15 unused.
extern Texture* g_ParticleTextures[16];
extern Texture* g_pFlatTexture;
// Makes a texture of entry n of the built-in image store; installed by the runner, which owns the store.
extern Texture* (*g_pfnImageStoreTexture)(int n);

// The game data's embedded images for the shapes, found by name; run after they are read.
void Part_SetupEmbeddedImages();
// Start-up: the shape textures, the flat texture and the mouse cursor texture.
void Part_CreateTextures();
// Shut-down: slots 0-14 freed, the flat texture forgotten.
void Part_FreeTextures();

// One system with a colour and alpha applied to every particle; an invalid index draws nothing.
void ParticleSystem_Draw(int ps, uint32_t colour, float alpha);
// One emitter's particles from start, moving by step, until end.
void DrawParticles(RParticleSystem* system, DynamicArrayOfRParticle& particles, int start, int end, int step,
                   uint32_t colour, float alpha);

// The sprite frame a particle shows: its image index, plus its age when the type animates, spread
// over its life when the animation is stretched (the sprite wraps the result).
int Particle_SpriteFrame(const RParticle& p, const RParticleType& t, int frames);

// For a renderer that interleaves systems with instances by depth (the layer pass does not).
float ParticleSystem_LargestDepth();
float ParticleSystem_NextDepth(float depth);
void ParticleSystem_DrawDepth(float depth);
void ParticleSystem_AutoDraw(int ps);
