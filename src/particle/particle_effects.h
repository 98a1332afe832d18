// The twelve ready-made effects (explosion, ring, smoke, rain ...) fired with one call, below or
// above everything, on two persistent systems and a fixed set of types that each call
// re-parameterises. Speeds and lives scale with the game speed so that an effect looks the same
// above 30 frames per second.
#pragma once

#include <cstdint>

// The two effect systems, -1 until made.
extern int ps_below, ps_above;
// The frames counted in the last second; installed by the runner, which counts them.
extern int (*g_pfnMeasuredFps)();

enum { EFFECT_KINDS = 12 };

void Effect_Create(bool below, int kind, float x, float y, int size, uint32_t colour);
// Every particle of both effect systems goes.
void Effect_Clear();
// Makes the two systems and the 35 types when missing.
void Eff_Check_Systems();
void Eff_Create_Types();
float Speed_Factor();
// After every system and type was destroyed: the effects start afresh.
void Effect_Forget();
