// The particle built-ins: types, systems, particles, emitters, the asset description and the
// built-in effects.
#pragma once

// Forward declarations are enough here because the signatures use only pointers and references.
class CInstance;
struct RValue;

// Every built-in has this one signature: result takes the return value and args holds argc
// arguments. The macro declares them alike and is undefined at the end, so the name does not leak
// into other files.
#define PARTICLE_NATIVE(name) void name(RValue& result, CInstance* self, CInstance* other, int argc, RValue* args)
PARTICLE_NATIVE(F_PartTypeCreate);
PARTICLE_NATIVE(F_PartTypeDestroy);
PARTICLE_NATIVE(F_PartTypeExists);
PARTICLE_NATIVE(F_PartTypeClear);
PARTICLE_NATIVE(F_PartTypeShape);
PARTICLE_NATIVE(F_PartTypeSprite);
PARTICLE_NATIVE(F_PartTypeSize);
PARTICLE_NATIVE(F_PartTypeScale);
PARTICLE_NATIVE(F_PartTypeLife);
PARTICLE_NATIVE(F_PartTypeStep);
PARTICLE_NATIVE(F_PartTypeDeath);
PARTICLE_NATIVE(F_PartTypeSpeed);
PARTICLE_NATIVE(F_PartTypeDirection);
PARTICLE_NATIVE(F_PartTypeOrientation);
PARTICLE_NATIVE(F_PartTypeGravity);
PARTICLE_NATIVE(F_PartTypeColorMix);
PARTICLE_NATIVE(F_PartTypeColorRGB);
PARTICLE_NATIVE(F_PartTypeColorHSV);
PARTICLE_NATIVE(F_PartTypeColor1);
PARTICLE_NATIVE(F_PartTypeColor2);
PARTICLE_NATIVE(F_PartTypeColor3);
PARTICLE_NATIVE(F_PartTypeAlpha1);
PARTICLE_NATIVE(F_PartTypeAlpha2);
PARTICLE_NATIVE(F_PartTypeAlpha3);
PARTICLE_NATIVE(F_PartTypeBlend);
// Fills result with a struct describing a particle-system asset, leaving it untouched for an
// unknown index.
PARTICLE_NATIVE(F_ParticleGetInfo);
PARTICLE_NATIVE(F_PartSystemCreate);
PARTICLE_NATIVE(F_PartSystemDestroy);
PARTICLE_NATIVE(F_PartSystemExists);
PARTICLE_NATIVE(F_PartSystemClear);
PARTICLE_NATIVE(F_PartSystemDrawOrder);
PARTICLE_NATIVE(F_PartSystemDepth);
PARTICLE_NATIVE(F_PartSystemPosition);
PARTICLE_NATIVE(F_PartSystemAutomaticUpdate);
PARTICLE_NATIVE(F_PartSystemAutomaticDraw);
PARTICLE_NATIVE(F_PartSystemUpdate);
PARTICLE_NATIVE(F_PartSystemDrawit);
PARTICLE_NATIVE(F_PartSystemCreateLayer);
PARTICLE_NATIVE(F_PartSystemGetLayer);
PARTICLE_NATIVE(F_PartSystemLayer);
PARTICLE_NATIVE(F_PartParticlesCreate);
PARTICLE_NATIVE(F_PartParticlesCreateColor);
PARTICLE_NATIVE(F_PartParticlesClear);
PARTICLE_NATIVE(F_PartParticlesCount);
PARTICLE_NATIVE(F_PartEmitterCreate);
PARTICLE_NATIVE(F_PartEmitterDestroy);
PARTICLE_NATIVE(F_PartEmitterDestroyAll);
PARTICLE_NATIVE(F_PartEmitterExists);
PARTICLE_NATIVE(F_PartEmitterClear);
PARTICLE_NATIVE(F_PartEmitterRegion);
PARTICLE_NATIVE(F_PartEmitterBurst);
PARTICLE_NATIVE(F_PartEmitterStream);
// Both take the effect kind, position, size and colour; they differ only in which shared system
// receives the particles.
PARTICLE_NATIVE(F_EffectCreateBelow);
PARTICLE_NATIVE(F_EffectCreateAbove);
PARTICLE_NATIVE(F_EffectClear);
#undef PARTICLE_NATIVE
